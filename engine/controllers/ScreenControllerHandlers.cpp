// The screen controller's handlers of gestures, settings, sheets and sharing.
#include <spdlog/spdlog.h>

#include <cmath>

#include "astro/AstroManager.h"
#include "controllers/ScreenController.h"
#include "controllers/ScreenDeveloperTools.h"
#include "controllers/ScreenDialogs.h"
#include "core/DebugSettings.h"
#include "core/Localization.h"
#include "core/LocalPlaneTables.h"
#include "core/MainApp.h"
#include "core/ScreenViews.h"
#include "core/UnitTexts.h"
#include "core/ViewPoint.h"
#include "core/ViewPointJourney.h"
#include "data/DemLoader.h"
#include "poi/GeometryWriter.h"
#include "poi/POI.h"
#include "poi/POIManagerApp.h"
#include "poi/POIMark.h"
#include "poi/POIMarkManager.h"
#include "render/PanoramaRenderer.h"
#include "ui/imgui/UiDeveloperDialog.h"
#include "ui/overlays/UiElevationOffset.h"
#include "ui/sheets/UiPeakInfoSheet.h"
#include "ui/views/BaseView.h"

namespace {

/// World metres (Y from the north pole, X from the antimeridian) to latitude
/// and longitude: the linear inverse of the world-metre projection.
LatLng worldToLatLng(double y, double x) {
    // Half the circumference on both axes gives 180 - 180 = 0 for latitude and longitude alike.
    // Latitude falls as y grows, longitude rises as x grows, both at the same scale.
    return LatLng(180.0 - y * 360.0 / kEarthCircumference, x * 360.0 / kEarthCircumference - 180.0);
}

LatLng poiLatLng(const POI& poi) {
    return worldToLatLng(poi.worldPosition().y, poi.worldPosition().x);
}

// Null when there is no POI component, so callers test the result before they create a mark.
POIMarkManager* markManagerOf(const AppComponents& components) {
    return components.pois ? components.pois->poiMarkManager() : nullptr;
}

}  // namespace

// ---- gestures ----------------------------------------------------------------------------------

void ScreenController::rotateView(float) {}

// Screen points are (vertical, horizontal): panX follows the second, panY
// the first component; `update` plays the movement out frame by frame.
void ScreenController::onTouchBegan(const PointF& point) {
    panX_.begin(point.second);
    panY_.begin(point.first);
}

void ScreenController::onTouchMoved(const PointF& point) {
    panX_.move(point.second);
    panY_.move(point.first);
}

void ScreenController::onTouchEnded(const PointF& point) {
    panX_.end(point.second);
    panY_.end(point.first);
}

// A touch that leaves ends both pans like a lifted finger, so neither is left waiting for an end.
void ScreenController::onTouchLeft(const PointF& point) { onTouchEnded(point); }

void ScreenController::onPinch(const std::pair<PointF, PointF>& vectors) {
    // Only the lengths of the two vectors count; their directions are ignored.
    const double first = std::hypot(double(vectors.first.first), double(vectors.first.second));
    const double second =
        std::hypot(double(vectors.second.first), double(vectors.second.second));
    // The factor is 1 when both lengths are equal. Lengths 100 and 120 give 1 - 0.005 * (100 -
    // 120) = 1.1, and 120 and 100 give 0.9.
    pinchZoom(static_cast<float>(1.0 - 0.005 * (first - second)), 0.0f);
}

void ScreenController::onScroll(const std::pair<float, PointF>& scroll) {
    // The first value wins: when it is not zero it zooms, 50 giving 1 + 0.002 * 50 = 1.1, and the
    // point is ignored. Otherwise the point turns the view, with its horizontal (second) component
    // passed first.
    if (scroll.first != 0.0f)
        pinchZoom(1.0f + 0.002f * scroll.first, 0.0f);
    else if (scroll.second.first != 0.0f || scroll.second.second != 0.0f)
        moveViewDirectionByPixel(scroll.second.second, scroll.second.first);
}

// The new offset is not taken from the argument: showElevationHint reads it from the camera, which
// must already hold it.
void ScreenController::onCameraElevationOffsetChanged(float) {
    // The hint follows the eye while the control moves it.
    if (BaseView* tree = screenView(); tree && tree->elevationOffset && tree->elevationOffset->state == 1)
        showElevationHint();
    if (auto* astro = components_->astro)
        astro->markChanged();
}

