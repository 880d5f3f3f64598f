#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/Capture.h"
#include "core/Display.h"
#include "core/OffscreenTarget.h"

/// The screen-wide state that the engine's fixed graphics views share: the
/// drawable size last seen, the "terrain" target of views 0-8, the rectangles,
/// clears, modes and 2-D projections of views 10-23, and the one running
/// capture, which redirects the overlay views 11-23 into its own target for a
/// frame and reads it back. Engine thread only; one instance per process.

/// View ids the engine uses.
namespace screenview {
inline constexpr gfx::ViewId kTerrainFirst = 0;
inline constexpr gfx::ViewId kTerrainLast = 8;
inline constexpr gfx::ViewId kCamera = 10;
inline constexpr gfx::ViewId kComposite = 11;  // cleared with the theme colour
inline constexpr gfx::ViewId kOverlayLast = 23;
inline constexpr gfx::ViewId kReadBack = 99;
}  // namespace screenview

/// Capture states.
enum class CaptureState : int { Idle = 0, Requested = 1, Capturing = 2, ReadBackRequested = 3 };

/// First call of every frame. Returns true when the size differs from the
/// last one; moves a capture between its states.
bool checkScreenSize(std::int32_t width, std::int32_t height);

/// Creates the "terrain" target of the size and sets up every engine view.
void setupScreenViews(std::int32_t width, std::int32_t height);

/// Puts views 11-23 on the target (the invalid handle: the back buffer).
void setCaptureViews(gfx::FrameBufferHandle handle);

/// Clears view 11 with colour and depth, using `rgba` (0xRRGGBBAA) as colour.
/// The colour is kept for later view set-ups.
void applyClearColour(std::uint32_t rgba);

/// View 11 clear colour opaque black (flag set) or opaque white.
void setClearBlack(bool black);

/// Starts a capture of the next frame for `callback`, replacing a running one.
std::shared_ptr<Capture> startCapture(CaptureCallback* callback, const std::string& name,
                                      const Display& display, std::shared_ptr<void> userData);

/// Called by the frame end with the number of the frame just submitted.
void stepCapture(std::uint32_t frameNumber);

/// Forgets the size, the terrain target and the capture (graphics released).
void resetScreen();

void setScreenDensity(float density);
void invalidateDisplay();
void setSafeAreaInsets(float top, float bottom, float left, float right);

/// The screen's display metrics (while a capture renders, its display).
Display& screenDisplay();
/// The display the frame is laid out for: the capture's while it renders.
const Display& currentDisplay();
std::shared_ptr<OffscreenTarget> screenFrameBuffer();
std::shared_ptr<Capture> currentCapture();
CaptureState captureState();
std::uint32_t viewClearColour();

/// The clip-space depth at which the 2-D views' projection puts a widget's
/// depth `z`: for drawings given in clip space (lines) that must sort with
/// the sprites and texts of the same view.
float overlayClipDepth(float z);

/// Column-major orthographic projection of a width x height pixel area, y
/// growing downwards, left-handed, near 0 (or -1) and far 1.
void orthoProjection(float* result, float width, float height, float nearPlane, float farPlane,
                     bool homogeneousDepth);
