/*
 * Shows a row of reference links chosen by a bit mask, or a "-" when the mask is 0. The mask
 * decides both the alpha and the place of a link, so setting it runs layout() at once. Link widths
 * come from measured text: prepareText compares them with the widths the last layout used and lays
 * the row out again when one differs. Fades go through fadeTo, which gives hidden links a target
 * of 0.
 */
#include "ui/sheets/UiOnlineReferences.h"

#include "ui/data/ThemePalette.h"
#include "ui/sheets/SheetParts.h"
#include "ui/widgets/UiButton.h"
#include "ui/widgets/UiLabel.h"
#include "ui/widgets/WidgetMetrics.h"

namespace {

// The order must match links_ and the name and text tables in the constructor, since one index
// serves them all.
constexpr std::uint8_t kBits[] = {UiOnlineReferences::kWikipedia,
                                  UiOnlineReferences::kOpenStreetMap,
                                  UiOnlineReferences::kGeoNames};

}  // namespace

UiOnlineReferences::UiOnlineReferences(PointF position, Anchor anchor, SizeF size,
                                       std::string name)
    : UiViewGroup(position, anchor, size, std::move(name)) {
    // Only a starting size for the links: layout() replaces the width of a shown link with its
    // text width and keeps the height.
    const float side = 120 * widgets::density();
    const auto& palette = themePalette();
    static constexpr const char* kNames[] = {"wikipedia", "osm", "geonames"};
    static constexpr const char* kTexts[] = {"Wikipedia", "Openstreetmap", "Geonames"};
    for (std::size_t i = 0; i < links_.size(); ++i) {
        auto link = std::make_shared<UiButton>(PointF{0, 0}, Centre, SizeF{side, side}, kNames[i],
                                               false, 0.0f);
        link->textPlacement = 4;
        link->color = &palette.accent;
        link->accentColor = &palette.accentPressed;
        link->setText(kTexts[i]);
        addChild(link);
        links_[i] = std::move(link);
    }
    emptyLabel_ = std::make_shared<UiLabel>(PointF{0, 0}, Centre, SizeF{side, side}, "empty", 0, 0);
    emptyLabel_->setText("-");
    addChild(emptyLabel_);
}

bool UiOnlineReferences::linkShown(std::size_t index) const noexcept {
    // Flags of 5 (1 + 4) show links 0 and 2 and hide link 1. The index must be below 3.
    return (referenceFlags_ & kBits[index]) != 0;
}

void UiOnlineReferences::setReferenceFlags(std::uint8_t flags) {
    referenceFlags_ = flags;
    layout();
}

void UiOnlineReferences::layout() {
    for (std::size_t i = 0; i < links_.size(); ++i)
        sheets::setAlphaNow(*links_[i], linkShown(i) ? alpha : 0.0f);
    sheets::setAlphaNow(*emptyLabel_, referenceFlags_ == 0 ? alpha : 0.0f);

    const PointF c = frame.centre();
    float left = c.second - frame.size().width / 2;
    const float v = c.first;
    emptyLabel_->setCentre({v, left + emptyLabel_->frame.size().width / 2});
    for (std::size_t i = 0; i < links_.size(); ++i) {
        auto& link = *links_[i];
        // Recorded for hidden links too, because prepareText compares every link; a skipped one
        // could differ on each pass and force a layout every time.
        laidOutWidths_[i] = link.textWidth;
        // A hidden link keeps its old frame and takes no room, so the next shown one moves up.
        if (!linkShown(i))
            continue;
        const float width = link.textWidth;
        // With left 0, widths of 100 and 80 and a padding of 10, the first link is centred at 50,
        // left becomes 120 and the second is centred at 160.
        link.frame = RectF({v, left + width / 2}, {width, link.frame.size().height});
        left += width + 2 * sheets::buttonPadding();
    }
    dirty = true;
}

void UiOnlineReferences::fadeTo(bool force, float target, float seconds) {
    // Fades the row's own alpha; the children are then faded one by one, because a single target
    // for all would bring hidden links into view.
    UiView::fadeTo(force, target, seconds);
    for (std::size_t i = 0; i < links_.size(); ++i)
        links_[i]->fadeTo(force, linkShown(i) ? target : 0.0f, seconds);
    emptyLabel_->fadeTo(force, referenceFlags_ == 0 ? target : 0.0f, seconds);
}

void UiOnlineReferences::prepareText(LabelTexture& labels, void* pass) {
    // Has to run before the comparison, so that the widths checked are those after this pass.
    UiViewGroup::prepareText(labels, pass);
    for (std::size_t i = 0; i < links_.size(); ++i) {
        if (links_[i]->textWidth != laidOutWidths_[i]) {
            // One layout records all the widths, so the remaining links need no check.
            layout();
            return;
        }
    }
}
