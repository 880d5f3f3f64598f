/*
 * Keeps one process-wide screen state and sets up the graphics views from it, with a capture
 * running as a small state machine across frames. checkScreenSize opens a frame: it picks the
 * screen's or the capture's size, rebuilds the views when that differs from the last one, and then
 * advances the capture. stepCapture closes the frame: it asks for the read-back, polls for it, and
 * notifies the callback one call after the poll succeeded. Both work on the same state, so a
 * capture moves on only while they alternate, frame after frame.
 */
#include "core/ScreenViews.h"

#include <spdlog/spdlog.h>

#include <cstring>

namespace {

struct ScreenState {
    Display display;
    std::int32_t lastWidth = 0;
    std::int32_t lastHeight = 0;
    std::shared_ptr<OffscreenTarget> frameBuffer;
    std::shared_ptr<Capture> capture;
    CaptureState state = CaptureState::Idle;
    bool deliveryArmed = false;
    // Kept here because setupScreenViews sets the clear of view 11 anew; resetScreen leaves it
    // alone.
    std::uint32_t clearColour = 0xffffffff;
};

ScreenState& state() {
    static ScreenState s;
    return s;
}

void setRect(gfx::ViewId id, std::int32_t width, std::int32_t height) {
    gfx::setViewRect(id, 0, 0, static_cast<std::uint16_t>(width),
                     static_cast<std::uint16_t>(height));
}

float nearPlaneOf2dViews() {
    const auto renderer = gfx::getCaps()->rendererType;
    return (renderer == gfx::RendererType::OpenGL || renderer == gfx::RendererType::Vulkan) ? -1.0f
                                                                                            : 0.0f;
}

void set2dProjection(gfx::ViewId id, std::int32_t width, std::int32_t height) {
    const gfx::Caps* caps = gfx::getCaps();
    const float nearPlane = nearPlaneOf2dViews();
    float projection[16];
    orthoProjection(projection, static_cast<float>(width), static_cast<float>(height), nearPlane,
                    1.0f, caps->homogeneousDepth);
    gfx::setViewTransform(id, nullptr, projection);
}

}  // namespace

float overlayClipDepth(float z) {
    float projection[16];
    // A 1 x 1 area will do, since elements 10 and 14 depend only on the planes and the depth
    // range. With near -1 and no homogeneous depth both are 0.5, so z = 0 lands at 0.5.
    orthoProjection(projection, 1.0f, 1.0f, nearPlaneOf2dViews(), 1.0f, gfx::getCaps()->homogeneousDepth);
    return projection[10] * z + projection[14];
}

void orthoProjection(float* m, float width, float height, float nearPlane, float farPlane,
                     bool homogeneousDepth) {
    // left 0, right width, bottom height, top 0.
    const float left = 0.0f, right = width, bottom = height, top = 0.0f;
    std::memset(m, 0, sizeof(float) * 16);
    m[0] = 2.0f / (right - left);
    // The negative scale turns y over: for height 100 it is -0.02, and with the offset 1 from
    // element 13, y = 0 maps to 1 and y = 100 to -1.
    m[5] = 2.0f / (top - bottom);
    m[10] = (homogeneousDepth ? 2.0f : 1.0f) / (farPlane - nearPlane);
    m[12] = (left + right) / (left - right);
    m[13] = (top + bottom) / (bottom - top);
    m[14] = homogeneousDepth ? (nearPlane + farPlane) / (nearPlane - farPlane)
                             : nearPlane / (nearPlane - farPlane);
    m[15] = 1.0f;
}

bool checkScreenSize(std::int32_t width, std::int32_t height) {
    auto& s = state();
    bool resetAllowed = false;
    // A requested capture has its frame laid out at its own size, whatever the arguments say; the
    // screen's setDimensions is not called again until the state is back to Idle.
    if (s.state == CaptureState::Requested && s.capture) {
        width = s.capture->display().width;
        height = s.capture->display().height;
    } else if (s.state == CaptureState::Idle) {
        resetAllowed = s.display.setDimensions(width, height);
    }

    const bool changed = width != s.lastWidth || height != s.lastHeight;
    if (changed) {
        s.lastWidth = width;
        s.lastHeight = height;
        // Going to a capture's size and back rebuilds the terrain target and the views but does
        // not reset the back buffer, as only the Idle branch can allow that.
        if (resetAllowed)
            gfx::reset(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                       gfx::RESET_NONE, gfx::TextureFormat::Count);
        setupScreenViews(width, height);
    }

    // Comes after the set-up above, so the views already have the capture's size when they are
    // pointed at its target.
    if (s.state == CaptureState::Requested) {
        if (!s.capture) {
            s.state = CaptureState::Idle;
        } else {
            s.state = CaptureState::Capturing;
            auto target = s.capture->frameBuffer();
            setCaptureViews(target ? target->handle() : gfx::FrameBufferHandle{});
        }
    } else if (s.state == CaptureState::ReadBackRequested) {
        // The frame that filled the capture's target is over, so views 11-23 return to the back
        // buffer; setupScreenViews would not do that, as it binds only views 0-8.
        setCaptureViews(gfx::FrameBufferHandle{});
        s.state = CaptureState::Idle;
    }
    return changed;
}

