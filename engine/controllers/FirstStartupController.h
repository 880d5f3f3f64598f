#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/EngineComponents.h"
#include "core/FrameTimers.h"
#include "data/DownloadJob.h"

class MainApp;
class ScreenDialogs;
class ViewPoint;

/// The guided first start: an introduction, then the wait for a usable GPS
/// position, then the question whether to download the install data (the
/// 3 x 3 offline areas around the position), the download, and finally the
/// viewpoint at that position. The shell starts it ("displayStartupPopup").
///
/// The two dialogs are kept here as small display models (visible, state,
/// text, progress) that the overlay layer draws; questions go through the
/// screen's dialogs. Time comes from `update`. Engine thread only.
class FirstStartupController : public FirstStartupControllerInterface,
                               public DownloadJob::Callback {
public:
    struct DialogModel {
        bool exists = false;
        bool visible = false;
        /// Location dialog: 1 locating, 2 downloading.
        int state = 1;
        std::string text;
        float progress = 0.0f;
    };

    explicit FirstStartupController(MainApp& main);

    void start();
    /// "next" on the introduction.
    void goOn();
    /// "cancel" on either dialog: asks for confirmation.
    void askCancel(bool fromLocationDialog);
    void close();
    void setProgress(const std::string& text, float fraction);
    void onPosition(std::shared_ptr<ViewPoint> position);
    void update(double seconds) override;
    bool isActive() const noexcept { return active_; }
    bool isLocationStepShown() const noexcept { return locationStepShown_; }
    void clearLocationStepShown() noexcept { locationStepShown_ = false; }
    /// The accuracy a position needs after `waitingSeconds` in the location step.
    static float acceptedAccuracy(float waitingSeconds);

    void onDownloadQuestion(std::uint64_t bytes) override;
    void onDownloadProgress(std::uint64_t bytesDone, std::uint64_t bytesTotal,
                            float fraction) override;
    void onDownloadFinished(int jobType, int count, std::shared_ptr<ViewPoint> viewpoint) override;
    void onDownloadMessage(const std::string& text, bool isError) override;

    /// Where the questions go; without one they are only logged.
    void setDialogs(std::shared_ptr<ScreenDialogs> dialogs) { dialogs_ = std::move(dialogs); }
    const DialogModel& introDialog() const noexcept { return intro_; }
    const DialogModel& locationDialog() const noexcept { return location_; }
    float waitingSeconds() const noexcept { return waitingSeconds_; }
    std::shared_ptr<ViewPoint> position() const { return position_; }

private:
    void checkPosition();
    void startDownload();
    void positionText();

    MainApp& main_;
    DialogModel intro_;
    DialogModel location_;
    bool locationStepShown_ = false;
    bool active_ = false;
    float waitingSeconds_ = 0.0f;
    std::shared_ptr<ViewPoint> position_;
    DelayedAction startLocationCall_;
    DelayedAction positionCheck_;
    std::shared_ptr<ScreenDialogs> dialogs_;
};
