/*
 * Copies an offscreen picture into memory across several frames. A Capture takes its frame buffer
 * from the installed factory when constructed, and requestReadBack() starts the copy. poll() is
 * then asked with the current frame number until it returns true, after which notify() can hand
 * over the shared data. Failures end the wait through poll() too, but leave the data without its
 * complete mark.
 */
#include "core/Capture.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <utility>

namespace {
OffscreenTargetFactory& targetFactory() {
    static OffscreenTargetFactory factory;
    return factory;
}
}  // namespace

void setOffscreenTargetFactory(OffscreenTargetFactory factory) {
    targetFactory() = std::move(factory);
}

std::shared_ptr<OffscreenTarget> makeOffscreenTarget(std::int32_t width, std::int32_t height,
                                                     int colorAttachments,
                                                     const std::string& name) {
    const auto& factory = targetFactory();
    // Without an installed factory the caller gets an empty pointer and has to test for it.
    if (!factory)
        return {};
    return factory(width, height, colorAttachments, name);
}

Capture::Capture(CaptureCallback* callback, std::string name, const Display& display,
                 std::shared_ptr<void> payload)
    : payload_(std::move(payload)), callback_(callback), name_(std::move(name)), display_(display) {
    frameBuffer_ = makeOffscreenTarget(display_.width, display_.height, 1, "capture " + name_);
}

Capture::~Capture() {
    releaseFrameBuffer();
}

void Capture::releaseFrameBuffer() {
    if (frameBuffer_) {
        frameBuffer_->release();
        frameBuffer_.reset();
    }
}

void Capture::requestReadBack() {
    // Set before any check can fail, so that poll() reports an early failure instead of waiting
    // forever.
    requested_ = true;
    data_ = std::make_shared<CaptureData>();
    data_->name = name_;
    data_->width = display_.width;
    data_->height = display_.height;
    data_->payload = payload_;
    // Four bytes per pixel, with negative sizes counted as zero before the unsigned cast: 1170 x
    // 2532 needs 11849760 bytes.
    const auto bytes = static_cast<std::size_t>(display_.width > 0 ? display_.width : 0) *
                       static_cast<std::size_t>(display_.height > 0 ? display_.height : 0) * 4;
    data_->pixels = std::make_shared<std::vector<std::uint8_t>>(bytes, 0);

    const gfx::Caps* caps = gfx::isInitialized() ? gfx::getCaps() : nullptr;
    const bool blit = caps && (caps->supported & gfx::CAPS_TEXTURE_BLIT) != 0;
    if (!blit) {
        spdlog::error("Capture failed. Blit is not supported.");
        failed_ = true;
        return;
    }
    if (!frameBuffer_ || !gfx::isValid(frameBuffer_->handle())) {
        spdlog::error("capture: no frame buffer for capture {}", name_);
        failed_ = true;
        return;
    }
    // The result is the frame number poll() waits for, with 0 meaning failure. The pixel vector
    // must not be resized before that frame, as the target was given its raw address.
    awaitedFrame_ = frameBuffer_->readBack(data_->pixels->data());
    if (awaitedFrame_ == 0)
        failed_ = true;  // the target logged why
}

bool Capture::poll(std::uint32_t frameNumber) {
    if (!requested_ || !data_)
        return false;
    // A frame submitted without a capture step in between (two flush frames)
    // must not make the awaited number slip by unseen.
    const bool done = failed_ || frameNumber >= awaitedFrame_;
    if (!done)
        return false;
    if (!failed_)
        data_->complete = true;
    // The buffer is not made again, so a further requestReadBack() on this object ends as a
    // failure.
    releaseFrameBuffer();
    return true;
}

void putRowsTopFirst(CaptureData& data) {
    const gfx::Caps* caps = gfx::isInitialized() ? gfx::getCaps() : nullptr;
    // Only backends with a bottom-left origin need the flip. It leaves no trace in the data, so a
    // second call would turn the picture upside down again.
    if (!caps || !caps->originBottomLeft || !data.pixels || data.width <= 0 || data.height <= 1)
        return;
    const auto rowBytes = static_cast<std::size_t>(data.width) * 4;
    std::vector<std::uint8_t>& pixels = *data.pixels;
    if (pixels.size() < rowBytes * static_cast<std::size_t>(data.height))
        return;
    // With five rows, 0 swaps with 4 and 1 with 3, while row 2 stays in place.
    for (std::int32_t top = 0, bottom = data.height - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(pixels.begin() + static_cast<std::ptrdiff_t>(rowBytes * top),
                         pixels.begin() + static_cast<std::ptrdiff_t>(rowBytes * (top + 1)),
                         pixels.begin() + static_cast<std::ptrdiff_t>(rowBytes * bottom));
}

void Capture::notify() {
    // Completeness is not tested here, so the receiver has to look at the complete mark itself.
    if (callback_ && data_)
        callback_->onCaptured(data_);
}
