#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/EngineComponents.h"

class UiAnimatedLabel;
class UiHintValuesLabel;
class UiImageAdjustmentHint;
class UiProgressPopup;
class UiView;
class UiViewController;

/// The pop-up widgets of one screen view and the controller that presents
/// its dialogs.
struct PopupWidgets {
    std::shared_ptr<UiAnimatedLabel> hint;
    std::shared_ptr<UiHintValuesLabel> hintValues;
    std::shared_ptr<UiImageAdjustmentHint> adjustment;
    std::shared_ptr<UiProgressPopup> progress;
    UiViewController* dialogs = nullptr;
};

/// The engine's one place for short messages over the panorama: a toast, a
/// two-line read-out, the camera-adjustment hint, the download progress and
/// the error alert. It owns no widgets: at every call it looks up those of
/// the screen that is active then. Without an active screen a call does
/// nothing.
class PopupController final : public PopupControllerInterface {
public:
    /// The active screen's widgets, or nothing before any screen exists.
    using Lookup = std::function<std::optional<PopupWidgets>()>;
    /// The first-start flow takes the progress while it is active.
    struct FirstStart {
        std::function<bool()> active;
        std::function<void(const std::string&, float)> setProgress;
        std::function<void()> close;
    };

    PopupController(Lookup active, Lookup live, Lookup snapshot, FirstStart firstStart = {});

    void showMessage(const std::string& text, float seconds) override;
    void showHintValues(const std::string& first, const std::string& second, float seconds);
    void showImageAdjustmentHint(const std::string& text, bool singleDirection, bool still);
    void hideImageAdjustmentHint();
    void showProgress(std::int64_t bytes, float fraction);
    void hideProgress();
    void hideAll();
    void showError(const std::string& text);

    /// "12.3 MB (45%)" with the percentage, "(12.3 MB)" without; empty for
    /// no bytes.
    static std::string progressText(std::int64_t bytes, bool withPercent, float fraction);
    /// The localized "download_data_arg" with the size text in its
    /// placeholder; a pattern that does not format gives the size text alone.
    static std::string downloadText(const std::string& pattern, const std::string& size);

    const std::shared_ptr<UiView>& lastPopup() const noexcept { return lastPopup_; }

private:
    void replaceLastPopup(const std::shared_ptr<UiView>& next);

    Lookup active_, live_, snapshot_;
    FirstStart firstStart_;
    std::shared_ptr<UiView> lastPopup_;
};
