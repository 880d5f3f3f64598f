#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "devices/Nv12Image.h"

/// Where camera frames come from: a V4L2 webcam or a file "camera" (a still
/// image, a folder of images, or a raw NV12 stream). A source is opened,
/// read frame by frame on the capture thread, and closed.
class FrameSource {
public:
    virtual ~FrameSource() = default;
    /// False with `error` set when the source cannot deliver frames.
    virtual bool open(std::string& error) = 0;
    /// The next frame; empty when none could be read (the error in words).
    virtual std::shared_ptr<const Nv12Image> next(std::string& error) = 0;
    virtual void close() {}
    /// The time between frames the capture thread keeps (zero when `next`
    /// itself waits for the device).
    virtual std::chrono::milliseconds frameInterval() const { return std::chrono::milliseconds(33); }
    /// Whether this is a device (V4L2) rather than a file.
    virtual bool isDevice() const { return false; }
};

/// The source a setting names:
///   "v4l2:/dev/video0"            a webcam (NV12, or YUYV converted)
///   "image:PATH"                  one still image shown as every frame
///   "folder:PATH"                 the images of a folder in name order, looped
///   "nv12:WIDTHxHEIGHT:PATH"      a raw NV12 stream, frame after frame, looped
/// A bare path is an image, or a folder when it names one. Null for an empty
/// or malformed setting.
std::unique_ptr<FrameSource> makeFrameSource(const std::string& setting);

/// A decoded still image (JPEG or PNG) as NV12, its size cut to even numbers.
std::shared_ptr<const Nv12Image> loadImageAsNv12(const std::string& path, std::string& error);
