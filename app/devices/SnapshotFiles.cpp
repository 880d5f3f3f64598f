/*
 * Encodes RGBA pixels as JPEG or PNG and gives the JPEGs their metadata. Metadata is first
 * gathered as a PhotoMetadata list of edits, then applied to an Exiv2 block and written into the
 * finished JPEG bytes in memory. Snapshots start from an empty block; pictures made from an
 * existing photo start from that photo's block, corrected for the new pixels. Trouble with
 * metadata is logged and does not cost the picture: the bytes then go out without it.
 */
#include "devices/SnapshotFiles.h"

#include <exiv2/exiv2.hpp>
#include <jpeglib.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>

#include "base/DurableFile.h"
#include "base/ImageEncoding.h"

namespace {

constexpr const char* kLabelComment = "Labeled by Orvanta";
constexpr const char* kSoftware = "Orvanta";

// The "numerator/denominator" text that Exiv2 parses as an EXIF rational.
std::string rational(long long numerator, long long denominator) {
    return std::to_string(numerator) + "/" + std::to_string(denominator);
}

/// Applies the edits; a value exiv2 cannot read is logged and left out.
void apply(Exiv2::ExifData& exif, const PhotoMetadata& metadata) {
    // Removals run before the settings, so a key in both lists ends up set.
    for (const std::string& key : metadata.remove) {
        auto found = exif.findKey(Exiv2::ExifKey(key));
        if (found != exif.end())
            exif.erase(found);
    }
    for (const auto& [key, value] : metadata.set) {
        // Caught for each key, so one unreadable value does not drop the ones after it.
        try {
            exif[key] = value;
        } catch (const Exiv2::AnyError& error) {
            spdlog::error("app: cannot write {}: {}", key, error.what());
        }
    }
}

/// Writes the EXIF data into JPEG bytes; the plain bytes when that fails.
std::vector<std::uint8_t> withExif(const std::vector<std::uint8_t>& jpeg, const Exiv2::ExifData& exif,
                                   const Exiv2::XmpData* xmp, const Exiv2::IptcData* iptc) {
    try {
        auto image = Exiv2::ImageFactory::open(jpeg.data(), static_cast<long>(jpeg.size()));
        image->setExifData(exif);
        if (xmp)
            image->setXmpData(*xmp);
        if (iptc)
            image->setIptcData(*iptc);
        // Rewrites the image inside Exiv2's memory buffer, not in `jpeg`, which stays whole as the
        // fallback.
        image->writeMetadata();
        Exiv2::BasicIo& io = image->io();
        // Writing leaves the position undefined for our purpose; the read below must start at the
        // first byte.
        io.seek(0, Exiv2::BasicIo::beg);
        std::vector<std::uint8_t> out(io.size());
        if (io.read(out.data(), static_cast<long>(out.size())) != static_cast<long>(out.size()))
            return jpeg;
        return out;
    } catch (const Exiv2::AnyError& error) {
        spdlog::error("app: cannot write the photo's metadata: {}", error.what());
        return jpeg;
    }
}

}  // namespace

// Feeds the rows to libjpeg one at a time and lets the library grow the output buffer. An image
// without pixels gives an empty result, which callers take as failure.
std::vector<std::uint8_t> ImageUtils::encodeJpeg(const RgbaImage& image, int quality) {
    if (image.empty() || image.width <= 0 || image.height <= 0)
        return {};
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With a null buffer and size 0 the library allocates the memory itself and replaces it as it
    // grows. The caller owns the final buffer, hence the free() below.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(image.width);
    info.image_height = static_cast<JDIMENSION>(image.height);
    info.input_components = 4;
    // Lets libjpeg-turbo take the four-byte pixels directly and ignore alpha. It must be set
    // before jpeg_set_defaults, which derives the JPEG colour space from it.
    info.in_color_space = JCS_EXT_RGBA;
    jpeg_set_defaults(&info);
    // Must follow jpeg_set_defaults, which would otherwise put the default quality tables back.
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // The interface wants a pointer to non-const rows but only reads them. The library
        // advances next_scanline with each row written.
        JSAMPROW row = const_cast<JSAMPROW>(image.pixels.data() +
                                            static_cast<std::size_t>(info.next_scanline) * image.width * 4);
        jpeg_write_scanlines(&info, &row, 1);
    }
    // Flushes the last bytes and stores the final buffer and size, so the copy must come after it.
    jpeg_finish_compress(&info);
    std::vector<std::uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

