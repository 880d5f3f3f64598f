#pragma once

#include <cstdint>
#include <utility>

#include "core/TimedAnimation.h"
#include "render/RenderVectors.h"
#include "ui/texture/TextureMapping.h"

class Renderer;

/// How a stored photo (or the camera stream) is turned for display.
enum ImageOrientation : int32_t {
    NoRotation = 0,
    RotateCounterclockwise,
    RotateClockwise,
    Rotate180,
    FlipHorizontally,
    FlipVertically,
    RotateClockwiseAndFlipVertically,
    RotateClockwiseAndFlipHorizontally,
};

/// The name of a declared orientation; null for any other value.
const char* imageOrientationName(int32_t orientation) noexcept;
/// Whether the orientation exchanges the picture's width and height.
bool orientationSwapsSides(int32_t orientation) noexcept;

/// The photo's mapping from the screen (normalised device coordinates) to
/// its texture coordinates: centred and shifted by `offset`, `scale` its
/// extent per axis, turned by the orientation; the opacity as the level.
TextureMapping photoTextureMapping(int32_t orientation, Vec2f scale, Vec2f offset, float opacity);

/// The camera stream's orientation codes applied to a pair: 1 (-x, y),
/// 2 (x, -y), 3 (-y, -x), any other (y, x).
Vec2f orientedPair(int32_t code, Vec2f pair) noexcept;

/// The background photo under the panorama and the user's view onto it: its
/// size and orientation, how it fits the display, its direction and field of
/// view, the zoom and the centre offset of the visible window, and the
/// operations that derive the camera's angles and field of view from them.
/// Engine thread only. Angles are radians, sizes pixels; the display is the
/// current layout's (a capture's while it renders).
///
/// This holds what the photo panorama needs; gestures, a photo's stored view
/// and the elevation-offset control belong here too and are not part of it.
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
    /// Points the camera at the part of the image the window shows and sets
    /// its field of view. `scale` matters only for a portrait image.
    void alignCameraToImage(float scale);

    /// Setters with a duration in seconds: not positive applies at once.
    void setZoom(float zoom, float seconds);
    void setCenterOffset(Vec2f offset, float seconds);
    void setImageAngles(ImageAngles angles, float seconds);
    void setPhotoFieldOfView(float angle, float seconds);
    /// Clamps the offset to the zoomed window and stores it in the camera.
    void applyCenterOffset(Vec2f requested);
    /// Ticks the zoom, centre-offset, image-angle and field-of-view animations.
    void updateAnimations(float seconds);

    ImageAngles imageAngles() const { return {imageAltitude_, imageAzimuth_}; }
    int32_t orientation() const noexcept { return orientation_; }
    float fitScale() const noexcept { return fitScale_; }
    void setFitScale(float fit) noexcept { fitScale_ = fit; }
    Vec2f imageSize() const noexcept { return {imageWidth_, imageHeight_}; }
    float zoom() const noexcept { return zoom_; }
    float displayFieldOfView() const noexcept { return displayFieldOfView_; }
    float photoFieldOfView() const noexcept { return photoFieldOfView_; }
    bool imageShown() const noexcept { return imageShown_; }

private:
    Renderer& renderer_;
    int32_t orientation_ = NoRotation;
    float fitScale_ = 1.0f;
    float imageWidth_ = 1.0f;
    float imageHeight_ = 1.0f;
    float zoom_ = 1.0f;
    /// Both start at the camera's default field of view.
    float displayFieldOfView_ = 0.39269909f;
    float photoFieldOfView_ = 0.39269909f;
    float imageAltitude_ = 0.0f;
    float imageAzimuth_ = 0.0f;
    TimedAnimation<PointF> centerOffset_{"centerOffset"};
    TimedAnimation<PointF> imageAngle_{"imageAngles"};
    TimedAnimation<float> fieldOfView_{"photoFieldOfView"};
    TimedAnimation<float> zoomAnimation_{"zoom"};
    bool imageShown_ = false;
};
