/*
 * Formats and parses the text of export commands and writes rendered exports as JPEG files. The
 * two text functions mirror each other and must change together. writeExportJpeg packs the pixels
 * to RGB, encodes them in memory, and then has the file written and the source's EXIF block added
 * within a single durable write.
 */
#include "controllers/PhotoExport.h"

#include <exiv2/exiv2.hpp>
#include <spdlog/spdlog.h>

#include <charconv>
#include <fstream>
#include <string>
#include <vector>

#include "base/DurableFile.h"
#include "base/ImageEncoding.h"
#include "core/SizeTexts.h"


namespace {

constexpr int kJpegQuality = 92;

// The whole text must be a number: "12px" fails because parsing stops before its end, and empty or
// overflowing text fails through the error code. A minus sign is accepted.
bool parseInt(std::string_view text, int& value) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

/// Copies the source photo's EXIF block into the written JPEG.
void copyExif(const std::string& target, const std::string& source, int width, int height) {
    auto from = Exiv2::ImageFactory::open(source);
    from->readMetadata();
    Exiv2::ExifData exif = from->exifData();
    if (exif.empty())
        return;
    // The thumbnail shows the photo without labels; the pixels are upright.
    Exiv2::ExifThumb(exif).erase();
    exif["Exif.Image.Orientation"] = static_cast<std::uint16_t>(1);
    if (exif.findKey(Exiv2::ExifKey("Exif.Photo.PixelXDimension")) != exif.end()) {
        exif["Exif.Photo.PixelXDimension"] = static_cast<std::uint32_t>(width);
        exif["Exif.Photo.PixelYDimension"] = static_cast<std::uint32_t>(height);
    }
    // Exiv2 opens the target by name and rewrites it, so the JPEG has to be complete and closed by
    // now.
    auto to = Exiv2::ImageFactory::open(target);
    to->readMetadata();
    to->setExifData(exif);
    to->writeMetadata();
}

}  // namespace

std::string exportCommandText(int width, int height, std::string_view coordinatesQuery,
                              std::string_view imagePath) {
    std::string text = formatSizeQuery({width, height}) + " ";
    text += coordinatesQuery;
    text += ' ';
    text += imagePath;
    return text;
}

bool parseExportCommandText(std::string_view text, ExportCommandParts& parts) {
    // Only the first two blanks separate parts. The coordinates query must therefore hold none,
    // while "/photos/my trip.jpg" stays in one piece as the path.
    const auto first = text.find(' ');
    if (first == std::string_view::npos)
        return false;
    const auto second = text.find(' ', first + 1);
    if (second == std::string_view::npos)
        return false;
    const std::string_view size = text.substr(0, first);
    const auto amp = size.find("&h=");
    // For "w=800&h=600" the separator is at 5: the width is the 3 characters from 2, the height
    // all from 8. The search result is tested before it is used in the arithmetic. When only the
    // height is bad, parts.width has already been set although the result is false.
    if (size.substr(0, 2) != "w=" || amp == std::string_view::npos ||
        !parseInt(size.substr(2, amp - 2), parts.width) ||
        !parseInt(size.substr(amp + 3), parts.height))
        return false;
    parts.coordinatesQuery = std::string(text.substr(first + 1, second - first - 1));
    parts.imagePath = std::string(text.substr(second + 1));
    return true;
}

bool writeExportJpeg(const std::string& path, const std::uint8_t* pixels, int width, int height,
                     bool bgra, bool bottomRowFirst, const std::string& sourcePhoto) {
    if (!pixels || width <= 0 || height <= 0) {
        spdlog::error("photoexport: no image to write to {}", path);
        return false;
    }
    // Both factors are widened before multiplying, so a large image does not overflow int.
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::vector<std::uint8_t> rgb(count * 3);
    for (int row = 0; row < height; ++row) {
        // With three rows stored bottom first, output row 0 reads row 2 and row 2 reads row 0.
        const int from = bottomRowFirst ? height - 1 - row : row;
        const std::uint8_t* p = pixels + static_cast<std::size_t>(from) * width * 4;
        std::uint8_t* q = rgb.data() + static_cast<std::size_t>(row) * width * 3;
        for (int x = 0; x < width; ++x, p += 4, q += 3) {
            // Red and blue trade places for BGRA input; the fourth byte is dropped, as JPEG has no
            // alpha.
            q[0] = bgra ? p[2] : p[0];
            q[1] = p[1];
            q[2] = bgra ? p[0] : p[2];
        }
    }
    std::string error;
    const std::string jpeg = encodeJpeg(rgb.data(), width, height, 3, kJpegQuality);
    if (jpeg.empty()) {
        spdlog::error("photoexport: cannot encode {}", path);
        return false;
    }
    const bool written = writeFileDurablyWith(path, [&](const std::string& part) {
        {
            // The inner block closes the stream before copyExif reopens the same file. A failed
            // open, write or flush leaves the stream in a failed state, so the one test after the
            // flush catches all three.
            std::ofstream out(part, std::ios::binary | std::ios::trunc);
            out.write(jpeg.data(), static_cast<std::streamsize>(jpeg.size()));
            out.flush();
            if (!out)
                return false;
        }
        try {
            copyExif(part, sourcePhoto, width, height);
        } catch (const std::exception& e) {
            // A source without a readable block: the export goes out without one.
            spdlog::warn("photoexport: EXIF of {} not copied: {}", sourcePhoto, e.what());
        }
        return true;
    }, &error);
    if (!written)
        spdlog::error("photoexport: {}", error);
    return written;
}
