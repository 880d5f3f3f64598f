#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/ImageDecoding.h"
#include "shell/ShellUtilities.h"
#include "shell/ShellViewPoint.h"

class UserDefaults;
class LocalizedStrings;
struct ShellAlert;

/// What the photo import needs of the engine.
class PhotoImportEngine {
public:
    virtual ~PhotoImportEngine() = default;
    /// The largest texture side; 0 while graphics are not set up.
    virtual int device_maxtexturesize() = 0;
    /// Writes the sidecar; angles in radians.
    virtual void createImportedImageMetadata(const std::string& photo, const std::string& sidecar,
                                             const shell::ViewPoint& viewpoint, float defaultfov,
                                             float azimut, float altitude) = 0;
    /// Writes the sidecar of a photo imported from the file `source`, whose
    /// EXIF gives the direction, lens and date (the headless import's way);
    /// false when none was written.
    virtual bool createImportedPhotoMetadata(const std::string& source, const std::string& sidecar,
                                             const shell::ViewPoint& viewpoint, float defaultfov) = 0;
};

/// Turns a picture from elsewhere (a file picked or dropped on the window,
/// a photo handed over from a file manager) into a photo of the browser: the
/// checks that refuse panoramas and oversized pictures, the JPEG under the
/// next free number (pixels only, none of the source's metadata) and the
/// engine's sidecar from the position and direction.
class PhotoImport {
public:
    static constexpr double kMaxAspectRatio = 2.5;
    static constexpr int kJpegQuality = 95;

    PhotoImport(std::shared_ptr<PhotoImportEngine> engine, std::string photosFolder,
                UserDefaults& defaults, const LocalizedStrings& strings,
                std::function<void(ShellAlert)> alert);

    /// The refusal message for a picture of that size, none when it may be
    /// imported. `maxTextureSize` 0 (no graphics yet) skips the size test.
    std::optional<std::string> refusal(int width, int height, int maxTextureSize) const;
    /// True when the picture may be imported; otherwise its alert is shown.
    bool checkImportable(const RgbaImage& image);

    /// The result of an import: the photo's path, or the reason it stopped.
    struct Result {
        std::string photoPath;
        std::string error;
        bool ok() const { return error.empty(); }
    };
    /// Writes the photo (JPEG 0.95) and has the engine write its sidecar
    /// with the position, the default field of view (pi/3) and the direction
    /// in radians. A picture that cannot be encoded or written stops the
    /// import before the sidecar, leaves no file and is shown in an alert.
    Result importImage(const RgbaImage& image, const shell::AziAlt& direction, double latitude,
                       double longitude);
    /// The same for a picture read from the file `source` (picked, dropped):
    /// the sidecar takes the direction, the field of view and the capture
    /// date from the file's EXIF, as every import of a photo file does, and
    /// the photo keeps the file's metadata (orientation 1, no thumbnail).
    Result importPhotoFile(const RgbaImage& image, const std::string& source, double latitude,
                           double longitude);
    /// The hint that a picture without a position is placed on the map.
    void showNoLocationHint();
    /// What a person is told of a picked file that gave no picture: why, in
    /// their language.
    std::string unreadableMessage(const ImageFileProblem& problem) const;

    /// Tests: the encoder (returns empty bytes on failure).
    std::function<std::vector<std::uint8_t>(const RgbaImage&, int quality)> encode;

private:
    /// Writes the JPEG, with the metadata of `source` when one is named; the
    /// result names it or says why not.
    Result writePhoto(const RgbaImage& image, const std::string& source);
    void showError(const std::string& message);

    std::shared_ptr<PhotoImportEngine> engine_;
    std::string photosFolder_;
    UserDefaults& defaults_;
    const LocalizedStrings& strings_;
    std::function<void(ShellAlert)> alert_;
};

/// A picked or dropped file, decoded upright, with the position and
/// direction of its own EXIF GPS block (the desktop's stand-in for the photo
/// library's record of a photo).
struct PickedPhoto {
    RgbaImage image;
    std::optional<std::pair<double, double>> position;
    /// Why there is no image: English for the log, and for a person's text.
    std::string error;
    ImageFileProblem problem;
};
PickedPhoto readPickedPhoto(const std::string& path);
