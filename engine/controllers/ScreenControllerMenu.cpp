// The screen controller's handlers of the quick menu, the value slider with
// its date/time button, the mark filter, and the settings they change.
#include <spdlog/spdlog.h>

#include "astro/AstroManager.h"
#include "controllers/ScreenController.h"
#include "controllers/ScreenDialogs.h"
#include "core/EngineSettings.h"
#include "core/Localization.h"
#include "core/MainApp.h"
#include "poi/POIManager.h"
#include "poi/POIManagerApp.h"
#include "poi/POIMark.h"
#include "render/PanoramaRenderer.h"
#include "ui/menu/UiMarkFilter.h"
#include "ui/menu/UiSettingsMenu.h"
#include "ui/menu/UiSliderMCTime.h"
#include "ui/views/BaseView.h"
#include "ui/widgets/DateTimePicker.h"
#include "ui/widgets/UiButton.h"
#include "ui/widgets/UiSlider.h"
#include "ui/widgets/UiSliderModels.h"

namespace {

constexpr float kShowSeconds = 0.25f;
constexpr float kHideSeconds = 0.4f;
constexpr float kHintSeconds = 2.5f;
/// Below this the visibility range counts as changed (its default is 312474.5625 m).
constexpr float kVisibilityRangeChanged = 312473.5625f;

// Models of these kinds get the date/time button in onMenuItem, and their hints come from
// onAstroDateChanged instead of onSliderValueChanged.
bool isAstroKind(int kind) { return kind == 2 || kind == 3; }

bool hasAstroModel(const UiSlider& slider) {
    return slider.currentModel() && isAstroKind(slider.currentModel()->kind());
}

// A missing widget is skipped here and in fadeOut, so the handlers can pass members of
// menuWidgets_ unchecked.
void fadeIn(const std::shared_ptr<UiView>& view) {
    if (view)
        view->show(kShowSeconds);
}

void fadeOut(const std::shared_ptr<UiView>& view) {
    if (view)
        view->hide(kHideSeconds);
}

/// Visible, or on its way in: a widget just told to show still has alpha 0.
bool showsOrAppears(const UiView& view) {
    // A running fade counts only if it ends above alpha 0, so a fade towards 0 does not by itself
    // make the view count as appearing.
    return view.isVisible() || (view.fade.isActive() && view.fade.to() > 0.0f);
}

/// The localized "filter by" text with the localized names of the mask's groups.
std::string filterByText(int mask) {
    std::string text = localizedString("mark_filterby");
    // Only the first "{0}" is replaced, and a translation without it is used unchanged. The length
    // 3 below is that of the placeholder itself.
    const auto at = text.find("{0}");
    if (at != std::string::npos)
        text.replace(at, 3, POIMark::groupsText(mask));
    return text;
}

}  // namespace

// ---- wiring ------------------------------------------------------------------------------------

void ScreenController::attachMenuWidgets(ScreenMenuWidgets widgets) {
    // Widgets already held keep their single set of handlers.
    ScreenMenuWidgets w = widgets;
    // From here on w keeps only the widgets that are new to the controller, because the handlers
    // further down are added to whatever w still holds. Attaching the same slider again with a new
    // mark filter thus wires the filter alone and does not make the slider report each change
    // twice.
    if (w.settingsMenu == menuWidgets_.settingsMenu)
        w.settingsMenu.reset();
    if (w.slider == menuWidgets_.slider)
        w.slider.reset();
    if (w.dateTimeButton == menuWidgets_.dateTimeButton)
        w.dateTimeButton.reset();
    if (w.markFilter == menuWidgets_.markFilter)
        w.markFilter.reset();
    // Stored only after the comparisons above, which need the previous set. An unchanged widget
    // stays held here even though its pointer in w was reset.
    menuWidgets_ = std::move(widgets);
    // The handlers capture a plain this, and the shared widgets can outlive the controller. Each
    // handler therefore tests this token first and does nothing once it has expired.
    const std::weak_ptr<int> alive = lifetime_;
    if (w.settingsMenu) {
        w.settingsMenu->toggleListeners += [this, alive](bool open) {
            if (!alive.expired())
                onSettingsMenuToggled(open);
        };
        w.settingsMenu->selectionListeners +=
            [this, alive](const std::shared_ptr<UiSettingsMenu::MenuItem>& item) {
                if (!alive.expired() && item)
                    onMenuItem(item->name);
            };
    }
    if (w.slider) {
        w.slider->valueChanged += [this, alive](double value) {
            if (!alive.expired())
                onSliderValueChanged(value);
        };
        w.slider->resetDone += [this, alive](bool) {
            if (!alive.expired())
                onSliderReset();
        };
    }
    if (w.dateTimeButton)
        w.dateTimeButton->clickListeners += [this, alive](const UiView::TouchEvent&) {
            if (!alive.expired())
                onDateTimeButton();
        };
    if (w.markFilter)
        w.markFilter->filterListeners += [this, alive](int mask) {
            if (!alive.expired())
                setMarkFilter(mask);
        };
}

