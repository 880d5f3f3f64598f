// Every sprite the photo screen's tree names is in the atlas the build
// draws: a name the atlas lacks shows as its default sprite (the chevron).
// The tree is drawn whole on the recording back end, every button shown and
// the toggles checked, with its sheets in their photo modes and the quick
// menu open on each entry, and the export dialog over it.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "BuiltAtlasSupport.h"
#include "controllers/SnapshotView.h"
#include "core/DeviceInfo.h"
#include "core/ScreenViews.h"
#include "core/ViewPoint.h"
#include "ui/dialogs/ExportDialog.h"
#include "poi/POI.h"
#include "ui/menu/UiSettingsMenu.h"
#include "ui/sheets/SheetParts.h"
#include "ui/sheets/UiPeakInfoSheet.h"
#include "ui/sheets/UiViewpointInfoSheet.h"
#include "ui/widgets/UiButton.h"
#include "ui/widgets/UiViewGroup.h"

namespace {

using uitest::showAll;

class PhotoScreenAtlas : public uitest::BuiltAtlasWidgets {
protected:
    /// A few frames of the whole tree, everything in it shown.
    static void drawFrames(SnapshotView& view) {
        for (int i = 0; i < 3; ++i) {
            view.updateWidgets(0.05, false);
            for (const auto& widget : view.allViews())
                showAll(*widget);
            for (const auto& dialog : view.dialogStack())
                showAll(*dialog);
            view.update(0.05);
            view.draw(nullptr, nullptr);
            gfx::frame();
        }
    }
};

TEST_F(PhotoScreenAtlas, ThePhotoScreenFindsEverySpriteItNames) {
    // The flag picks the quick menu's entries.
    for (const bool vertexTexture : {true, false}) {
        DeviceInfo::instance().supportsVertexTexture = vertexTexture;
        SnapshotView view(graphics.get());
        view.init();
        view.layoutViews();
        // The adjusting buttons shown, both toggles checked, the export busy.
        view.reset.show(true);
        view.viewpointSelection.show(true);
        view.move.setChecked(true, false);
        view.silhouette.setChecked(true, false);
        view.exportButton.state = 1;
        drawFrames(view);

        auto poi = std::make_shared<POI>(7, WorldMeters(1.0e7, 2.0e7), PointF{0, 0}, "Cholatse",
                                         "NP", 6440, 6440, 0, 0);
        view.peakInfoSheet->showPoi(poi, "12.1 km, 101.0°", "Khumbu", LatLng(27.918, 86.767),
                                    UiPeakInfoSheet::HidePeak);
        view.peakSheetShown = view.viewpointSheetShown = true;
        view.peakInfoSheet->animateOpen();
        drawFrames(view);
        auto viewpoint = std::make_shared<ViewPoint>("Gokyo Ri", 1, 27.9617, 86.6828);
        view.viewpointSheet->showViewpoint(viewpoint, nullptr, {}, UiViewpointInfoSheet::Edit, -1);
        view.viewpointSheet->animateOpen();
        drawFrames(view);

        view.quickMenu.setChecked(true, false);
        view.settingsMenu->toggleButton->checked = true;
        view.settingsMenu->onToggled(true);
        for (const auto& entry : view.settingsMenu->items) {
            view.settingsMenu->onEntryClicked({entry->button->frame.centre(), 0});
            drawFrames(view);
        }

        // The export dialog with all its choices, the format row included.
        view.presentDialog(std::make_shared<ExportDialog>(PointF{0, 0}, UiView::Centre), 0.0f);
        drawFrames(view);
    }
    EXPECT_EQ(sprites->missingNames(), std::vector<std::string>{})
        << "these names draw as the atlas's default sprite";
}

}  // namespace
