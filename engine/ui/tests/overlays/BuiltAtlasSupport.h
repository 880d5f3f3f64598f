#pragma once

// Drawing a whole widget tree over the sprite atlas the build makes, to find
// the sprite names the atlas lacks (they draw as its default sprite).

#include <fstream>
#include <sstream>
#include <string>

#include "WidgetDrawSupport.h"
#include "base/BuildTree.h"
#include "core/DeviceInfo.h"
#include "core/ScreenViews.h"
#include "ui/sheets/SheetParts.h"
#include "ui/views/BaseView.h"
#include "ui/widgets/UiViewGroup.h"

namespace uitest {

/// The frame table of the built atlas at scale 1; empty when it is not built.
inline std::string builtAtlasFrames() {
    const std::string path = buildtree::binaryDir() + "/resources/textures/" +
                             SpritesTexture::baseName(1.0f, false) + ".json";
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

/// Shows a view and everything in it at once.
inline void showAll(UiView& view) {
    sheets::setAlphaNow(view, 1.0f);
    if (auto* group = dynamic_cast<UiViewGroup*>(&view))
        for (const auto& child : group->children)
            showAll(*child);
}

/// The recording widgets over the built atlas on a phone at screen scale 3.
class BuiltAtlasWidgets : public RecordingWidgets {
protected:
    const char* spriteFrames() const override { return frames_.c_str(); }

    void SetUp() override {
        frames_ = builtAtlasFrames();
        ASSERT_FALSE(frames_.empty()) << "the sprite atlas is built with the test";
        savedVertexTexture_ = DeviceInfo::instance().supportsVertexTexture;
        savedDisplay_ = screenDisplay();
        savedButton_ = BaseView::buttonSize();
        savedPadding_ = BaseView::buttonPadding();
        BaseView::setLayoutValues(120.0f, 30.0f);
        screenDisplay().setDimensions(1170, 2532);
        setScreenDensity(3.0f);
        RecordingWidgets::SetUp();
    }
    void TearDown() override {
        RecordingWidgets::TearDown();
        // The next test finds the screen as it was (tests run in any order).
        BaseView::setLayoutValues(savedButton_, savedPadding_);
        screenDisplay() = savedDisplay_;
        DeviceInfo::instance().supportsVertexTexture = savedVertexTexture_;
    }

    std::string frames_;
    bool savedVertexTexture_ = true;
    Display savedDisplay_;
    float savedButton_ = 80.0f, savedPadding_ = 20.0f;
};

}  // namespace uitest