// The hint is refreshed only while the joystick is held. Moves from other causes, such as a
// flight, leave it alone.
void ScreenController::onCameraPositionChanged(PointF&) {
    if (joystickPressed_)
        showCameraPositionHint();
}

void ScreenController::onJoystickState(int state) {
    // State 1 means held and every other state counts as released. The flag is set before the
    // hint, and onCameraPositionChanged keeps the hint current from then on.
    joystickPressed_ = state == 1;
    if (joystickPressed_)
        showCameraPositionHint();
}

void ScreenController::onElevationOffsetControlState(int state) {
    // Only state 1, the one onCameraElevationOffsetChanged also tests for, opens the hint; other
    // changes of the control do nothing here.
    if (state != 1)
        return;
    setViewState(3);
    showElevationHint();
}

void ScreenController::showElevationHint() {
    if (dialogs_)
        dialogs_->showHintValues(localizedString("elevation_above_ground"),
                                 formatElevationOffset(panorama().camera().elevationOffset()), 2.5f);
}

void ScreenController::showCameraPositionHint() {
    // The camera stores only an offset from the destination, so without a journey there is no
    // world position to add it to.
    if (!journey_)
        return;
    const auto& camera = panorama().camera();
    // The camera's local position is (south, east) metres from the destination.
    const LatLng position = worldToLatLng(journey_->toPosition().y + camera.position().first,
                                          journey_->toPosition().x + camera.position().second);
    // The coordinates follow the chosen format, but the height is always in metres, and the cast
    // drops the fraction: 812.9 is shown as 812m.
    const std::string text = position.toString(EngineSettings::coordinateFormat) + " " +
                             fmt::format("{}m", static_cast<int>(camera.terrainElevation()));
    if (dialogs_)
        dialogs_->showHintValues(localizedString("viewpoint"), text, 2.5f);
}

void ScreenController::showPoiInfo(std::shared_ptr<POI>) {}

// The same formula as worldToLatLng at the top. The two must stay alike, or the sheet's shared
// coordinates would differ from the position given here.
LatLng ScreenController::poiPosition(const POI& poi) {
    const double c = kEarthCircumference;
    return LatLng(180.0 - poi.worldPosition().y * 360.0 / c,
                  poi.worldPosition().x * 360.0 / c - 180.0);
}

// ---- settings ----------------------------------------------------------------------------------

void ScreenController::onDisplayOptionChanged() { requestRedraw(); }

void ScreenController::forceDefaultProjection() {
    // The value is saved even when it is Perspective already, so that applySavedProjection later
    // finds nothing to change instead of bringing back an older saved value.
    savedProjection_ = EngineSettings::projection.get();
    if (savedProjection_ != Projection::Perspective)
        EngineSettings::projection.set(Projection::Perspective);
}

void ScreenController::restoreProjection() {
    // The projection is a global setting, so it is not changed while another controller is active.
    // The request is only noted in the flag, and the saved value is kept for later.
    if (main_.activeController().get() != this) {
        projectionRestorePending_ = true;
        return;
    }
    projectionRestorePending_ = false;
    applySavedProjection();
}

void ScreenController::applySavedProjection() {
    // The saved value is turned back into the enum without a range check, so savedProjection_ must
    // only ever hold a value that was read from the setting.
    if (EngineSettings::projection.get() != savedProjection_)
        EngineSettings::projection.set(Projection::_from_integral_unchecked(savedProjection_));
}

void ScreenController::onFontSizeChanged(int) {
    setViewState(3);
    // Every text is laid out again at the new size.
    if (BaseView* tree = screenView())
        tree->invalidateGlyphs();
}

void ScreenController::onDebugOptionChanged(bool) { layoutUi(); }

void ScreenController::onMapSourceChanged(int) { prepareTileStores(); }

void ScreenController::onDistanceUnitChanged(int) {
    setViewState(3);
    // The labels' cached runs hold the heights in the old unit.
    if (BaseView* tree = screenView())
        tree->invalidateGlyphs();
}

void ScreenController::onCoordinateFormatChanged(int) { setViewState(3); }

void ScreenController::onVisibilityRangeChanged(float) {
    updateMenuHighlights();
    requestRedraw();
}

void ScreenController::onMinimalElevationChanged(int) {
    updateMenuHighlights();
    requestRedraw();
}

void ScreenController::onMarkFilterChanged(int) {
    updateMenuHighlights();
    requestRedraw();
}