// Fills a square by scaling the picture until it covers it and cropping the overhang equally on
// both sides. Example with n = 100 and a 400 x 200 image: the scale is max(0.25, 0.5) = 0.5,
// originX is -50, and source columns 100 to 299 are used.
RgbaImage ImageUtils::thumbnail(const RgbaImage& image) {
    RgbaImage thumb;
    if (image.empty())
        return thumb;
    const int n = kThumbnailSize;
    // The larger ratio covers the square; the smaller would leave empty bands.
    const double scale = std::max(static_cast<double>(n) / image.width,
                                  static_cast<double>(n) / image.height);
    const double originX = (n - image.width * scale) / 2.0;
    const double originY = (n - image.height * scale) / 2.0;
    thumb.width = thumb.height = n;
    thumb.pixels.assign(static_cast<std::size_t>(n) * n * 4, 0);
    // Each thumbnail pixel averages the source pixels under it.
    for (int ty = 0; ty < n; ++ty)
        for (int tx = 0; tx < n; ++tx) {
            // Maps the edges of the output pixel back into the source. The clamps absorb rounding
            // at the borders and keep at least one column and row, so the count below is never 0,
            // also when the source is smaller than the thumbnail.
            const int x0 = std::clamp(static_cast<int>(std::floor((tx - originX) / scale)), 0, image.width - 1);
            const int x1 = std::clamp(static_cast<int>(std::ceil((tx + 1 - originX) / scale)), x0 + 1, image.width);
            const int y0 = std::clamp(static_cast<int>(std::floor((ty - originY) / scale)), 0, image.height - 1);
            const int y1 = std::clamp(static_cast<int>(std::ceil((ty + 1 - originY) / scale)), y0 + 1, image.height);
            double sum[4] = {0, 0, 0, 0};
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x)
                    for (int c = 0; c < 4; ++c)
                        sum[c] += image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 4 + c];
            const double count = static_cast<double>(x1 - x0) * (y1 - y0);
            for (int c = 0; c < 4; ++c)
                thumb.pixels[(static_cast<std::size_t>(ty) * n + tx) * 4 + c] =
                    static_cast<std::uint8_t>(std::lround(sum[c] / count));
        }
    return thumb;
}

// Nothing is written when encoding fails, so an existing file at the path stays as it was.
bool ImageUtils::writePng(const RgbaImage& image, const std::string& path) {
    const std::string png = encodePng(image.pixels.data(), image.width, image.height, 4, image.width * 4);
    return !png.empty() && writeFileDurably(path, png);
}

// The result speaks for the photo alone. The thumbnail is attempted even after the photo failed,
// and its own failure is only logged.
bool ImageUtils::saveImage(const RgbaImage& image, const PhotoMetadata& metadata,
                           const std::string& path, const std::string& thumbnailPath,
                           std::string* error) {
    bool written = false;
    std::vector<std::uint8_t> jpeg = encodeJpeg(image);
    if (jpeg.empty()) {
        if (error)
            *error = "the photo could not be encoded";
    } else {
        Exiv2::ExifData exif;
        apply(exif, metadata);
        // Hands back the plain JPEG if the metadata cannot be written, so the photo is still
        // saved.
        jpeg = withExif(jpeg, exif, nullptr, nullptr);
        std::string reason;
        written = writeFileDurably(path, {reinterpret_cast<const char*>(jpeg.data()), jpeg.size()}, &reason);
        if (!written) {
            spdlog::error("app: {}", reason);
            if (error)
                *error = "the photo could not be written to " + path;
        }
    }
    if (!thumbnailPath.empty() && !writePng(thumbnail(image), thumbnailPath))
        spdlog::warn("app: the thumbnail {} could not be written", thumbnailPath);
    return written;
}

// Writes degrees, minutes and seconds without a sign, which the caller puts in the N/S or E/W
// reference. Example: 47.50125 is 1710045000 ten-thousandths of a second, giving "47/1 30/1
// 45000/10000", that is 47° 30' 4.5".
std::string exifDegrees(double degrees) {
    // Rounding once, before the split, lets a carry run through: 10.99999999999 becomes 11° 0' 0"
    // and not 10° 59' 60".
    const long long tenThousandths = std::llround(std::fabs(degrees) * 3600.0 * 10000.0);
    const long long whole = tenThousandths / (3600LL * 10000);
    const long long minutes = (tenThousandths / (60LL * 10000)) % 60;
    const long long seconds = tenThousandths % (60LL * 10000);
    return rational(whole, 1) + " " + rational(minutes, 1) + " " + rational(seconds, 10000);
}

