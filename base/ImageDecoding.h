#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

/// The one decoder of pictures: photos from outside (the import, a drop, the
/// share hand-over, a link, the demo, a camera's still frames, thumbnails)
/// and the program's own textures. JPEG goes through libjpeg-turbo, PNG
/// through libpng. The size is read from the header and checked against a
/// pixel limit before anything of that size is allocated, and a damaged or
/// forged file comes back as an error text, never as the end of the program.
/// Stateless; safe on any thread.

/// Pictures of more pixels than this are refused: a forged header could
/// otherwise ask for gigabytes.
inline constexpr std::int64_t kMaxPhotoPixels = std::int64_t{200} * 1000 * 1000;
/// Photo files larger than this are refused before they are read.
inline constexpr std::uintmax_t kMaxPhotoBytes = std::uintmax_t{128} << 20;

enum class ImageFormat { Unknown, Jpeg, Png };

/// The format by the file's first bytes (a JPEG starts with FF D8 FF, a
/// PNG with its 8-byte signature), whatever the file is called.
ImageFormat imageFormatOf(std::span<const std::uint8_t> bytes) noexcept;

struct ImageSize {
    int width = 0, height = 0;
    bool operator==(const ImageSize&) const = default;
};

/// Pixels as stored (not turned by an EXIF orientation): RGBA, rows top first.
struct DecodedImage {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgba;

    bool empty() const noexcept { return rgba.empty(); }
};

struct ImageDecodeOptions {
    /// Pictures whose header declares more pixels are refused undecoded.
    std::int64_t maxPixels = kMaxPhotoPixels;
    /// JPEG only: with both above 0 the decoder scales by the smallest
    /// factor n/8 (n = 1..8) that still gives at least this size, so a
    /// thumbnail of a large photo decodes a fraction of its pixels.
    int atLeastWidth = 0, atLeastHeight = 0;
};

/// The stored size from the header alone; none with `error` set for
/// anything but a JPEG or PNG whose header reads.
std::optional<ImageSize> readImageSize(std::span<const std::uint8_t> bytes,
                                       std::string* error = nullptr);

/// Decodes JPEG or PNG bytes; empty with `error` set for any other bytes, a
/// damaged file, or more pixels than `options.maxPixels`.
DecodedImage decodeImage(std::span<const std::uint8_t> bytes, const ImageDecodeOptions& options = {},
                         std::string* error = nullptr);

/// Why a picture file gave no picture, in a form a shell puts into a
/// person's language (the error texts are English, for the log).
struct ImageFileProblem {
    /// Damaged: a JPEG or PNG whose data cannot be decoded (cut short,
    /// corrupt); NotAPicture: any other bytes, or more pixels than the
    /// decoder takes.
    enum class Kind { None, System, NotAFile, Empty, TooLarge, NotAPicture, Damaged };
    Kind kind = Kind::None;
    /// The system's reason (errno) of a System problem.
    int systemError = 0;
    /// The byte limit a TooLarge file exceeds.
    std::uintmax_t maxBytes = 0;
};

/// A picture file's bytes; empty with `error` (and `problem`) set when it
/// cannot be read, is empty, or is larger than `maxBytes` (known from its
/// size before reading).
std::vector<std::uint8_t> readImageFile(const std::string& path, std::string* error = nullptr,
                                        std::uintmax_t maxBytes = kMaxPhotoBytes,
                                        ImageFileProblem* problem = nullptr);
