#pragma once

#include <cstdint>
#include <string>
#include <string_view>

/// The text of "snapshot exportsave" and "snapshot exportshare":
/// "w=<width>&h=<height> <coordinates query> <image path>".
std::string exportCommandText(int width, int height, std::string_view coordinatesQuery,
                              std::string_view imagePath);

/// The three parts of an export text as the shell reads them: the text up to
/// the first blank, up to the second blank, and all the rest (the path,
/// which may hold blanks itself). False when the text has fewer than two
/// blanks or the size part is not "w=<int>&h=<int>".
struct ExportCommandParts {
    int width = 0;
    int height = 0;
    std::string coordinatesQuery;
    std::string imagePath;
};
bool parseExportCommandText(std::string_view text, ExportCommandParts& parts);

/// Writes a rendered export (width × height pixels of 4 bytes, BGRA when
/// `bgra`, else RGBA; rows top first, or bottom first as a read-back of a
/// graphics layer whose origin is the bottom left gives them) as a JPEG that carries the source
/// photo's EXIF block: position, direction and capture date stay as they
/// were; the orientation becomes 1 (the pixels are upright) and the pixel
/// size that of the export. Written through a temporary file; false, logged,
/// on any failure (the target then is untouched).
bool writeExportJpeg(const std::string& path, const std::uint8_t* pixels, int width, int height,
                     bool bgra, bool bottomRowFirst, const std::string& sourcePhoto);