void addGpsMetadata(PhotoMetadata& metadata, const SnapshotLabel& label) {
    metadata.put("Exif.GPSInfo.GPSVersionID", "2 2 0 0");
    metadata.put("Exif.GPSInfo.GPSLatitudeRef", label.latitude < 0 ? "S" : "N");
    metadata.put("Exif.GPSInfo.GPSLatitude", exifDegrees(label.latitude));
    metadata.put("Exif.GPSInfo.GPSLongitudeRef", label.longitude < 0 ? "W" : "E");
    metadata.put("Exif.GPSInfo.GPSLongitude", exifDegrees(label.longitude));
    // The altitude reference 0 means above sea level, so a height of 0 or less is left out instead
    // of being written with the wrong sense.
    if (label.elevation > 0) {
        metadata.put("Exif.GPSInfo.GPSAltitudeRef", "0");
        metadata.put("Exif.GPSInfo.GPSAltitude",
                     rational(static_cast<long long>(label.elevation), 1));
    }
    // EXIF directions lie in [0, 360): a turn to the west of north is written
    // as its bearing, not as a negative angle.
    constexpr float kPi = 3.1415925f;
    // fmod keeps the sign of its first operand, so a quarter turn to the west gives about -90,
    // which the next step makes 270.
    double direction = std::fmod(static_cast<double>(label.azimuthRadians * 180.0f / kPi), 360.0);
    if (direction < 0)
        direction += 360.0;
    // Rounding can reach the full circle again: 359.996 becomes 36000 hundredths, which is written
    // as 0.
    long long hundredths = std::llround(direction * 100.0);
    if (hundredths >= 36000)
        hundredths = 0;
    metadata.put("Exif.GPSInfo.GPSImgDirectionRef", "T");
    metadata.put("Exif.GPSInfo.GPSImgDirection", rational(hundredths, 100));
}

PhotoMetadata snapshotMetadata(const SnapshotLabel& label) {
    PhotoMetadata metadata;
    metadata.put("Exif.Image.Orientation", "1");
    metadata.put("Exif.Image.Software", kSoftware);
    // The "charset=Ascii " prefix is Exiv2's notation for the comment's encoding; it is not part
    // of the stored text.
    metadata.put("Exif.Photo.UserComment", std::string("charset=Ascii ") + kLabelComment);
    if (label.name)
        metadata.put("Exif.Image.ImageDescription", *label.name);
    else
        metadata.remove.push_back("Exif.Image.ImageDescription");
    addGpsMetadata(metadata, label);
    return metadata;
}

namespace {

// A pure lookup: indexing the block would create the very key being asked about.
bool hasKey(const Exiv2::ExifData& exif, const char* key) {
    return exif.findKey(Exiv2::ExifKey(key)) != exif.end();
}

/// The facts the block lacks, as edits.
void addMissingFacts(PhotoMetadata& edits, const Exiv2::ExifData& exif, const PhotoFacts& known) {
    // Latitude, longitude and their references are replaced together when either coordinate is
    // missing, so a position is never put together from two sources. The altitude is considered
    // only along with a new position.
    if (!hasKey(exif, "Exif.GPSInfo.GPSLatitude") || !hasKey(exif, "Exif.GPSInfo.GPSLongitude")) {
        if (!hasKey(exif, "Exif.GPSInfo.GPSVersionID"))
            edits.put("Exif.GPSInfo.GPSVersionID", "2 2 0 0");
        edits.put("Exif.GPSInfo.GPSLatitudeRef", known.latitude < 0 ? "S" : "N");
        edits.put("Exif.GPSInfo.GPSLatitude", exifDegrees(known.latitude));
        edits.put("Exif.GPSInfo.GPSLongitudeRef", known.longitude < 0 ? "W" : "E");
        edits.put("Exif.GPSInfo.GPSLongitude", exifDegrees(known.longitude));
        if (known.elevation > 0 && !hasKey(exif, "Exif.GPSInfo.GPSAltitude")) {
            edits.put("Exif.GPSInfo.GPSAltitudeRef", "0");
            edits.put("Exif.GPSInfo.GPSAltitude", rational(std::llround(known.elevation), 1));
        }
    }
    if (known.directionDegrees && !hasKey(exif, "Exif.GPSInfo.GPSImgDirection")) {
        long long hundredths = std::llround(*known.directionDegrees * 100.0);
        if (hundredths < 0 || hundredths >= 36000)
            hundredths = 0;
        edits.put("Exif.GPSInfo.GPSImgDirectionRef", "T");
        edits.put("Exif.GPSInfo.GPSImgDirection", rational(hundredths, 100));
    }
    // The time is given in UTC, so the offset is written with it; an existing time keeps whatever
    // offset it has.
    if (known.takenUtc && !hasKey(exif, "Exif.Photo.DateTimeOriginal")) {
        edits.put("Exif.Photo.DateTimeOriginal", *known.takenUtc);
        edits.put("Exif.Photo.OffsetTimeOriginal", "+00:00");
    }
}

}  // namespace

