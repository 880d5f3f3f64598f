#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "core/TimedAnimation.h"
#include "core/VectorTypes.h"
#include "ui/texture/TextureMapping.h"

class Renderer;

/// A photo's stored view as the snapshot sidecar keeps it: the camera block,
/// the optional corrections the user made, and the visibility block. Angles
/// in degrees.
struct SnapshotCamera {
    struct Angles {
        float azimuth = 0.0f;
        float altitude = 0.0f;
        float fieldOfView = 0.0f;
        float horizonRotation = 0.0f;
    };
    Angles camera;
    float zoom = 1.0f;
    std::optional<Angles> corrections;
    uint32_t range = 0;
    int32_t minimalElevation = 0;
};

/// The background image under the panorama and the user's view onto it: the
/// image's size and orientation, how it fits the display, its direction and
/// field of view, the zoom and the centre offset of the visible window, the
/// animations that move them, and the operations that derive the camera's
/// angles and field of view from them. Also the elevation-offset control and
/// the application of a photo's stored view. Owned by the panorama renderer,
/// which forwards its image operations here; engine thread only.
///
/// Angles are radians, sizes pixels. The display is the current layout's
/// (a capture's while it renders); it is portrait when narrower than high.
class PanoramaImageLayer {
public:
    /// (altitude, azimuth) of the image centre.
    using ImageAngles = std::pair<float, float>;

    explicit PanoramaImageLayer(Renderer& renderer);

    /// Announces a new background image; a size without area changes nothing.
    void showImage(int32_t orientation, Vec2f size);
    /// Hides the image (it draws with opacity 0) and asks for a redraw.
    void hideImage();

    struct Fit {
        /// Ratio between the image's and the display's aspect (at least 1 when
        /// the image is wider than the display in its long direction).
        float fit;
        float imageAspect;
        float displayOverImage;
    };
    Fit imageFit() const;
    bool isImagePortrait() const;

    /// The camera's zoom window for the zoom, never narrower than the fit.
    void applyZoom(float zoom);
    /// The display's field of view from the photo's.
    void updateDisplayFieldOfView();
    /// Points the camera at the part of the image the window shows, and sets
    /// its field of view. `scale` matters only for a portrait image.
    void alignCameraToImage(float scale);

    /// Setters with a duration in seconds: not positive applies at once.
    void setZoom(float zoom, float seconds);
    void setCenterOffset(Vec2f offset, float seconds);
    /// Moves the window by screen pixels.
    void moveCenterOffset(float dx, float dy, float seconds);
    void setImageAngles(ImageAngles angles, float seconds);
    /// Moves the image direction by screen pixels from `current` (the
    /// renderer's possibly replaced image angles).
    void moveImageAngles(float dx, float dy, float seconds, ImageAngles current);
    void setPhotoFieldOfView(float angle, float seconds);
    /// Where the image angles are heading: the animation's end while it runs.
    ImageAngles targetImageAngles() const;
    ImageAngles imageAngles() const { return {imageAltitude_, imageAzimuth_}; }
    /// Clamps the offset to the zoomed window and stores it in the camera.
    void applyCenterOffset(Vec2f requested);

    /// Applies a photo's stored view (corrections before the camera block),
    /// roll, visibility range and minimal elevation.
    void applySnapshotCamera(const SnapshotCamera& snapshot, float seconds);
    /// How the photo maps onto the camera's current window, at `opacity`.
    TextureMapping photoMapping(float opacity) const;
    /// Raises or lowers the eye while the control is held; `control` -1..1,
    /// held for `seconds`.
    void applyElevationOffsetControl(float control, double seconds);

    /// Ticks the zoom, centre-offset, image-angle and field-of-view
    /// animations; the owner calls it after the renderer's own animations.
    void updateAnimations(float seconds);

    /// The window over a right-handed perspective: the background image's
    /// projection.
    Matrix4 imageProjectionMatrix(Vec2f zoom, float fieldOfView, float aspect, float nearPlane,
                                  float farPlane) const;
    /// The same window enlarged by `factor` about `point`.
    Matrix4 imageProjectionMatrixScaled(Vec2f zoom, Vec2f point, float fieldOfView, float aspect,
                                        float nearPlane, float farPlane, float factor) const;

    int32_t orientation() const noexcept { return orientation_; }
    float fitScale() const noexcept { return fitScale_; }
    void setFitScale(float fit) noexcept { fitScale_ = fit; }
    Vec2f imageSize() const noexcept { return {imageWidth_, imageHeight_}; }
    float zoom() const noexcept { return zoom_; }
    float displayFieldOfView() const noexcept { return displayFieldOfView_; }
    float photoFieldOfView() const noexcept { return photoFieldOfView_; }
    bool imageShown() const noexcept { return imageShown_; }

    TimedAnimation<Vec2f>& centerOffsetAnimation() noexcept { return centerOffset_; }
    /// (altitude, azimuth) as (x, y).
    TimedAnimation<Vec2f>& imageAngleAnimation() noexcept { return imageAngle_; }
    TimedAnimation<float>& fieldOfViewAnimation() noexcept { return fieldOfView_; }
    TimedAnimation<float>& zoomAnimation() noexcept { return zoomAnimation_; }

private:
    void storeImageAngles(ImageAngles angles);

    Renderer& renderer_;
    int32_t orientation_ = ImageOrientation::NoRotation;
    float fitScale_ = 1.0f;
    float imageWidth_ = 1.0f;
    float imageHeight_ = 1.0f;
    float zoom_ = 1.0f;
    /// Both start at the camera's default field of view.
    float displayFieldOfView_ = 0.39269909f;
    float photoFieldOfView_ = 0.39269909f;
    float imageAltitude_ = 0.0f;
    float imageAzimuth_ = 0.0f;
    TimedAnimation<Vec2f> centerOffset_{"centerOffset"};
    TimedAnimation<Vec2f> imageAngle_{"imageAngles"};
    TimedAnimation<float> fieldOfView_{"photoFieldOfView"};
    TimedAnimation<float> zoomAnimation_{"zoom"};
    bool imageShown_ = false;
};

/// The camera stream's orientation codes applied to a pair: 1 (-x, y),
/// 2 (x, -y), 3 (-y, -x), any other (y, x).
Vec2f orientedPair(int32_t code, Vec2f pair) noexcept;
