#pragma once

#include <optional>
#include <span>
#include <string>

#include "base/ImageDecoding.h"

/// The format decoders behind decodeImage and readImageSize; each expects
/// bytes of its own format and sets `error` on every failure.

std::optional<ImageSize> readJpegSize(std::span<const std::uint8_t> bytes, std::string& error);
DecodedImage decodeJpegImage(std::span<const std::uint8_t> bytes, const ImageDecodeOptions& options,
                             std::string& error);

std::optional<ImageSize> readPngSize(std::span<const std::uint8_t> bytes, std::string& error);
DecodedImage decodePngImage(std::span<const std::uint8_t> bytes, const ImageDecodeOptions& options,
                            std::string& error);
