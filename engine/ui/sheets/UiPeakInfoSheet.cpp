/*
 * Fills the sheet of a selected point of interest and keeps its title, buttons and sections in
 * step with it. showPoi stores its arguments first, since updateTexts and setMark read them back
 * from the members; it then slides the sheet in, sets the action button and applies the mark. The
 * two rows with their own children are laid out after the base sheet has placed its sections.
 * Hiding drops the POI but leaves the stored texts and position.
 */
#include "ui/sheets/UiPeakInfoSheet.h"

#include "core/DeviceInfo.h"
#include "core/Localization.h"
#include "core/UnitTexts.h"
#include "poi/POI.h"
#include "poi/POIMark.h"
#include "ui/sheets/SheetParts.h"
#include "ui/sheets/UiCoordinatesShare.h"
#include "ui/sheets/UiOnlineReferences.h"
#include "ui/widgets/UiButton.h"
#include "ui/widgets/UiLabel.h"

namespace {

constexpr float kSlideInSeconds = 0.3f;
constexpr float kActionFadeSeconds = 0.25f;

/// A one-line text section as wide as the sheet makes it.
std::shared_ptr<UiLabel> makeLineSection(const char* name) {
    return std::make_shared<UiLabel>(PointF{0, 0}, UiView::Centre,
                                     SizeF{0, UiSheet::sheetRowHeight().first}, name, 0, 0);
}

}  // namespace

const char* UiPeakInfoSheet::travelIcon() {
    return DeviceInfo::instance().supportsVertexTexture ? "bird" : "walk";
}

UiPeakInfoSheet::UiPeakInfoSheet(PointF position, Anchor anchor, SizeF size, std::string name)
    : UiSheet(position, anchor, size, std::move(name)) {
    // The action button starts with the travel icon, which a mode without an icon of its own would
    // otherwise leave unset.
    sheets::setIcon(*button2_, travelIcon());
    const float b = sheets::buttonSize(), p = sheets::buttonPadding();
    detailsLabel_ = makeLineSection("sheetdetails");
    addSection(detailsLabel_);
    // Captions are created empty and get their localized text in updateTexts.
    coordinatesCaption_ = addTextSection("");
    coordinatesLabel_ = makeLineSection("sheetcoordinates_label");
    addSection(coordinatesLabel_);
    coordinatesShare_ = std::make_shared<UiCoordinatesShare>(
        PointF{0, 0}, Centre, SizeF{0, 0.5f * b + p}, "sheetcoordinates_share");
    addSection(coordinatesShare_);
    referencesCaption_ = addTextSection("");
    onlineReferences_ = std::make_shared<UiOnlineReferences>(
        PointF{0, 0}, Centre, SizeF{0, sheetRowHeight().first}, "onlinereferences");
    addSection(onlineReferences_);
}

UiPeakInfoSheet::~UiPeakInfoSheet() = default;

void UiPeakInfoSheet::hide(float seconds) {
    // From here on setMark still updates the mark button but leaves the title, so the name stays
    // readable while the sheet slides out.
    poi_.reset();
    UiSheet::hide(seconds);
}

void UiPeakInfoSheet::layoutContent(bool fromSlide) {
    UiSheet::layoutContent(fromSlide);
    // Both rows compute their children's places from their own frames, so they must follow the
    // base call.
    coordinatesShare_->layout();
    onlineReferences_->layout();
}

void UiPeakInfoSheet::showPoi(std::shared_ptr<POI> poi, const std::string& details,
                              const std::string& regions, const LatLng& position,
                              unsigned mode) {
    poi_ = std::move(poi);
    details_ = details;
    regions_ = regions;
    position_ = position;
    updateTexts();
    UiSheet::show(kSlideInSeconds);
    // NoAction and unknown modes leave the icon as it was; an unknown mode still fades the button
    // in below.
    if (mode == HidePeak)
        sheets::setIcon(*button2_, "eye");
    else if (mode == Travel)
        sheets::setIcon(*button2_, travelIcon());
    if (mode == NoAction)
        sheets::setAlphaNow(*button2_, 0.0f);
    else
        button2_->fadeTo(true, 1.0f, kActionFadeSeconds);
    // Comes after poi_ is stored, because the title is built from it. An empty POI gives a null
    // mark, which shows the flag and leaves the title unchanged.
    setMark(poi_ ? poi_->mark() : nullptr);
}

void UiPeakInfoSheet::updateTexts() {
    coordinatesCaption_->setText(localizedString("coordinates"));
    referencesCaption_->setText(localizedString("online_references"));
    // Details "12 km NE" with regions "Tyrol" become "12 km NE, Tyrol"; without regions there is
    // no trailing comma.
    detailsLabel_->setText(regions_.empty() ? details_ : details_ + ", " + regions_);
    coordinatesLabel_->setText(sheets::coordinatesText(position_));
    coordinatesShare_->setPosition(position_);
    // Without a POI the flags are 0, which brings up the "-" placeholder.
    onlineReferences_->setReferenceFlags(poi_ ? poi_->linkFlags() : 0);
}

void UiPeakInfoSheet::setMark(const std::shared_ptr<POIMark>& mark) {
    // Done before the POI check, so the button follows the mark even when the sheet has no POI.
    const bool active = sheets::showMarkOnButton(*button1_, mark);
    if (!poi_)
        return;
    // active is true only for a non-null mark, so the mark can be dereferenced here. The height
    // comes from the POI in both cases.
    const std::string& name = active ? mark->displayName() : poi_->name();
    title_->setText(formatNameAndHeight(name, poi_->elevation(), false));
}
