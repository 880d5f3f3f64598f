#pragma once

#include <cstdint>
#include <string>

/// The one encoder of the program's own pictures (screenshots, the headless
/// PNG, atlases, exported photos) into bytes in memory, to be written with
/// `writeFileDurably`: an encoder's own file writes would hide a full disk.
/// `pixels` hold `channels` bytes a pixel (1 grey, 2 grey and alpha, 3 RGB,
/// 4 RGBA), rows top first. An empty answer when nothing could be encoded
/// (no pixels, a size the format cannot hold). Safe on any thread.

/// PNG, rows `rowBytes` apart, compressed by zlib.
std::string encodePng(const std::uint8_t* pixels, int width, int height, int channels, int rowBytes);

/// Baseline JPEG of `quality` 1-100, rows packed; an alpha channel is left out.
std::string encodeJpeg(const std::uint8_t* pixels, int width, int height, int channels, int quality);
