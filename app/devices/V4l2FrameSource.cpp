/*
 * Captures frames from a webcam through the Linux V4L2 streaming interface and hands each one out
 * as an NV12 image. Opening negotiates a pixel format, maps the driver's buffers into the process,
 * queues them and starts the stream. Each call for a frame then takes one filled buffer, builds an
 * image from it and gives the buffer back. Closing undoes these steps in reverse and also serves
 * as the cleanup for failures halfway through opening.
 */
#include "devices/V4l2FrameSource.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Repeats the request while a signal interrupts it, so callers see -1 only for a real failure,
// with errno still describing it.
int xioctl(int fd, unsigned long request, void* argument) {
    int result;
    do {
        result = ioctl(fd, request, argument);
    } while (result == -1 && errno == EINTR);
    return result;
}

// Reads errno, so it has to run before close() or another system call can replace the value.
std::string failure(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

bool V4l2FrameSource::open(std::string& error) {
    fd_ = ::open(device_.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        error = failure("cannot open " + device_);
        return false;
    }
    v4l2_capability capability{};
    if (xioctl(fd_, VIDIOC_QUERYCAP, &capability) < 0 ||
        !(capability.capabilities & V4L2_CAP_VIDEO_CAPTURE) ||
        !(capability.capabilities & V4L2_CAP_STREAMING)) {
        error = device_ + " is not a streaming capture device";
        close();
        return false;
    }
    // NV12 first; YUYV is what nearly every webcam offers.
    bool set = false;
    // A driver may accept VIDIOC_S_FMT yet substitute another format or size. The returned pixel
    // format is therefore compared with the requested one, and the granted size is kept instead of
    // 1920 x 1080.
    for (const std::uint32_t pixelFormat : {V4L2_PIX_FMT_NV12, V4L2_PIX_FMT_YUYV}) {
        v4l2_format format{};
        format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        format.fmt.pix.width = 1920;
        format.fmt.pix.height = 1080;
        format.fmt.pix.pixelformat = pixelFormat;
        format.fmt.pix.field = V4L2_FIELD_NONE;
        if (xioctl(fd_, VIDIOC_S_FMT, &format) == 0 && format.fmt.pix.pixelformat == pixelFormat) {
            yuyv_ = pixelFormat == V4L2_PIX_FMT_YUYV;
            width_ = static_cast<int>(format.fmt.pix.width);
            height_ = static_cast<int>(format.fmt.pix.height);
            // A driver may leave bytesperline at zero. The rows are then taken as unpadded: 1920
            // pixels give 3840 bytes in YUYV and 1920 in the NV12 luma plane.
            stride_ = format.fmt.pix.bytesperline ? format.fmt.pix.bytesperline
                                                  : static_cast<std::size_t>(width_) * (yuyv_ ? 2 : 1);
            set = true;
            break;
        }
    }
    if (!set || width_ < 2 || height_ < 2) {
        error = device_ + " offers neither NV12 nor YUYV";
        close();
        return false;
    }
    v4l2_requestbuffers request{};
    request.count = 4;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    if (xioctl(fd_, VIDIOC_REQBUFS, &request) < 0 || request.count < 2) {
        error = failure("no capture buffers on " + device_);
        close();
        return false;
    }
    // The driver writes the granted number of buffers back into count, so the loop follows that
    // and not the four asked for.
    for (std::uint32_t i = 0; i < request.count; ++i) {
        v4l2_buffer buffer{};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        buffer.index = i;
        if (xioctl(fd_, VIDIOC_QUERYBUF, &buffer) < 0) {
            error = failure("cannot query a buffer of " + device_);
            close();
            return false;
        }
        void* start = mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_,
                           buffer.m.offset);
        if (start == MAP_FAILED) {
            error = failure("cannot map a buffer of " + device_);
            close();
            return false;
        }
        // Recorded before it is queued, so close() unmaps it even when queuing fails. Its position
        // equals the driver's index, which next() uses to look it up.
        buffers_.push_back({start, buffer.length});
        if (xioctl(fd_, VIDIOC_QBUF, &buffer) < 0) {
            error = failure("cannot queue a buffer of " + device_);
            close();
            return false;
        }
    }
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (xioctl(fd_, VIDIOC_STREAMON, &type) < 0) {
        error = failure("cannot start " + device_);
        close();
        return false;
    }
    streaming_ = true;
    return true;
}

std::shared_ptr<const Nv12Image> V4l2FrameSource::next(std::string& error) {
    if (fd_ < 0) {
        error = "the device is not open";
        return nullptr;
    }
    // The descriptor is non-blocking, so the waiting happens here, for at most 2000 ms. Zero means
    // the time ran out and a negative result is an error.
    pollfd wait{fd_, POLLIN, 0};
    const int ready = poll(&wait, 1, 2000);
    if (ready <= 0) {
        error = ready == 0 ? "no frame from " + device_ : failure("waiting for " + device_);
        return nullptr;
    }
    v4l2_buffer buffer{};
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    if (xioctl(fd_, VIDIOC_DQBUF, &buffer) < 0) {
        error = failure("cannot take a frame from " + device_);
        return nullptr;
    }
    std::shared_ptr<const Nv12Image> frame;
    const auto* data = static_cast<const std::uint8_t*>(buffers_.at(buffer.index).start);
    // YUYV is a single plane, while NV12 adds half as many chroma bytes after the luma. For 640 x
    // 480 without padding that is 1280 * 480 = 614400 bytes against 640 * 480 * 3 / 2 = 460800.
    const std::size_t needed = yuyv_ ? stride_ * height_ : stride_ * height_ * 3 / 2;
    // When the driver reports zero bytes used, the mapped length decides instead.
    if (buffer.bytesused >= needed || (buffer.bytesused == 0 && buffers_[buffer.index].length >= needed)) {
        frame = std::make_shared<Nv12Image>(
            yuyv_ ? nv12FromYuyv(data, width_, height_, stride_)
                  : nv12FromPacked(data, width_, height_, stride_, data + stride_ * height_, stride_));
    } else {
        error = "a short frame from " + device_;
    }
    // Short frames go back to the queue too, otherwise the driver would run out of buffers. This
    // must follow the conversion, because the driver may overwrite a queued buffer.
    xioctl(fd_, VIDIOC_QBUF, &buffer);
    return frame;
}

// Stops the stream before unmapping the memory it writes to, and closes the descriptor last. The
// reset fields make a second call harmless, such as the destructor's after a failed open().
void V4l2FrameSource::close() {
    if (fd_ >= 0 && streaming_) {
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        xioctl(fd_, VIDIOC_STREAMOFF, &type);
    }
    streaming_ = false;
    for (const Buffer& buffer : buffers_)
        munmap(buffer.start, buffer.length);
    buffers_.clear();
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}
