/*
 * Owns the single interface palette and blends it between light and dark. A new blend factor
 * remixes each colour in place, so pointers held by widgets stay valid and read the new colour.
 * The engine reaches the palette through `ThemeColours`.
 */
#include "ui/data/ThemePalette.h"

std::array<SemanticColor*, ThemePalette::kCount> ThemePalette::members() noexcept {
    // Positions matter: the compass dialog reads index 21 for `accent`. An entry left out would
    // still compile but leave a null pointer at the end, which `mixAll` dereferences.
    return {&foreground,           &foregroundMuted,      &buttonFill,
            &buttonFillTranslucent, &sheetForeground,      &grey,
            &surface,              &surfaceTranslucent,   &labelOutline,
            &labelOutlineStrong,   &controlBackground,    &controlBackgroundAlt,
            &separator,            &dialogBackground,     &panoramaBackground,
            &shadow,               &dialogShade,          &dialogScrim,
            &peakLabel,            &peakLabelOnImage,     &peakLabelOnImageHalo,
            &accent,               &accentPressed,        &accentBackground,
            &attention,            &markBlack,            &markPink,
            &markYellow,           &markGreen,            &markBlue,
            &contrast};
}

void ThemePalette::mixAll(float factor) noexcept {
    for (SemanticColor* member : members())
        member->setFactor(factor);
}

const SemanticColor& ThemePalette::markColor(std::string_view name) const noexcept {
    if (name == "pink")
        return markPink;
    if (name == "yellow")
        return markYellow;
    if (name == "green")
        return markGreen;
    if (name == "blue")
        return markBlue;
    // Names are case-sensitive here, and "red" also ends up at this fallback.
    return markBlack;
}

ThemePalette& themePalette() {
    // Never destroyed: widgets may still point at members during shutdown.
    static ThemePalette* palette = new ThemePalette();
    return *palette;
}

void ThemeColours::setBlend(float blend) {
    themePalette().mixAll(blend);
}

std::uint32_t ThemeColours::clearColour() const {
    // At factor 0 the grey 0.99 truncates to 252, giving 0xfcfcfcff.
    return themePalette().panoramaBackground.toRgba8();
}
