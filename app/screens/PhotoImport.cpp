/*
 * Brings a picture into the photos folder as a numbered JPEG with a JSON sidecar beside it. Both
 * import routes go through `writePhoto`, which picks the name, encodes, writes and reports
 * failures; the engine creates the sidecar only after the photo is on disk. They differ in where
 * the metadata comes from: a given viewing direction, or the source file. `checkImportable` is a
 * separate step that the import routes do not call themselves. `readPickedPhoto` supplies the
 * upright image and position beforehand.
 */
#include "screens/PhotoImport.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <iterator>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "base/DurableFile.h"
#include "devices/PhotoDecoding.h"
#include "devices/SnapshotFiles.h"
#include "shell/FileNames.h"
#include "shell/RegisterLocalizations.h"
#include "shell/ScreenFramework.h"
#include "shell/SystemReasons.h"
#include "share/SharedPhoto.h"

namespace fs = std::filesystem;

namespace {

constexpr double kPi = 3.14159265358979323846;

}  // namespace

// The encoder starts as the ordinary JPEG one but is a replaceable function; `writePhoto` treats
// an empty one as a failed encoding.
PhotoImport::PhotoImport(std::shared_ptr<PhotoImportEngine> engine, std::string photosFolder,
                         UserDefaults& defaults, const LocalizedStrings& strings,
                         std::function<void(ShellAlert)> alert)
    : encode([](const RgbaImage& image, int quality) { return ImageUtils::encodeJpeg(image, quality); }),
      engine_(std::move(engine)),
      photosFolder_(std::move(photosFolder)),
      defaults_(defaults),
      strings_(strings),
      alert_(std::move(alert)) {}

// The shape is tested before the size, so a picture failing both gets the panorama message.
// Returns nothing when the picture is acceptable.
std::optional<std::string> PhotoImport::refusal(int width, int height, int maxTextureSize) const {
    const int longer = std::max(width, height), shorter = std::min(width, height);
    // The zero test comes first and guards the division; an empty picture is thus refused here
    // too. The cast avoids integer division, which would cut a ratio such as 2.9 to 2.
    if (shorter <= 0 || static_cast<double>(longer) / shorter > kMaxAspectRatio)
        return strings_.text("app_hints_photo_import_panoramanotsupported",
                             "Panoramic images cannot be imported.");
    // A limit of 0 or less means unknown and skips the test. With a limit of 4096, a 5000 x 3000
    // picture is refused with "Max: 4096x4096" at the end of the message.
    if (maxTextureSize > 0 && (width > maxTextureSize || height > maxTextureSize))
        return strings_.text("app_hints_photo_import_toobig",
                             "Image dimensions are too big to import.") +
               " " +
               strings_.filled("app_hints_photo_import_maxsize", "Max: %@x%@",
                               {std::to_string(maxTextureSize), std::to_string(maxTextureSize)});
    return std::nullopt;
}

bool PhotoImport::checkImportable(const RgbaImage& image) {
    // Without an engine there is no texture limit to ask for, so only the shape is checked.
    const int limit = engine_ ? engine_->device_maxtexturesize() : 0;
    const auto refused = refusal(image.width, image.height, limit);
    if (!refused)
        return true;
    showError(*refused);
    return false;
}

void PhotoImport::showError(const std::string& message) {
    ShellAlert alert;
    alert.title = strings_.text("error", "Error");
    alert.message = message;
    alert.actions.push_back({strings_.text("ok", "Ok"), ShellAlert::Style::Preferred, {}});
    if (alert_)
        alert_(std::move(alert));
}

