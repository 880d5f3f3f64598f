/*
 * Runs a capture session and turns its newest frame into a luma and a chroma texture for the
 * engine. Session reports come from other threads and are posted to the UI thread, where they
 * update the snapshot flag and reach the delegate. The frame path is pulled instead: each
 * textures() call asks the session for its newest frame, uploads it if its number is new, and puts
 * the pair in the ring. The pool owns the pairs and reuses one once the ring and lastTextures_
 * have let go of it.
 */
#include "devices/DesktopCamera.h"

#include <spdlog/spdlog.h>

DesktopCamera::DesktopCamera(CaptureSession::Options options,
                             std::function<void(std::function<void()>)> post)
    : post_(std::move(post)) {
    spdlog::info("app: camera: init desktop camera ({})", options.source);
    // Only a weak copy goes into the tasks, so a queued report does not prolong the flag's life
    // and its lock fails once the destructor has dropped alive_.
    std::weak_ptr<bool> alive = alive_;
    // Reports arrive on the capture and photo threads; they go on on the UI
    // thread, and only while this camera still exists.
    auto onUi = [this, alive](std::function<void()> task) {
        post_([alive, task = std::move(task)] {
            if (alive.lock())
                task();
        });
    };
    CaptureSession::Listener listener;
    listener.stateChanged = [this, onUi](CaptureState state, std::optional<CaptureError> error,
                                         const std::string& detail) {
        // The values are captured by copy, because the task runs after the session's call has
        // returned.
        onUi([this, state, error, detail] { didUpdateState(state, error, detail); });
    };
    listener.photoTaken = [this, onUi](const std::string& path, double width, double height) {
        onUi([this, path, width, height] {
            snapshotInProgress_ = false;
            if (delegate)
                delegate->snapshotTaken(path, static_cast<float>(width), static_cast<float>(height));
        });
    };
    listener.photoFailed = [this, onUi](const std::string& message) {
        onUi([this, message] {
            // A failed photo ends the snapshot, so the next one is not refused.
            snapshotInProgress_ = false;
            if (delegate)
                delegate->snapshotFailed(message);
        });
    };
    session_ = std::make_unique<CaptureSession>(std::move(options), std::move(listener));
}

DesktopCamera::~DesktopCamera() {
    *alive_ = false;
    // The posted tasks test only whether the pointer can still be locked, so it is this reset that
    // turns them into no-ops.
    alive_.reset();
    session_.reset();
}

void DesktopCamera::start() {
    // A snapshot left pending by an earlier run would otherwise block captureSnapshot() after the
    // restart.
    snapshotInProgress_ = false;
    if (session_ && session_->state() != CaptureState::streaming)
        session_->start();
}

void DesktopCamera::stop() {
    if (session_)
        session_->stop();
    // Drops the references of the ring and of the last frame, so the pairs in the pool count as
    // free again; the pool itself stays for the next start.
    videoBufferQueue_.clear();
    lastTextures_.reset();
    lastFrameNumber_ = 0;
}

void DesktopCamera::release() {
    // The session is not built again: after this start() does nothing, textures() returns an empty
    // list and snapshots fail.
    session_.reset();
    videoBufferQueue_.clear();
    lastTextures_.reset();
    lastFrameNumber_ = 0;
    pool_.clear();
}

void DesktopCamera::didUpdateState(CaptureState state, std::optional<CaptureError> error,
                                   const std::string& detail) {
    if (!error) {
        spdlog::info("app: Session changed state to '{}'", captureStateName(state));
        return;
    }
    // The counter goes from 0 to 9 here, which lets ten error reports through; changes without an
    // error are logged without a limit.
    if (logcount_.load() <= 9) {
        ++logcount_;
        spdlog::info("app: Session changed state to '{}', (error: {}{}{})", captureStateName(state),
                     captureErrorMessage(*error), detail.empty() ? "" : ": ", detail);
    }
}

void DesktopCamera::captureSnapshot(const SnapshotLabel& label) {
    if (snapshotInProgress_) {
        spdlog::info("app: another snapshot is currently in progress");
        return;
    }
    snapshotInProgress_ = true;
    // A refused photo is answered at once through the delegate, and the flag is cleared so that
    // the next request is accepted.
    if (!session_ || !session_->takePhoto(label)) {
        snapshotInProgress_ = false;
        if (delegate)
            delegate->snapshotFailed("The camera has no picture to take yet.");
    }
}

std::shared_ptr<PlaneTextures> DesktopCamera::freeTextures(int width, int height) {
    // A pair is free when only the pool holds it: neither the ring nor the
    // frame in use refers to it.
    for (const auto& textures : pool_)
        if (textures.use_count() == 1 && textures->width() == width && textures->height() == height)
            return textures;
    // Free pairs of another size are dropped when a new pair is needed, so a change of frame size
    // does not pile up old textures. Pairs still in the ring stay until a later call finds them
    // free.
    std::erase_if(pool_, [&](const auto& textures) {
        return textures.use_count() == 1 &&
               (textures->width() != width || textures->height() != height);
    });
    pool_.push_back(std::make_shared<PlaneTextures>(width, height));
    return pool_.back();
}

std::vector<BridgeTexture> DesktopCamera::textures() {
    if (!session_)
        return {};
    const CapturedFrame frame = session_->newestFrame();
    if (frame.image && frame.number != lastFrameNumber_) {
        auto textures = freeTextures(frame.image->width, frame.image->height);
        // If the upload fails, the number is not recorded: the previous picture is returned and
        // the next call tries again.
        if (textures->upload(*frame.image)) {
            lastTextures_ = std::move(textures);
            lastFrameNumber_ = frame.number;
        }
    }
    if (!lastTextures_)
        return {};
    // This happens on every call, even without a new frame, so one pair can fill several slots of
    // the ring.
    videoBufferQueue_.enqueue(lastTextures_);
    const auto width = static_cast<std::uint32_t>(lastTextures_->width());
    const auto height = static_cast<std::uint32_t>(lastTextures_->height());
    return {BridgeTexture{lastTextures_->luma(), width, height},
            BridgeTexture{lastTextures_->chroma(), width / 2, height / 2}};
}
