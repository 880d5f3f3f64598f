#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "controllers/AppComponents.h"
#include "core/EngineComponents.h"
#include "core/FrameTimers.h"
#include "data/DownloadJob.h"

class LocationDownloadDialog;
class MainApp;
class StartupDialog;
class UiDialog;
class ViewPoint;

/// The guided first start: an introduction, then the wait for a usable GPS
/// position, then the question whether to download the install data (the
/// 3 x 3 offline areas around the position), the download, and finally the
/// viewpoint at that position. The shell starts it ("displayStartupPopup").
///
/// The introduction and the location dialog are widgets presented on the
/// active screen's tree, and so are the questions (alerts); without a screen
/// they are built but shown nowhere. Time comes from `update`. Engine thread
/// only.
class FirstStartupController : public FirstStartupControllerInterface,
                               public DownloadJob::Callback {
public:
    explicit FirstStartupController(MainApp& main,
                                    std::shared_ptr<const AppComponents> components = {});
    ~FirstStartupController() override;

    /// `positionAtOnce`: the position source answers at once (a fixed
    /// position), so the location step asks for it without the wait in which
    /// a receiver is given time to start.
    void start(bool positionAtOnce = false);
    /// "next" on the introduction.
    void goOn();
    /// "cancel" on either dialog: asks for confirmation.
    void askCancel(bool fromLocationDialog);
    /// Hides both dialogs and drops them; the flow is no longer active.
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
    void onDownloadQuestionSizeUnknown(const std::string& reason) override;
    void onDownloadProgress(std::uint64_t bytesDone, std::uint64_t bytesTotal,
                            float fraction) override;
    void onDownloadFinished(int jobType, int count, std::shared_ptr<ViewPoint> viewpoint) override;
    void onDownloadMessage(const std::string& text, bool isError) override;
    /// Closes the flow's dialogs (the progress with them) and says why;
    /// "Retry" starts the download again, its progress then on the screen.
    void onDownloadFailed(const std::string& text, bool canRetry) override;

    /// The dialogs of the flow; empty before they are needed and after close.
    const std::shared_ptr<StartupDialog>& startupDialog() const noexcept { return startup_; }
    const std::shared_ptr<LocationDownloadDialog>& locationDialog() const noexcept {
        return location_;
    }
    float waitingSeconds() const noexcept { return waitingSeconds_; }
    std::shared_ptr<ViewPoint> position() const { return position_; }

private:
    void checkPosition();
    void startDownload();
    /// The install question, with the size text in brackets when given.
    void askToDownload(const std::string& size);
    /// Presents a dialog on the active screen's tree; false without one.
    bool present(std::shared_ptr<UiDialog> dialog);

    MainApp& main_;
    std::shared_ptr<const AppComponents> components_;
    std::shared_ptr<StartupDialog> startup_;
    std::shared_ptr<LocationDownloadDialog> location_;
    bool locationStepShown_ = false;
    bool active_ = false;
    bool positionAtOnce_ = false;
    float waitingSeconds_ = 0.0f;
    std::shared_ptr<ViewPoint> position_;
    DelayedAction startLocationCall_;
    DelayedAction positionCheck_;
};
