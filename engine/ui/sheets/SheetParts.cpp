/*
 * Reads the shell's layout values and puts alphas, icons and colours on the views and buttons of
 * the info sheets. The button setters return early when nothing differs, so a repeated call leaves
 * the button's dirty flag alone.
 */
#include "ui/sheets/SheetParts.h"

#include "core/EngineSettings.h"
#include "poi/POIMark.h"
#include "ui/data/LayoutMetrics.h"
#include "ui/data/ThemePalette.h"
#include "ui/widgets/UiButton.h"

namespace sheets {

float buttonSize() { return layoutMetrics().layoutScale; }

float buttonPadding() { return layoutMetrics().buttonPadding; }

void setAlphaNow(UiView& view, float alpha) {
    view.fade.stop();
    view.fadeTo(true, alpha, 0.0f);
}

void setIcon(UiButton& button, const std::string& icon) {
    if (button.iconName == icon)
        return;
    button.iconName = icon;
    button.markDirty();
}

void setColor(UiButton& button, const Color* colour) {
    // Compares addresses, not colour values. The button keeps the pointer, so the colour must
    // outlive its use there.
    if (button.color == colour)
        return;
    button.color = colour;
    button.markDirty();
}

bool showMarkOnButton(UiButton& button, const std::shared_ptr<POIMark>& mark) {
    const auto& palette = themePalette();
    // A null mark and an inactive one both fall through to the flag icon.
    if (mark && mark->isActive()) {
        setIcon(button, mark->groupIcon());
        setColor(button, &palette.markColor(mark->colorName()));
        return true;
    }
    setColor(button, &palette.sheetForeground);
    setIcon(button, "flag_outlined");
    return false;
}

std::string coordinatesText(const LatLng& position) {
    if (!position.isValid())
        return {};
    return position.toString(EngineSettings::coordinateFormat);
}

}  // namespace sheets