void ScreenController::onDeviceOrientationChanged() { setViewState(1); }

void ScreenController::onSettingsMenuToggled(bool open) {
    layoutUi();
    // Dialogs go away only when the menu closes; opening it leaves them up. The layout is redone
    // in both cases.
    if (!open && dialogs_)
        dialogs_->hideAll();
}

void ScreenController::onLogoClicked() {
    if (auto target = journeyTarget())
        spdlog::debug("controller: logo link {}", target->webLink());
}

void ScreenController::onSunPositionChanged(const AziAltJd& sun) {
    if (auto* dem = components_->dem)
        dem->updateShadows(sun);
}

void ScreenController::showDeveloperDialog() {
    BaseView* tree = screenView();
    // Needs debug mode and a view tree. As long as developerDialog_ is set, a second call does
    // nothing, so there is one dialog at most.
    if (!DebugSettings::debugMode.get() || developerDialog_ || !tree)
        return;
    // Made on first use and then kept in the member, because the dialog is handed a reference to
    // it.
    if (!developerTools_)
        developerTools_ = std::make_unique<ScreenDeveloperTools>(*this);
    const float density = currentDisplay().density;
    const float padding = BaseView::buttonPadding();
    const DeveloperDialog::Options options{density, padding, BaseView::buttonSize(), false};
    // Sizes are scaled by the display density: at density 2 the dialog is 540 by 720 pixels. It
    // hangs at the top right, offset by twice the button padding.
    developerDialog_ = std::make_shared<UiDeveloperDialog>(
        *developerTools_, main_.commandQueue(), PointF(2 * padding, 0), UiView::TopRight,
        SizeF(270 * density, 360 * density), options);
    developerDialog_->layout();
    tree->addView(developerDialog_);
    spdlog::debug("controller: developer dialog opened");
}

// ---- sheets: marks, sharing, references ---------------------------------------------------

std::shared_ptr<POI> ScreenController::sheetPoi() const { return sheetPoi_; }

void ScreenController::hidePeakSheet() {
    // The sheet's own closing reports back here: the POI goes first.
    if (!sheetPoi_)
        return;
    sheetPoi_.reset();
    if (BaseView* tree = screenView(); tree && tree->peakInfoSheet)
        tree->peakInfoSheet->hide(0.4f);
}

void ScreenController::editPoiMark() {
    auto poi = sheetPoi();
    if (!poi)
        return;
    // A POI gets its mark the first time somebody wants to edit it. An existing mark is reused, so
    // repeated edits make no duplicates.
    if (!poi->mark())
        if (auto* marks = markManagerOf(*components_))
            marks->createMarkForPoi(poi);
    // The mark is asked for again because creation may not have happened, for instance without a
    // mark manager. Then no command is sent.
    if (auto mark = poi->mark())
        main_.commandQueue().pushText("mark edit", mark->objectId());
}

// Closing the sheet also drops the selection, so no POI stays selected without its sheet.
void ScreenController::onPeakSheetClosed() { selectPoi(nullptr, 0.0f); }

void ScreenController::copyPoiCoordinates() {
    auto poi = sheetPoi();
    if (!poi)
        return;
    showMessage(localizedString("copied_clipboard"), 2.0f);
    // The controller does not touch the clipboard itself: the text goes into the command queue for
    // the receiver to copy, in the chosen coordinate format.
    main_.commandQueue().pushText("share copy",
                                  poiLatLng(*poi).toString(EngineSettings::coordinateFormat));
}

void ScreenController::sharePoiGeoUri() {
    if (auto poi = sheetPoi())
        main_.commandQueue().pushText("share geouri", poiLatLng(*poi).geoUri());
}

void ScreenController::sharePoiGpx() {
    // The whole GPX document is built here and travels as the command's text; no file is written
    // at this point. The KML variant works the same way.
    if (auto poi = sheetPoi())
        main_.commandQueue().pushText("share gpx", writeGpxPoint(poiLatLng(*poi), poi->name()));
}

void ScreenController::sharePoiKml() {
    if (auto poi = sheetPoi())
        main_.commandQueue().pushText("share kml", writeKmlPoint(poiLatLng(*poi), poi->name()));
}