void setupScreenViews(std::int32_t width, std::int32_t height) {
    auto& s = state();
    const gfx::Caps* caps = gfx::getCaps();
    const int attachments = caps->limits.maxFBAttachments >= 2 ? 2 : 1;
    s.frameBuffer = makeOffscreenTarget(width, height, attachments, "terrain");
    const gfx::FrameBufferHandle terrain =
        s.frameBuffer ? s.frameBuffer->handle() : gfx::FrameBufferHandle{};

    for (gfx::ViewId id = screenview::kTerrainFirst; id <= screenview::kTerrainLast; ++id) {
        gfx::setViewFrameBuffer(id, terrain);
        setRect(id, width, height);
    }
    for (gfx::ViewId id = screenview::kCamera; id <= screenview::kOverlayLast; ++id)
        setRect(id, width, height);

    gfx::setViewClear(0, gfx::CLEAR_COLOR | gfx::CLEAR_DEPTH, 0xffffffff, 1.0f, 0);
    // Views 1-8 draw into the same target as view 0, so a clear here would wipe what the earlier
    // views left.
    for (gfx::ViewId id = 1; id <= 8; ++id)
        gfx::setViewClear(id, gfx::CLEAR_NONE);
    gfx::setViewClear(10, gfx::CLEAR_COLOR | gfx::CLEAR_DEPTH, 0x00000000, 1.0f, 0);
    gfx::setViewClear(11, gfx::CLEAR_COLOR | gfx::CLEAR_DEPTH, s.clearColour, 1.0f, 0);
    gfx::setViewClear(12, gfx::CLEAR_NONE);
    gfx::setViewClear(13, gfx::CLEAR_NONE);
    // Clearing depth alone keeps the colours drawn so far and lets this view's content cover them
    // whatever their depth was.
    gfx::setViewClear(14, gfx::CLEAR_DEPTH, 0, 1.0f, 0);
    for (gfx::ViewId id = 15; id <= 17; ++id)
        gfx::setViewClear(id, gfx::CLEAR_NONE);
    gfx::setViewClear(18, gfx::CLEAR_DEPTH | gfx::CLEAR_STENCIL, 0, 1.0f, 0);
    gfx::setViewClear(19, gfx::CLEAR_NONE);
    gfx::setViewClear(20, gfx::CLEAR_DEPTH, 0, 1.0f, 0);
    gfx::setViewClear(21, gfx::CLEAR_DEPTH, 0, 1.0f, 0);
    gfx::setViewClear(22, gfx::CLEAR_DEPTH, 0, 1.0f, 0);
    gfx::setViewClear(23, gfx::CLEAR_NONE);
    gfx::setViewMode(21, gfx::ViewMode::Sequential);
    gfx::setViewMode(22, gfx::ViewMode::Sequential);

    for (gfx::ViewId id : {14, 15, 16, 17, 19, 20, 21, 22})
        set2dProjection(id, width, height);
}

void setCaptureViews(gfx::FrameBufferHandle handle) {
    for (gfx::ViewId id = screenview::kComposite; id <= screenview::kOverlayLast; ++id)
        gfx::setViewFrameBuffer(id, handle);
}

void applyClearColour(std::uint32_t rgba) {
    state().clearColour = rgba;
    gfx::setViewClear(screenview::kComposite, gfx::CLEAR_COLOR | gfx::CLEAR_DEPTH, rgba, 1.0f, 0);
}

void setClearBlack(bool black) {
    applyClearColour(black ? 0x000000ff : 0xffffffff);
}

std::shared_ptr<Capture> startCapture(CaptureCallback* callback, const std::string& name,
                                      const Display& display, std::shared_ptr<void> userData) {
    auto& s = state();
    // A capture replaced midway needs no clean-up of its views: the Requested state makes the next
    // checkScreenSize bind them to the new target.
    s.capture = std::make_shared<Capture>(callback, name, display, std::move(userData));
    s.deliveryArmed = false;
    s.state = CaptureState::Requested;
    return s.capture;
}

void stepCapture(std::uint32_t frameNumber) {
    auto& s = state();
    if (!s.capture)
        return;
    if (s.state == CaptureState::Capturing) {
        s.capture->requestReadBack();
        s.state = CaptureState::ReadBackRequested;
    }
    if (s.deliveryArmed) {
        // The callback may start the next capture; keep this one alive until
        // it returns and drop it only if it is still the current one.
        auto capture = s.capture;
        // Cleared before notify, so nothing after the callback overwrites what a startCapture made
        // inside it has set.
        s.deliveryArmed = false;
        capture->notify();
        if (s.capture == capture)
            s.capture.reset();
        return;
    }
    if (s.capture->poll(frameNumber)) {
        s.deliveryArmed = true;
        // The views return to the screen at the next size check.
        if (s.state == CaptureState::ReadBackRequested)
            return;
        s.state = CaptureState::Idle;
    }
}

void resetScreen() {
    auto& s = state();
    s.display.invalidate();
    // A zero last size makes the next checkScreenSize with a real size count as a change, and so
    // rebuild the terrain target released here.
    s.lastWidth = 0;
    s.lastHeight = 0;
    s.frameBuffer.reset();
    s.capture.reset();
    s.state = CaptureState::Idle;
    s.deliveryArmed = false;
}

void setScreenDensity(float density) {
    state().display.setDensity(density);
}
void invalidateDisplay() {
    state().display.invalidate();
}
void setSafeAreaInsets(float top, float bottom, float left, float right) {
    state().display.setInsets(top, bottom, left, right);
}

Display& screenDisplay() {
    return state().display;
}

const Display& currentDisplay() {
    auto& s = state();
    // A capture that is merely requested still gives the screen's display; the switch comes in
    // checkScreenSize, and stepCapture ends it by leaving the Capturing state.
    if (s.capture && s.state == CaptureState::Capturing)
        return s.capture->display();
    return s.display;
}

std::shared_ptr<OffscreenTarget> screenFrameBuffer() {
    return state().frameBuffer;
}
std::shared_ptr<Capture> currentCapture() {
    return state().capture;
}
CaptureState captureState() {
    return state().state;
}
std::uint32_t viewClearColour() {
    return state().clearColour;
}
