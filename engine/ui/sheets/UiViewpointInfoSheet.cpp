/*
 * Fills the sheet from a viewpoint, its closest POI and ready-made sun and moon texts. The
 * constructor builds the sections once, and showViewpoint then stores its arguments before it
 * calls updateTexts and setMark, because both read the members. With a viewpoint held, the title
 * is written by setMark; updateTexts just clears it when there is none. The astro pointers stay
 * null when the sheet is built without that section, so code that uses them tests them first.
 */
#include "ui/sheets/UiViewpointInfoSheet.h"

#include "core/DebugSettings.h"
#include "core/Localization.h"
#include "core/UnitTexts.h"
#include "core/ViewPoint.h"
#include "poi/POI.h"
#include "poi/POIMark.h"
#include "ui/sheets/SheetParts.h"
#include "ui/sheets/UiCoordinatesShare.h"
#include "ui/widgets/UiButton.h"
#include "ui/widgets/UiLabel.h"

namespace {
constexpr float kSlideInSeconds = 0.3f;
}

UiViewpointInfoSheet::UiViewpointInfoSheet(PointF position, Anchor anchor, SizeF size,
                                           std::string name, bool withAstro)
    : UiSheet(position, anchor, size, std::move(name)) {
    sheets::setIcon(*button2_, "share");
    const float b = sheets::buttonSize(), p = sheets::buttonPadding();
    const float row = sheetRowHeight().first;
    coordinatesCaption_ = addTextSection("");
    coordinatesLabel_ = std::make_shared<UiLabel>(PointF{0, 0}, Centre, SizeF{0, row},
                                                  "sheetcoordinates_label", 0, 0);
    addSection(coordinatesLabel_);
    coordinatesShare_ = std::make_shared<UiCoordinatesShare>(
        PointF{0, 0}, Centre, SizeF{0, 0.5f * b + p}, "sheetcoordinates_share");
    addSection(coordinatesShare_);
    if (withAstro) {
        astroCaption_ = addTextSection("");
        astroLabels_ =
            std::make_shared<UiAstroLabels>(PointF{0, 0}, Centre, SizeF{0, row}, "sheetastro");
        astroLabels_->setTwoRows(isNarrowScreen());
        addSection(astroLabels_);
    }
}

UiViewpointInfoSheet::~UiViewpointInfoSheet() = default;

// The texts are left as they are while the sheet slides out. A setMark call after this still
// updates button 1 but returns before the title, since the viewpoint is gone.
void UiViewpointInfoSheet::hide(float seconds) {
    viewpoint_.reset();
    UiSheet::hide(seconds);
}

void UiViewpointInfoSheet::layoutContent(bool fromSlide) {
    // The row choice is set ahead of the base layout so that it is already in place when the
    // sections are laid out.
    if (astroLabels_)
        astroLabels_->setTwoRows(narrow);
    UiSheet::layoutContent(fromSlide);
    coordinatesShare_->layout();
    if (astroLabels_)
        astroLabels_->layout();
}

void UiViewpointInfoSheet::showViewpoint(std::shared_ptr<ViewPoint> viewpoint,
                                         std::shared_ptr<POI> closestPoi,
                                         const AstroRiseSetTexts& astro, unsigned mode,
                                         float fallbackElevation) {
    viewpoint_ = std::move(viewpoint);
    fallbackElevation_ = fallbackElevation;
    poi_ = std::move(closestPoi);
    updateTexts(astro);
    UiSheet::show(kSlideInSeconds);
    if (mode == Edit)
        sheets::setIcon(*button2_, "edit");
    else if (mode == Share)
        sheets::setIcon(*button2_, "share");
    sheets::setAlphaNow(*button2_, 1.0f);
    // Runs after the members are stored, since the title needs the viewpoint and the fallback
    // elevation. A missing POI is passed on as a null mark.
    setMark(poi_ ? poi_->mark() : nullptr);
}

void UiViewpointInfoSheet::updateTexts(const AstroRiseSetTexts& astro) {
    coordinatesCaption_->setText(localizedString("coordinates"));
    if (astroCaption_)
        astroCaption_->setText(localizedString("astro_sun") + " / " +
                               localizedString("astro_moon"));
    if (viewpoint_) {
        std::string line = sheets::coordinatesText(viewpoint_->latLng());
        if (DebugSettings::debugMode.get() && poi_)
            line += ", close id:" + std::to_string(poi_->id());
        coordinatesLabel_->setText(line);
        coordinatesShare_->setPosition(viewpoint_->latLng());
    } else {
        title_->setText("");
    }
    if (astroLabels_) {
        astroLabels_->sunRow()->setText(astro.sun);
        astroLabels_->moonRow()->setText(astro.moon);
    }
}

// The cast drops the fraction: 2061.9 shows as 2061, and an elevation of 0 with a fallback of
// 1200.7 shows as 1200. An unset fallback of -1 would come out as -1, so setMark asks
// elevationKnown first.
int UiViewpointInfoSheet::displayedElevation() const {
    const float elevation = viewpoint_ ? viewpoint_->elevation() : 0.0f;
    return static_cast<int>(elevation == 0.0f ? fallbackElevation_ : elevation);
}

// A negative viewpoint elevation counts as known, and so does a fallback of exactly 0.
bool UiViewpointInfoSheet::elevationKnown() const {
    return (viewpoint_ && viewpoint_->elevation() != 0.0f) || fallbackElevation_ >= 0.0f;
}

void UiViewpointInfoSheet::setMark(const std::shared_ptr<POIMark>& mark) {
    const bool active = sheets::showMarkOnButton(*button1_, mark);
    if (!viewpoint_)
        return;
    // The mark is dereferenced only when showMarkOnButton reported it active, so that result must
    // be false for a null mark.
    const std::string name = active ? mark->displayName() : viewpoint_->name();
    title_->setText(elevationKnown() ? formatNameAndHeight(name, displayedElevation(), false)
                                     : localizedName(name));
}