// Returns the photo's path on success. On failure the error text is set and has already been
// shown, so callers just pass the result on.
PhotoImport::Result PhotoImport::writePhoto(const RgbaImage& image, const std::string& source) {
    Result result;
    // The number is taken (and stored) even when the import stops later.
    const std::string photo = FileNames::nextPhotoFile(defaults_, photosFolder_);
    if (photo.empty()) {
        result.error = strings_.filled("photos_folder_not_writable",
                                       "The photos folder %@ cannot be written.", {photosFolder_});
        showError(result.error);
        return result;
    }
    // The picture's pixels upright; a file's own metadata (camera, dates,
    // lens) stays with them, so that a labelled copy saved later keeps it.
    std::vector<std::uint8_t> jpeg = encode ? encode(image, kJpegQuality) : std::vector<std::uint8_t>{};
    // An empty source means the picture came without a file, so there is no metadata to carry
    // over.
    if (!source.empty())
        jpeg = importedJpegData(jpeg, image.width, image.height, source);
    bool written = false;
    int writeError = 0;
    // Tested after the metadata step, so the bytes that would really be written decide. Empty data
    // never reaches the disk.
    if (!jpeg.empty()) {
        std::string reason;
        written = writeFileDurably(photo, {reinterpret_cast<const char*>(jpeg.data()), jpeg.size()}, &reason);
        if (!written) {
            // Copied before logging, because the logging call may itself change `errno`.
            writeError = errno;
            spdlog::error("app: {}", reason);
        }
    }
    if (!written) {
        std::error_code ignored;
        // Leaves no partial photo under the new name. The error is ignored, since the file may
        // never have been created.
        fs::remove(photo, ignored);
        // Empty data means encoding failed; otherwise the write failed, and the saved system error
        // supplies the reason.
        result.error = jpeg.empty()
                           ? strings_.text("photo_not_encoded", "The photo could not be encoded as JPEG.")
                           : strings_.filled("photo_not_written", "The photo could not be written to %@: %@.",
                                             {photo, systemReasonText(strings_, writeError)});
        spdlog::error("app: {}", result.error);
        showError(result.error);
        return result;
    }
    result.photoPath = photo;
    return result;
}

PhotoImport::Result PhotoImport::importImage(const RgbaImage& image, const shell::AziAlt& direction,
                                             double latitude, double longitude) {
    Result result = writePhoto(image, {});
    // Without an engine the photo stays in the folder without a sidecar, and the import still
    // counts as successful.
    if (!result.ok() || !engine_)
        return result;
    const std::string& photo = result.photoPath;
    shell::ViewPoint viewpoint("", 0, latitude, longitude);
    // The engine gets radians: pi/3 is 60 degrees, and an azimuth of 90 degrees is passed as about
    // 1.571.
    engine_->createImportedImageMetadata(photo, photo + ".json", viewpoint,
                                         static_cast<float>(kPi / 3.0),
                                         static_cast<float>(direction.azimut * kPi / 180.0),
                                         static_cast<float>(direction.altitude * kPi / 180.0));
    spdlog::info("app: imported {}", photo);
    return result;
}

PhotoImport::Result PhotoImport::importPhotoFile(const RgbaImage& image, const std::string& source,
                                                 double latitude, double longitude) {
    Result result = writePhoto(image, source);
    if (!result.ok() || !engine_)
        return result;
    const std::string& photo = result.photoPath;
    // The metadata is read from the source file, not from the JPEG just written. A failed sidecar
    // is only logged: the photo is kept and the result stays successful.
    if (!engine_->createImportedPhotoMetadata(source, photo + ".json",
                                              shell::ViewPoint("", 0, latitude, longitude),
                                              static_cast<float>(kPi / 3.0)))
        spdlog::error("app: no sidecar for {}", photo);
    spdlog::info("app: imported {} from {}", photo, source);
    return result;
}

void PhotoImport::showNoLocationHint() {
    ShellAlert alert;
    alert.title = strings_.text("app_hints_photo_import_nolocation_title", "Manual location selection");
    alert.message = strings_.text("app_hints_photo_import_nolocation_text",
                                  "The imported image does not include location data. Select the "
                                  "location manually on the map and then press \"Use this place\".");
    alert.actions.push_back({strings_.text("ok", "Ok"), ShellAlert::Style::Preferred, {}});
    if (alert_)
        alert_(std::move(alert));
}

std::string PhotoImport::unreadableMessage(const ImageFileProblem& problem) const {
    return strings_.filled("photo_unreadable", "The photo cannot be read: %@",
                           {imageFileProblemText(strings_, problem)});
}

// When the picture cannot be decoded, the error and problem are filled in and no position is
// looked up.
PickedPhoto readPickedPhoto(const std::string& path) {
    PickedPhoto picked;
    picked.image = photos::loadUpright(path, &picked.error, &picked.problem);
    if (picked.image.empty())
        return picked;
    // The position of the file's own GPS block, as the photo library knows
    // it; read as the share hand-over reads it (0, 0 is no position).
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses are needed: without them this line would declare a function instead of
    // a vector.
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    const SharedPhotoInfo info = readSharedPhotoInfo(bytes);
    // One coordinate may be 0, so a place on the equator at longitude 10 is accepted. Values out
    // of range are dropped, and so is NaN, for which the range comparisons are false.
    if ((info.latitude != 0.0 || info.longitude != 0.0) && std::abs(info.latitude) <= 90.0 &&
        std::abs(info.longitude) <= 180.0)
        picked.position = std::make_pair(info.latitude, info.longitude);
    return picked;
}
