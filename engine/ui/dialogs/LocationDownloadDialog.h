#pragma once

#include <memory>

#include "ui/widgets/UiAlertDialog.h"

class UiProgressBar;
class UiSprite;

/// The first-start dialog that waits for a position (a spinning GPS symbol,
/// state 1) and then shows the install data downloading (a progress bar,
/// state 2).
class LocationDownloadDialog : public UiAlertDialog {
public:
    enum State : int { Locating = 1, Downloading = 2 };

    explicit LocationDownloadDialog(Anchor anchor = Centre);

    void layout() override;
    void prepareText(LabelTexture& labels, void* pass) override;

    /// 2 swaps the GPS symbol for the progress bar (once); other values
    /// are only stored.
    void setState(int state) override;
    int state() const noexcept { return state_; }
    /// The download's fraction, 0..1; kept while the bar is still hidden.
    void setProgress(float fraction);

    std::shared_ptr<UiSprite> gpsSprite;
    std::shared_ptr<UiProgressBar> progressBar;

private:
    int state_ = 0;
};
