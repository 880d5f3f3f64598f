#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "core/EngineComponents.h"
#include "ui/data/Color.h"

/// The palette of the whole user interface: 31 theme colours, each a light and
/// a dark colour mixed by one factor. Widgets keep plain pointers to the
/// members; the members never move.
struct ThemePalette {
    SemanticColor foreground{Color::grey(0.1f, 1), Color::grey(0.98f, 1)};
    SemanticColor foregroundMuted{Color::grey(0.5f, 1), Color::grey(0.5f, 1)};
    SemanticColor buttonFill{Color::grey(0.98f, 1), Color::grey(0.2f, 1)};
    SemanticColor buttonFillTranslucent{Color::grey(0.98f, 0.8f), Color::grey(0.2f, 0.8f)};
    SemanticColor sheetForeground{Color::grey(0.2f, 1), Color::grey(0.98f, 1)};
    SemanticColor grey{Color::grey(0.5f, 1), Color::grey(0.5f, 1)};
    SemanticColor surface{Color::grey(0.98f, 1), Color::grey(0.2f, 1)};
    SemanticColor surfaceTranslucent{Color::grey(0.98f, 0.8f), Color::grey(0.2f, 0.8f)};
    SemanticColor labelOutline{Color::grey(0.98f, 1), Color::grey(0.15f, 1)};
    SemanticColor labelOutlineStrong{Color::grey(0.98f, 1), Color::grey(0.15f, 1)};
    SemanticColor controlBackground{Color::grey(0.98f, 1), Color::grey(0.15f, 1)};
    SemanticColor controlBackgroundAlt{Color::grey(0.95f, 1), Color::grey(0.2f, 1)};
    SemanticColor separator{Color::grey(0.9f, 1), Color::grey(0.25f, 1)};
    SemanticColor dialogBackground{Color::grey(0.98f, 1), Color::grey(0.15f, 1)};
    SemanticColor panoramaBackground{Color::grey(0.99f, 1), Color::grey(0.15f, 1)};
    SemanticColor shadow{Color::grey(0.2f, 0.5f), Color::grey(1.0f, 0.6f)};
    SemanticColor dialogShade{Color::grey(0.85f, 0.6f), Color::grey(0.08f, 0.6f)};
    SemanticColor dialogScrim{{1, 1, 1, 0.5f}, {0.08f, 0.08f, 0.08f, 0.5f}};
    SemanticColor peakLabel{Color::grey(0.2f, 1), Color::grey(1.0f, 1)};
    SemanticColor peakLabelOnImage{Color::grey(0.2f, 1), Color::grey(0.2f, 1)};
    SemanticColor peakLabelOnImageHalo{Color::grey(1.0f, 1), Color::grey(1.0f, 1)};
    SemanticColor accent{{0, 0.75686276f, 0.9647059f, 1}, {0, 0.75686276f, 0.9647059f, 1}};
    SemanticColor accentPressed{{0, 0.67662746f, 0.95305884f, 1},
                                {0, 0.67662746f, 0.95305884f, 1}};
    SemanticColor accentBackground{{0.7058824f, 0.8980392f, 0.9882353f, 1},
                                   {0.019607844f, 0.32156864f, 0.4627451f, 1}};
    SemanticColor attention{colors::pink, colors::pink};
    SemanticColor markBlack{Color::grey(0.2f, 1), Color::grey(1.0f, 1)};
    SemanticColor markPink{colors::pink, colors::pink};
    SemanticColor markYellow{colors::yellow, colors::yellow};
    SemanticColor markGreen{colors::green, colors::green};
    SemanticColor markBlue{colors::blue, colors::blue};
    SemanticColor contrast{Color::grey(0.0f, 1), Color::grey(1.0f, 1)};

    static constexpr int kCount = 31;

    /// The members in table order.
    std::array<SemanticColor*, kCount> members() noexcept;
    /// Every member takes the factor: 0 light, 1 dark, between a blend.
    void mixAll(float factor) noexcept;
    /// The mark colour of a colour name: "pink", "yellow", "green", "blue"
    /// their entries, every other name `markBlack`.
    const SemanticColor& markColor(std::string_view name) const noexcept;
};

/// The one palette of the process, built during static initialisation with
/// factor 0 and never destroyed.
ThemePalette& themePalette();

/// The palette as the engine root sees it: the blend factor and the clear
/// colour of the panorama view.
class ThemeColours final : public ThemeColoursInterface {
public:
    void setBlend(float blend) override;
    /// `panoramaBackground` at the current blend, as 0xRRGGBBAA.
    std::uint32_t clearColour() const override;
};
