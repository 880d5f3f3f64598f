/*
 * Runs a camera source on its own thread and keeps its newest picture, to be polled or saved as a
 * photo. start() opens the source once and launches run(), which replaces the stored frame under
 * frameMutex_ until running_ turns false. takePhoto() shares that picture with a detached worker
 * counted in photosPending_, so that the destructor can wait for it. States and errors reach the
 * listener through report(). start() and stop() touch unguarded members and belong on one thread.
 */
#include "devices/CaptureSession.h"

#include <spdlog/spdlog.h>

#include <numbers>

const char* captureStateName(CaptureState state) {
    switch (state) {
    case CaptureState::ready: return "ready";
    case CaptureState::streaming: return "streaming";
    case CaptureState::stopped: return "stopped";
    case CaptureState::waiting: return "waiting";
    case CaptureState::error: return "error";
    }
    return "error";
}

const char* captureErrorMessage(CaptureError error) {
    switch (error) {
    case CaptureError::noHardwareAccess:
        return "Failed to get access to the hardware for a given media type";
    case CaptureError::failedToAddCaptureInputDevice:
        return "Failed to add a capture input device to the capture session";
    case CaptureError::failedToAddCaptureOutput:
        return "Failed to add a capture output data channel to the capture session";
    case CaptureError::requestedHardwareNotFound:
        return "Specified hardware is not available on this device";
    case CaptureError::inputDeviceNotAvailable:
        return "Capture input device cannot be opened, probably because it is no longer "
               "available or because it is in use";
    case CaptureError::captureSessionRuntimeError: return "AVCaptureSession runtime error";
    case CaptureError::failedToCreateTextureCache: return "Failed to initialize texture cache";
    case CaptureError::missingSampleBuffer: return "No sample buffer to convert the image from";
    case CaptureError::failedToGetImageBuffer:
        return "Failed to retrieve an image buffer from camera's output sample buffer";
    case CaptureError::failedToCreateTextureFromImage:
        return "Failed to convert the frame to a Metal texture";
    case CaptureError::failedToRetrieveTimestamp:
        return "Failed to retrieve timestamp from the sample buffer";
    }
    return "";
}

// Relies on the numeric codes: captureSessionRuntimeError (5) counts, failedToCreateTextureCache
// (6) does not, so a new code must be numbered on the right side.
bool isStreamingError(CaptureError error) { return static_cast<int>(error) <= 5; }

CaptureSession::CaptureSession(Options options, Listener listener)
    : options_(std::move(options)), listener_(std::move(listener)) {}

CaptureSession::~CaptureSession() {
    // The capture thread ends first, then the photo workers, which use this object's members until
    // they have counted themselves down.
    stop();
    waitForPhotos();
}

void CaptureSession::report(CaptureState state, std::optional<CaptureError> error,
                            const std::string& detail) {
    // A streaming error overrides the state passed in; with another error the passed state stands,
    // so a dropped frame leaves a streaming session streaming.
    if (error && isStreamingError(*error))
        state_.store(CaptureState::error);
    else
        state_.store(state);
    if (listener_.stateChanged)
        listener_.stateChanged(state_.load(), error, detail);
}

void CaptureSession::start() {
    if (running_.load())
        return;
    if (!initialized_) {
        source_ = makeFrameSource(options_.source);
        if (!source_) {
            report(state_.load(), CaptureError::requestedHardwareNotFound,
                   "no camera source is set (\"camera.source\")");
            return;
        }
        std::string error;
        if (!source_->open(error)) {
            report(state_.load(),
                   source_->isDevice() ? CaptureError::inputDeviceNotAvailable
                                       : CaptureError::requestedHardwareNotFound,
                   error);
            // initialized_ is still false, so the next start() builds and opens a new source.
            source_.reset();
            return;
        }
        // The field of view comes from the settings: a desktop camera does
        // not tell its optics.
        if (fieldOfView_.load() == 1.0f)
            fieldOfView_.store(options_.fieldOfViewDegrees * std::numbers::pi_v<float> / 180.0f);
        // As for the field of view, 1.0 is the initial value and means not set yet. 60 degrees
        // became about 1.047 radians; a zoom setting of 0.5 is raised to 1.
        if (maxZoom_.load() == 1.0f)
            maxZoom_.store(std::max(1.0f, options_.maxZoom));
        initialized_ = true;
    }
    // Set before the thread exists, or run() could find false and return at once.
    running_.store(true);
    thread_ = std::thread([this] { run(); });
    report(CaptureState::streaming, std::nullopt, {});
}