void ScreenController::pushLookup(const char* type, bool withLanguage) {
    auto poi = sheetPoi();
    if (!poi)
        return;
    // The id is written as a signed 32-bit number. With type osm and id 42 the address ends in
    // /urllookup?type=osm&id=42.
    std::string address = EngineSettings::serviceServer() + "/urllookup?type=" + type +
                          "&id=" + std::to_string(static_cast<std::int32_t>(poi->id()));
    // Only the Wikipedia lookup asks for a language; the other two leave the parameter out.
    if (withLanguage)
        address += "&lang=" + preferredLanguage();
    main_.commandQueue().pushText("link lookup", address);
}

void ScreenController::lookupWikipedia() { pushLookup("wikipedia", true); }

void ScreenController::lookupOsm() { pushLookup("osm", false); }

void ScreenController::lookupGeonames() { pushLookup("geonames", false); }

// Finds or creates the mark of the current viewpoint and returns its id, so despite its name a
// call can change data. The result is empty without a target or when no mark could be made.
std::string ScreenController::viewpointMarkId() {
    auto target = journeyTarget();
    if (!target)
        return {};
    auto poi = journey_->closestPoi();
    // A mark hangs on a POI. If none is known for this viewpoint, one is made at the destination
    // just to carry the mark.
    if (!poi)
        poi = createMarkPoi(-1, target->latLng(), "", journey_->toPosition());
    if (!poi->mark())
        if (auto* marks = markManagerOf(*components_))
            marks->createMarkForPoi(poi);
    auto mark = poi->mark();
    if (!mark)
        return {};
    const float offset = panorama().camera().elevationOffset();
    // Offsets of 2 m or less leave the mark's own offset as it was. Higher ones are stored in
    // whole metres, so 12.7 becomes 12.
    if (offset > 2.0f)
        mark->setElevationOffset(static_cast<std::int32_t>(offset));
    return mark->objectId();
}

void ScreenController::editViewpointMark() {
    main_.commandQueue().pushText("mark edit", viewpointMarkId());
}

void ScreenController::shareViewpoint() {
    // The viewpoint actions from here on mirror those of the peak sheet but read the journey's
    // target, and do nothing without one.
    if (auto target = journeyTarget())
        main_.commandQueue().pushText("viewpoint share", target->toQuery(false));
}

void ScreenController::copyViewpointCoordinates() {
    auto target = journeyTarget();
    if (!target)
        return;
    showMessage(localizedString("copied_clipboard"), 2.0f);
    main_.commandQueue().pushText("share copy",
                                  target->latLng().toString(EngineSettings::coordinateFormat));
}

void ScreenController::shareViewpointGeoUri() {
    if (auto target = journeyTarget())
        main_.commandQueue().pushText("share geouri", target->geoUri());
}

void ScreenController::shareViewpointGpx() {
    if (auto target = journeyTarget())
        main_.commandQueue().pushText("share gpx", writeGpxPoint(target->latLng(), target->name()));
}

void ScreenController::shareViewpointKml() {
    if (auto target = journeyTarget())
        main_.commandQueue().pushText("share kml", writeKmlPoint(target->latLng(), target->name()));
}

void ScreenController::onMarkCreatedOrUpdated(std::shared_ptr<POIMark> mark) {
    if (!mark || !journey_)
        return;
    const WorldMeters world = latLngToMeters(mark->latLng());
    // The difference to the destination is taken in world metres first and then converted to local
    // metres at the target's latitude, so the distance below can be compared with real metres.
    const PointF local = projectedToLocalExact(
        WorldMeters{world.y - journey_->toPosition().y, world.x - journey_->toPosition().x},
        static_cast<float>(journey_->target()->latitude()));
    // A mark within 100 m of the destination names the viewpoint: an offset of (60, 70) is about
    // 92 m and counts, (80, 70) is about 106 m and does not. An inactive mark this close clears
    // the name.
    if (std::hypot(local.first, local.second) < 100.0f)
        setViewpointName(mark->isActive() ? mark->displayName() : std::string());
}

void ScreenController::onMarkPoiCreated(std::shared_ptr<POI> poi) {
    if (!poi || !journey_)
        return;
    const PointF local = projectedToLocalExact(
        WorldMeters{poi->worldPosition().y - journey_->toPosition().y,
                    poi->worldPosition().x - journey_->toPosition().x},
        static_cast<float>(journey_->target()->latitude()));
    // The same 100 m rule as for marks. The POI becomes the journey's closest one, which
    // viewpointMarkId then uses instead of making another.
    if (std::hypot(local.first, local.second) < 100.0f)
        journey_->setClosestPoi(std::move(poi));
}
