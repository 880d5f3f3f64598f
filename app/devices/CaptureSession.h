#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "devices/FrameSource.h"
#include "devices/SnapshotFiles.h"

enum class CaptureState { ready = 0, streaming = 1, stopped = 2, waiting = 3, error = 4 };
const char* captureStateName(CaptureState state);

/// The capture errors with the codes and messages the log uses; codes 0 to 5
/// put the session into `error`, 6 to 10 drop one frame.
enum class CaptureError {
    noHardwareAccess = 0,
    failedToAddCaptureInputDevice = 1,
    failedToAddCaptureOutput = 2,
    requestedHardwareNotFound = 3,
    inputDeviceNotAvailable = 4,
    captureSessionRuntimeError = 5,
    failedToCreateTextureCache = 6,
    missingSampleBuffer = 7,
    failedToGetImageBuffer = 8,
    failedToCreateTextureFromImage = 9,
    failedToRetrieveTimestamp = 10,
};
const char* captureErrorMessage(CaptureError error);
bool isStreamingError(CaptureError error);

/// A frame as the capture thread hands it over: its picture and a number
/// that grows with every frame.
struct CapturedFrame {
    std::shared_ptr<const Nv12Image> image;
    std::uint64_t number = 0;
};

/// One capture session over a frame source: configures it once, runs a
/// capture thread that keeps the newest frame, keeps the field of view and
/// the largest zoom, and takes photos (the newest frame, written with its
/// label on a background thread). Listener calls come from the capture
/// thread (frames, states) or the photo thread (photos); the owner hands
/// them to the UI thread.
class CaptureSession {
public:
    struct Listener {
        std::function<void(CaptureState, std::optional<CaptureError>, const std::string& detail)> stateChanged;
        std::function<void(const std::string& path, double width, double height)> photoTaken;
        std::function<void(const std::string& message)> photoFailed;
    };
    struct Options {
        std::string source;             ///< the frame source setting (makeFrameSource)
        float fieldOfViewDegrees = 60;  ///< horizontal, from the settings
        float maxZoom = 4;
        /// Where photos go: the next free photo file (reserved on the thread
        /// that asks for the photo) and the thumbnail.
        std::function<std::string()> nextPhotoFile;
        std::function<std::string()> thumbnailFile;
    };

    CaptureSession(Options options, Listener listener);
    ~CaptureSession();
    CaptureSession(const CaptureSession&) = delete;
    CaptureSession& operator=(const CaptureSession&) = delete;

    /// Configures (once) and starts the capture thread; a configuration
    /// error is reported and the next start tries again.
    void start();
    void stop();
    /// The newest frame (UI thread); empty before the first.
    CapturedFrame newestFrame() const;
    /// Starts writing the newest frame as a labelled photo; false (nothing
    /// started) without a frame.
    bool takePhoto(const SnapshotLabel& label);
    /// Waits until no photo is being written (tests, shutdown).
    void waitForPhotos();

    CaptureState state() const { return state_.load(); }
    float fieldOfView() const { return fieldOfView_.load(); }
    float maxZoom() const { return maxZoom_.load(); }
    void setZoom(float factor) { zoom_.store(factor); }
    float zoom() const { return zoom_.load(); }

private:
    void run();
    void report(CaptureState state, std::optional<CaptureError> error, const std::string& detail);

    Options options_;
    Listener listener_;
    std::unique_ptr<FrameSource> source_;
    std::atomic<CaptureState> state_{CaptureState::waiting};
    std::atomic<float> fieldOfView_{1.0f};
    std::atomic<float> maxZoom_{1.0f};
    std::atomic<float> zoom_{1.0f};
    bool initialized_ = false;
    std::thread thread_;
    std::atomic<bool> running_{false};
    mutable std::mutex frameMutex_;
    CapturedFrame frame_;
    std::mutex photoMutex_;
    std::condition_variable photoDone_;
    int photosPending_ = 0;
};
