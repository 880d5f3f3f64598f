#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Display.h"
#include "core/OffscreenTarget.h"

/// The pixels of one captured frame, handed to the requester.
struct CaptureData {
    std::string name;
    /// width x height x 4 bytes in the target's colour format, rows in the
    /// order the graphics layer reads them back: bottom first where its
    /// origin is the bottom left (OpenGL). `putRowsTopFirst` turns them.
    std::shared_ptr<std::vector<std::uint8_t>> pixels;
    std::int32_t width = 0;
    std::int32_t height = 0;
    /// Whatever the requester handed to the capture, returned unchanged.
    std::shared_ptr<void> payload;
    /// False when the read-back could not be made (no blit support, no target);
    /// the pixels are then all zero. The requester still hears of its capture,
    /// so a screen switch waiting for it goes on.
    bool complete = false;
};

/// Turns a finished read-back upright, rows top first, where the graphics
/// layer gives them bottom first; elsewhere (and without a running graphics
/// layer) it is left as it is. For pictures that leave the engine as images.
void putRowsTopFirst(CaptureData& data);

/// Receives finished captures (the engine root, the snapshot controller and
/// the demo controller).
class CaptureCallback {
public:
    virtual ~CaptureCallback() = default;
    virtual void onCaptured(std::shared_ptr<CaptureData> data) = 0;
};

/// One frame rendered into an off-screen target of a given display and read
/// back to memory for a callback.
class Capture {
public:
    /// Creates the target "capture " + name of the display's size.
    Capture(CaptureCallback* callback, std::string name, const Display& display,
            std::shared_ptr<void> payload);
    virtual ~Capture();

    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    /// Creates the capture data and starts the read-back of the target. When
    /// no read-back can start (no blit support, no target) it logs the error
    /// and the capture counts as failed: `poll` reports it done at once.
    void requestReadBack();

    /// True once the read-back has arrived by the given frame number (or the
    /// read-back failed). The first such call releases the target.
    bool poll(std::uint32_t frameNumber);

    /// Hands the data to the callback, when one is set.
    void notify();

    const std::string& name() const { return name_; }
    const Display& display() const { return display_; }
    std::shared_ptr<OffscreenTarget> frameBuffer() const { return frameBuffer_; }
    std::shared_ptr<CaptureData> data() const { return data_; }
    std::uint32_t awaitedFrame() const { return awaitedFrame_; }
    bool failed() const { return failed_; }

private:
    void releaseFrameBuffer();

    std::shared_ptr<CaptureData> data_;
    std::shared_ptr<void> payload_;
    CaptureCallback* callback_;
    std::string name_;
    std::shared_ptr<OffscreenTarget> frameBuffer_;
    Display display_;
    std::uint32_t awaitedFrame_ = 0;
    bool requested_ = false;
    bool failed_ = false;
};
