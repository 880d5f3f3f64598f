#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "devices/FrameSource.h"

/// A V4L2 webcam: asks for NV12 at the largest of a few usual sizes, takes
/// YUYV when the device offers no NV12 (converted to NV12 per frame), and
/// reads through memory-mapped buffers. `next` waits up to two seconds for a
/// frame.
class V4l2FrameSource final : public FrameSource {
public:
    explicit V4l2FrameSource(std::string device) : device_(std::move(device)) {}
    ~V4l2FrameSource() override { close(); }
    bool open(std::string& error) override;
    std::shared_ptr<const Nv12Image> next(std::string& error) override;
    void close() override;
    std::chrono::milliseconds frameInterval() const override { return std::chrono::milliseconds(0); }
    bool isDevice() const override { return true; }

private:
    struct Buffer {
        void* start = nullptr;
        std::size_t length = 0;
    };
    std::string device_;
    int fd_ = -1;
    bool yuyv_ = false;
    bool streaming_ = false;
    int width_ = 0, height_ = 0;
    std::size_t stride_ = 0;
    std::vector<Buffer> buffers_;
};