// Handles the settings where they change and not where they are edited, so the controller reacts
// in the same way whichever code sets them. Without an astro manager there is no date observer,
// and onMenuItem then offers no time or date slider either.
void ScreenController::connectMenuObservers() {
    const std::weak_ptr<int> alive = lifetime_;
    EngineSettings::visibilityRange.observe([this, alive](const float& metres) {
        if (!alive.expired())
            onVisibilityRangeChanged(metres);
    });
    EngineSettings::minimalElevation.observe([this, alive](const int& metres) {
        if (!alive.expired())
            onMinimalElevationChanged(metres);
    });
    EngineSettings::markGroupFilter.observe([this, alive](const int& mask) {
        if (!alive.expired())
            onMarkFilterChanged(mask);
    });
    if (auto* astro = components_->astro) {
        astro->dateListeners += [this, alive](const AstroManager::CAADateEvent& event) {
            if (!alive.expired())
                onAstroDateChanged(event.date.julianDay());
        };
    }
}

// ---- menu --------------------------------------------------------------------------------------

void ScreenController::onMenuItem(const std::string& id) {
    // Picks a slider model by id and shows the slider with it, or opens the mark filter for
    // "marks". The two exclude each other: each branch fades out the other's widgets. An id that
    // gives neither a model nor the filter hides them all.
    const auto& w = menuWidgets_;
    auto* astro = components_->astro;
    std::shared_ptr<UiSliderMC> model;
    // Time and date need the astro manager. Without it the model stays null and the id ends in the
    // warning branch at the bottom.
    if (id == "time" && astro)
        model = std::make_shared<UiSliderMCTime>(*astro);
    else if (id == "date" && astro)
        model = std::make_shared<UiSliderMCDate>(*astro);
    else if (id == "visibilityrange")
        model = std::make_shared<UiSliderMCVisibilityRange>();
    else if (id == "minimalelevation")
        model = std::make_shared<UiSliderMCMinimalElevation>();

    if (model) {
        // The model goes in before the hint below reads the slider's title and value, so that the
        // hint is taken from the new model and not from the previous one.
        if (w.slider)
            w.slider->setModel(model);
        if (w.view)
            w.view->setState(0);
        fadeOut(w.markFilter);
        if (w.dateTimeButton) {
            // Without a view there is no layout to ask, which counts as no room, and the button
            // stays hidden even for an astro model.
            const bool room = w.view && w.view->currentLayout().dateTimeRoom() > 0.0f;
            if (isAstroKind(model->kind()) && room)
                fadeIn(w.dateTimeButton);
            else
                fadeOut(w.dateTimeButton);
        }
        if (w.slider && dialogs_)
            dialogs_->showHintValues(w.slider->titleText(), w.slider->valueText(), kHintSeconds);
        fadeIn(w.slider);
        return;
    }
    if (id == "marks") {
        if (w.view)
            w.view->setState(0);
        fadeOut(w.slider);
        fadeOut(w.dateTimeButton);
        if (!w.markFilter)
            return;
        // Shown before the counts are updated, because updateMarkStats returns early for a filter
        // that is neither visible nor fading in.
        w.markFilter->show(kShowSeconds);
        // The items are made at the first opening and kept for later ones. They come before the
        // counts and the mask, which are set on the filter afterwards.
        if (!w.markFilter->hasItems())
            w.markFilter->setItems(UiMarkFilter::makeFilterItems());
        updateMarkStats();
        w.markFilter->setFilterMask(EngineSettings::markGroupFilter.get());
        // Read back from the widget, so the message names the groups the filter really holds. A
        // zero mask gets the general filter text instead of an empty list of names.
        const int mask = w.markFilter->mask;
        showMessage(mask != 0 ? filterByText(mask) : localizedString("mark_filter"), kHintSeconds);
        return;
    }
    // Besides unknown ids this also catches "time" and "date" when there is no astro manager.
    spdlog::warn("unknown menu {}", id);
    if (w.view)
        w.view->setState(0);
    fadeOut(w.slider);
    fadeOut(w.dateTimeButton);
    fadeOut(w.markFilter);
}