void CaptureSession::stop() {
    // A repeated stop does nothing. Must not be called from the capture thread, for instance in
    // stateChanged, since a thread cannot join itself. The source stays open for a later start().
    if (!running_.exchange(false))
        return;
    if (thread_.joinable())
        thread_.join();
    report(CaptureState::stopped, std::nullopt, {});
}

void CaptureSession::run() {
    auto due = std::chrono::steady_clock::now();
    std::uint64_t number = 0;
    while (running_.load()) {
        std::string error;
        auto image = source_->next(error);
        if (!image) {
            // Not a streaming error, so the state stays as it was; the pause keeps a failing
            // source from spinning the loop.
            report(state_.load(), CaptureError::failedToGetImageBuffer, error);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            continue;
        }
        {
            std::lock_guard<std::mutex> guard(frameMutex_);
            frame_ = {std::move(image), ++number};
        }
        const auto interval = source_->frameInterval();
        if (interval.count() > 0) {
            due += interval;
            const auto now = std::chrono::steady_clock::now();
            // A late frame shifts the schedule instead of causing a burst to catch up. At a 40 ms
            // interval with due at 80, a frame finished at 140 moves due to 140.
            if (due < now)
                due = now;
            // Short naps, so that a stop never waits a whole frame interval.
            while (running_.load() && std::chrono::steady_clock::now() < due)
                std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(
                    due - std::chrono::steady_clock::now(), std::chrono::milliseconds(20)));
        }
    }
}

CapturedFrame CaptureSession::newestFrame() const {
    std::lock_guard<std::mutex> guard(frameMutex_);
    return frame_;
}

bool CaptureSession::takePhoto(const SnapshotLabel& label) {
    spdlog::info("app: Taking Photo");
    const CapturedFrame frame = newestFrame();
    if (!frame.image) {
        spdlog::error("app: Taking Photo failed");
        return false;
    }
    // The file is reserved here, on the caller's thread, which owns the
    // photo numbers; the picture is encoded and written on a worker.
    const std::string path = options_.nextPhotoFile ? options_.nextPhotoFile() : std::string();
    const std::string thumbnail = options_.thumbnailFile ? options_.thumbnailFile() : std::string();
    {
        // Counted before the worker starts; otherwise waitForPhotos() could see 0 and let the
        // object be destroyed under it.
        std::lock_guard<std::mutex> guard(photoMutex_);
        ++photosPending_;
    }
    std::thread([this, image = frame.image, label, path, thumbnail] {
        RgbaImage rgba;
        rgba.width = image->width;
        rgba.height = image->height;
        rgba.pixels = rgbaFromNv12(*image);
        std::string error;
        bool saved = false;
        if (path.empty())
            error = "no photo file could be made in the photos folder";
        else
            saved = ImageUtils::saveImage(rgba, snapshotMetadata(label), path, thumbnail, &error);
        if (saved && listener_.photoTaken) {
            listener_.photoTaken(path, rgba.width, rgba.height);
        } else if (!saved) {
            spdlog::error("app: Taking photo failed {}", error);
            if (listener_.photoFailed)
                listener_.photoFailed(error);
        }
        // The listener has returned by now, so waitForPhotos() covers its call too and must not be
        // called from it. Notifying under the lock keeps photoDone_ alive until notify_all() is
        // done.
        std::lock_guard<std::mutex> guard(photoMutex_);
        --photosPending_;
        photoDone_.notify_all();
    }).detach();
    // Means started, not saved: a write failure comes later through photoFailed.
    return true;
}

void CaptureSession::waitForPhotos() {
    std::unique_lock<std::mutex> lock(photoMutex_);
    photoDone_.wait(lock, [this] { return photosPending_ == 0; });
}