// Formats seconds since 1970 in the EXIF date form, with colons in the date as well: 0 gives
// "1970:01:01 00:00:00".
std::string exifUtcText(std::int64_t seconds) {
    // floor, unlike a truncating cast, keeps times before 1970 on the right day: -1 gives
    // "1969:12:31 23:59:59", with a time of day that is not negative.
    const auto day = std::chrono::floor<std::chrono::days>(std::chrono::sys_seconds{std::chrono::seconds{seconds}});
    const std::chrono::year_month_day date{day};
    const std::chrono::hh_mm_ss time{std::chrono::sys_seconds{std::chrono::seconds{seconds}} - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d:%02u:%02u %02d:%02d:%02d", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return text;
}

namespace {

/// What a picture made from the source photo needs beyond the source's
/// own metadata, decided from that metadata.
using MoreEdits = std::function<void(const Exiv2::ExifData&, PhotoMetadata&)>;

/// The JPEG bytes with the source photo's metadata, made true of the new
/// pixels: upright (orientation 1, in EXIF and XMP), their size, and no
/// embedded thumbnail of the old pixels. The plain bytes when the source has
/// no readable metadata.
std::vector<std::uint8_t> withSourceMetadata(const std::vector<std::uint8_t>& jpeg, int width,
                                             int height, const std::string& sourcePath,
                                             const MoreEdits& more) {
    std::unique_ptr<Exiv2::Image> source;
    try {
        source = Exiv2::ImageFactory::open(sourcePath);
        source->readMetadata();
    } catch (const Exiv2::AnyError& error) {
        spdlog::info("app: the new picture keeps no metadata of {}: {}", sourcePath, error.what());
        return jpeg;
    }
    // A copy, so the edits stay in memory and the source photo's file is not changed.
    Exiv2::ExifData exif = source->exifData();
    Exiv2::ExifThumb(exif).erase();
    PhotoMetadata edits;
    edits.put("Exif.Image.Orientation", "1");
    edits.put("Exif.Photo.PixelXDimension", std::to_string(width));
    edits.put("Exif.Photo.PixelYDimension", std::to_string(height));
    // Runs before the edits are applied, so the callback sees the source's own tags and not the
    // ones just listed. An empty function means nothing is added.
    if (more)
        more(exif, edits);
    apply(exif, edits);
    Exiv2::XmpData xmp = source->xmpData();
    // Corrected only where the source has it. Left alone, a viewer that goes by XMP would turn the
    // upright pixels a second time.
    const auto turned = xmp.findKey(Exiv2::XmpKey("Xmp.tiff.Orientation"));
    if (turned != xmp.end())
        turned->setValue("1");
    return withExif(jpeg, exif, &xmp, &source->iptcData());
}

}  // namespace

// Width and height must be those of the encoded picture, as they are written as its EXIF
// dimensions without being checked against the bytes.
std::vector<std::uint8_t> importedJpegData(const std::vector<std::uint8_t>& jpeg, int width,
                                           int height, const std::string& sourcePath) {
    if (jpeg.empty())
        return jpeg;
    return withSourceMetadata(jpeg, width, height, sourcePath, {});
}

// Encodes the labelled pixels, then carries over the source photo's metadata and fills gaps from
// `known`. Tags the source already has for position, direction or time win over the known facts.
std::vector<std::uint8_t> labelledJpegData(const RgbaImage& image, const std::string& sourcePath,
                                           const std::optional<PhotoFacts>& known) {
    const std::vector<std::uint8_t> jpeg = ImageUtils::encodeJpeg(image);
    if (jpeg.empty())
        return jpeg;
    return withSourceMetadata(jpeg, image.width, image.height, sourcePath,
                              [&known](const Exiv2::ExifData& exif, PhotoMetadata& edits) {
                                  // "Photo" is Exiv2's group name for the EXIF sub-block. The
                                  // pixel dimensions belong to it too, but they are still only
                                  // listed as edits at this point, so they do not make the test
                                  // true.
                                  bool hasExifBlock = false;
                                  for (const auto& datum : exif)
                                      if (datum.groupName() == "Photo")
                                          hasExifBlock = true;
                                  if (hasExifBlock)
                                      edits.put("Exif.Photo.UserComment",
                                                std::string("charset=Ascii ") + kLabelComment);
                                  if (known)
                                      addMissingFacts(edits, exif, *known);
                              });
}
