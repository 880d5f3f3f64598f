#pragma once

// Helpers of the widget tests: a display of known metrics, a view that
// records its hooks, a widget tree root without screen widgets.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Localization.h"
#include "core/ScreenViews.h"
#include "ui/widgets/UiViewController.h"
#include "ui/widgets/UiViewGroup.h"

namespace uitest {

/// Sets the screen metrics for one test and restores the defaults after it.
class ScreenMetrics {
public:
    ScreenMetrics(int width, int height, float density = 1.0f, float top = 0, float bottom = 0,
                  float left = 0, float right = 0) {
        screenDisplay().setDimensions(width, height);
        setScreenDensity(density);
        setSafeAreaInsets(top, bottom, left, right);
        screenDisplay().scale = 1.0f;
    }
    ~ScreenMetrics() {
        setSafeAreaInsets(0, 0, 0, 0);
        setScreenDensity(1.0f);
        screenDisplay().setDimensions(1, 1);
    }
};

/// A view that writes each hook call into a shared journal ("name:hook").
template <typename Base = UiView>
class JournalView : public Base {
public:
    JournalView(std::vector<std::string>& journal, PointF position, UiView::Anchor anchor,
                SizeF size, std::string name)
        : Base(position, anchor, size, std::move(name)), journal_(journal) {}

    void onTouchDown(PointF) override { note("down"); }
    void onLongPress() override { note("longpress"); }
    void onTouchMove(PointF) override { note("move"); }
    void onClick(PointF, double hold) override { note("click " + std::to_string(int(hold * 1000))); }
    void onTouchUpOutside(PointF, double) override { note("upoutside"); }
    void onHover(PointF) override { note("hover"); }

private:
    void note(const std::string& what) { journal_.push_back(this->name + ":" + what); }
    std::vector<std::string>& journal_;
};

/// A widget tree root with no widgets of its own and a clock the test sets.
class TestRoot : public UiViewController {
public:
    explicit TestRoot(WidgetGraphics* graphics = nullptr) : UiViewController(graphics) {
        setClock([this] { return now; });
    }
    void layout() override { ++layouts; }
    double now = 0;
    int layouts = 0;
};

/// A laid-out journal view with its top-left corner at (v, h).
inline std::shared_ptr<JournalView<>> journalBox(std::vector<std::string>& journal,
                                                 const char* name, float v, float h,
                                                 float size = 20) {
    auto view = std::make_shared<JournalView<>>(journal, PointF{v, h}, UiView::Absolute,
                                                SizeF{size, size}, name);
    view->layout();
    return view;
}

/// English texts for the captions of the info sheets.
inline void registerSheetCaptions() {
    localizationRegister("coordinates", "Coordinates");
    localizationRegister("online_references", "Online references");
    localizationRegister("astro_sun", "Sun");
    localizationRegister("astro_moon", "Moon");
}

}  // namespace uitest