void ScreenController::updateMenuHighlights() {
    const auto& menu = menuWidgets_.settingsMenu;
    if (!menu)
        return;
    // Starts from nothing and adds marks from the current settings, so a setting back at its
    // default loses its highlight. The "visibility" entry is lit together with either of its two
    // settings: with a range of 200000 m and a minimal elevation of 0, "visibility" and
    // "visibilityrange" are lit.
    menu->clearHighlight();
    // The limit lies one metre below the default, so small rounding differences do not count as a
    // change: 312474 m is still unchanged, 312473 m is highlighted.
    if (EngineSettings::visibilityRange.get() < kVisibilityRangeChanged) {
        menu->highlight("visibility");
        menu->highlight("visibilityrange");
    }
    if (EngineSettings::minimalElevation.get() >= 1) {
        menu->highlight("visibility");
        menu->highlight("minimalelevation");
    }
    if (EngineSettings::markGroupFilter.get() != 0)
        menu->highlight("marks");
}

// ---- mark filter -------------------------------------------------------------------------------

void ScreenController::updateMarkStats() {
    const auto& filter = menuWidgets_.markFilter;
    auto* pois = components_->pois;
    // A hidden filter is not counted for. It misses nothing, since onMenuItem calls this again
    // right after showing it.
    if (!filter || !pois || !showsOrAppears(*filter))
        return;
    // The fraction of a metre is cut off before the marks are counted, so an offset of 12.9 is
    // counted as 12.
    const int eye = static_cast<int>(panorama().camera().elevationOffset());
    const POIMarkStats stats = pois->markStats(static_cast<float>(eye));
    spdlog::debug("controller: update mark stats: {}", stats.toString());
    for (const POIMarkGroup group : markGroupOrder)
        filter->setCount(static_cast<std::uint32_t>(group), stats.count(group));
}

void ScreenController::setMarkFilter(int mask) {
    // An equal mask is not written again, but the message below appears in both cases.
    if (mask != EngineSettings::markGroupFilter.get())
        EngineSettings::markGroupFilter.set(mask);
    // The widget's own mask decides the text when there is a filter widget; the argument is used
    // only without one.
    const int shown = menuWidgets_.markFilter ? menuWidgets_.markFilter->mask : mask;
    showMessage(shown != 0 ? filterByText(shown) : localizedString("mark_nofilter"), kHintSeconds);
}

// ---- slider ------------------------------------------------------------------------------------

void ScreenController::onSliderValueChanged(double) {
    // The argument is not used, as the hint takes the formatted text from the slider. Astro models
    // are left out because their changes are announced by onAstroDateChanged, and a hidden slider
    // gives no hint.
    const auto& slider = menuWidgets_.slider;
    if (!slider || !slider->isVisible() || !slider->currentModel() || hasAstroModel(*slider))
        return;
    if (dialogs_)
        dialogs_->showHintValues(slider->titleText(), slider->valueText(), kHintSeconds);
}

void ScreenController::onSliderReset() {
    // Unlike a value change, a reset gives its hint for astro models too. This matters when the
    // reset returns to the current time, for which onAstroDateChanged shows no hint.
    const auto& slider = menuWidgets_.slider;
    if (slider && dialogs_)
        dialogs_->showHintValues(slider->titleText(), slider->valueText(), kHintSeconds);
}

void ScreenController::onAstroDateChanged(double) {
    const auto& slider = menuWidgets_.slider;
    if (!slider || !slider->currentModel())
        return;
    // The position is read from the model again, so a visible time or date slider follows a date
    // that was changed elsewhere, and not only its own handle.
    if (slider->isVisible() && hasAstroModel(*slider))
        slider->setPosition(false, slider->currentModel()->position(), 0.0f);
    auto* astro = components_->astro;
    // While the manager uses the current time no hint is shown, so the running clock does not keep
    // bringing it up.
    if (astro && !astro->usesNow() && dialogs_)
        dialogs_->showHintValues(slider->titleText(), slider->valueText(), kHintSeconds);
}

void ScreenController::onDateTimeButton() {
    const auto& w = menuWidgets_;
    auto* astro = components_->astro;
    if (!w.slider || !hasAstroModel(*w.slider) || !w.view || !astro)
        return;
    // Bottom edge a cell above the slider's, left edge on the slider's.
    const float cell = w.view->currentLayout().cell();
    const float pickerWidth = DateTimePicker::pickerWidth().first;
    // The first coordinate is the vertical one, the second the horizontal centre. With the slider
    // centred at 400 and 300 wide, its left edge is at 250; a picker 200 wide is then centred at
    // 400 - 150 + 100 = 350 and spans 250 to 450.
    const PointF at{w.slider->position.first + cell,
                    w.slider->position.second - w.slider->frame.size().width / 2 +
                        pickerWidth / 2};
    auto picker = std::make_shared<DateTimePicker>(*astro, at, UiView::BottomCentre);
    picker->closeMode = UiDialog::OutsideTapOrState;
    w.view->presentDialog(picker, kShowSeconds);
}
