#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "controllers/tests/ControllerFixture.h"
#include "core/EngineSettings.h"
#include "core/ViewPointJourney.h"
#include "data/ElevationVoid.h"
#include "data/RectDataSet.h"
#include "data/RectDemData.h"
#include "testsupport/LogCapture.h"
#include "ui/overlays/UiViewPointLabel.h"
#include "ui/views/LiveView.h"

using controllertest::ControllerTest;

namespace {

constexpr int Walk = ViewPointJourney::Walk;
constexpr int Fly = ViewPointJourney::Fly;
constexpr int Teleport = ViewPointJourney::Teleport;

TEST(TravelChoice, StrictComparisonsAndTheTeleportCases) {
    struct Case {
        bool vertexTextures, animated, hasJourney;
        double distance;
        int mode, expected;
    } const cases[] = {
        {true, true, true, 0.0, 0, Walk},
        {true, true, true, 400.0, 0, Walk},
        {true, true, true, 400.0, 1, Teleport},
        {true, true, true, 400.0, 2, Walk},
        {true, true, true, 400.001, 0, Fly},
        {true, true, true, 400.001, 1, Fly},
        {true, true, true, 300000.0, 0, Fly},
        {true, true, true, 300000.001, 0, Teleport},
        {false, true, true, 100.0, 0, Teleport},
        {true, false, true, 100.0, 0, Teleport},
        {true, true, false, 100.0, 0, Teleport},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LiveController::chooseTravelMode(c.vertexTextures, c.animated, c.hasJourney,
                                                   c.distance, c.mode),
                  c.expected)
            << c.distance << " m, mode " << c.mode;
}

// The arrival's tilt brings the highest summit anchor down to the target
// row: none when every summit is below it, capped for one far above.
TEST(ArrivalTilt, BringsTheHighestSummitBelowTheBand) {
    const float fov = 0.5f, t = std::tan(0.25f);
    struct Case {
        std::vector<float> anchors;
        float target;
        bool cylindrical;
        float expected;
    } const cases[] = {
        {{}, 0.4f, false, 0.0f},
        {{0.1f, 0.4f}, 0.4f, false, 0.0f},
        {{0.2f, 0.9f, 0.5f}, 0.4f, false, std::atan(0.9f * t) - std::atan(0.4f * t)},
        {{1.2f}, 0.4f, false, std::atan(1.2f * t) - std::atan(0.4f * t)},
        {{1.2f}, 0.4f, true, 0.8f * 0.25f},
        {{40.0f}, 0.4f, false, LiveController::kMaxArrivalTilt},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(LiveController::arrivalTilt(c.anchors, c.target, fov, c.cylindrical),
                    c.expected, 1e-6f)
            << c.anchors.size() << " anchors, cylindrical " << c.cylindrical;
}

// Where a summit stands in a view (device x and y), by the pinhole camera
// the view's field of view across the longer side gives.
std::pair<float, float> seen(const LiveController::ArrivalView& v,
                             const LiveController::SummitSight& s) {
    const float h = v.fieldOfView / 2.0f;
    const float vh = std::atan(std::tan(h) / v.aspectRatio);
    const float d = s.azimuth - v.azimuth, p = -v.altitude;
    const float f = std::cos(s.elevation) * std::cos(d), r = std::cos(s.elevation) * std::sin(d);
    const float u = std::sin(s.elevation);
    const float depth = f * std::cos(p) + u * std::sin(p);
    return {r / depth / std::tan(h), (u * std::cos(p) - f * std::sin(p)) / depth / std::tan(vh)};
}

// An arrival that shows no labelled summit brings one into view: a summit
// beside the narrow view widens it, one high above the slope tilts it up
// (widening first where the tilt alone would be too steep), one behind
// turns it unless its direction was given, and one that no view within the
// limits can show changes nothing. Of several, the best that can be shown
// by widening wins over one that needs a turn, and of those that need one
// the nearest (at Vaduz the summits over the slope, not a better one
// behind).
TEST(ArrivalSummits, TurnsOrWidensThenTilts) {
    constexpr float east = 1.5707964f, narrow = 0.3926991f, band = 0.35f;
    const LiveController::ArrivalView view{east, 0.0f, narrow, 16.0f / 9.0f, false};
    using Sight = LiveController::SummitSight;
    enum class Change { none, widen, turn };
    struct Case {
        const char* what;
        std::vector<Sight> summits;
        bool mayTurn;
        bool shown;
        Change change;
        bool tilted;
        float expectedAzimuth;  // of the summit shown
    } const cases[] = {
        {"in view", {{east + 0.05f, 0.01f}}, true, true, Change::none, false, east + 0.05f},
        {"beside", {{east - 0.15f, 0.01f}}, true, true, Change::widen, false, east - 0.15f},
        {"above the slope", {{east - 0.15f, 0.47f}}, true, true, Change::widen, true, east - 0.15f},
        {"above, ahead", {{east, 0.2f}}, true, true, Change::none, true, east},
        {"behind", {{east + 3.0f, 0.02f}}, true, true, Change::turn, false, east + 3.0f},
        {"behind, given", {{east + 3.0f, 0.02f}}, false, false, Change::none, false, 0},
        {"far too steep", {{east, 1.3f}}, true, false, Change::none, false, 0},
        {"widen first",
         {{east + 3.0f, 0.02f}, {east - 0.15f, 0.01f}},
         true,
         true,
         Change::widen,
         false,
         east - 0.15f},
        {"nearer turn",
         {{east + 1.3f, 0.02f}, {east - 0.8f, 0.38f}},
         true,
         true,
         Change::turn,
         true,
         east - 0.8f},
    };
    for (const auto& c : cases) {
        const auto shown = LiveController::viewOfSummits(view, c.summits, band, c.mayTurn);
        ASSERT_EQ(shown.has_value(), c.shown) << c.what;
        if (!shown)
            continue;
        const bool turned = std::fabs(shown->azimuth - view.azimuth) > 1e-4f;
        const bool widened = shown->fieldOfView > view.fieldOfView + 1e-4f;
        EXPECT_EQ(turned, c.change == Change::turn) << c.what;
        EXPECT_EQ(widened, c.change == Change::widen) << c.what;
        EXPECT_LE(shown->fieldOfView, LiveController::kMaxArrivalFieldOfView + 1e-5f) << c.what;
        EXPECT_EQ(shown->altitude < -1e-4f, c.tilted) << c.what;
        EXPECT_LE(-shown->altitude, LiveController::kMaxArrivalTilt + 1e-5f) << c.what;
        // The summit stands in the middle columns, below the band.
        Sight summit{};
        for (const Sight& s : c.summits)
            if (std::fabs(s.azimuth - c.expectedAzimuth) < 1e-6f)
                summit = s;
        summit.azimuth =
            shown->azimuth + std::remainder(summit.azimuth - shown->azimuth, 6.2831853f);
        const auto [x, y] = seen(*shown, summit);
        EXPECT_GE(x, -0.6f) << c.what;
        EXPECT_LE(x, 0.6f) << c.what;
        EXPECT_LE(y, band + 1e-3f) << c.what;
        EXPECT_GE(y, -0.6f - 1e-3f) << c.what;
    }
}

TEST(DownloadDeferral, TwoHoursAfterLater) {
    EXPECT_FALSE(LiveController::questionDeferred(false, 10.0));
    EXPECT_TRUE(LiveController::questionDeferred(true, 7199.9));
    EXPECT_FALSE(LiveController::questionDeferred(true, 7200.0));
}

TEST_F(ControllerTest, FirstViewpointTeleportsAndReportsTheChange) {
    live_->loadViewpoint(northOf(0.0, "start"), true, 0);
    EXPECT_EQ(travelMode(), Teleport);
    const auto commands = drainCommands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].rfind("viewpoint changed lat=46.50000&lng=8.00000", 0), 0u)
        << commands[0];
    EXPECT_EQ(live_->renderState(), ScreenController::Active);
}

TEST_F(ControllerTest, AJourneyFillsTheViewpointLabelTexts) {
    live_->loadViewpoint(northOf(0.0, "start"), true, 0);
    auto& info = live_->panorama().viewpointInfo();
    ASSERT_TRUE(info.viewpoint());
    EXPECT_EQ(info.name(), "start");
    EXPECT_EQ(info.labelText(1, {0, 0}, 0, 2), "start\u200e");
    live_->setViewpointName("renamed");
    EXPECT_EQ(info.labelText(1, {0, 0}, 0, 2), "renamed\u200e");
    live_->setViewpointElevation(1200);
    EXPECT_EQ(info.labelText(1, {0, 0}, 0, 2), "renamed\u200e 1200\u2006m");
    // The unit's observer drops the cached text.
    EngineSettings::distanceUnit.set(1);
    EXPECT_EQ(info.labelText(1, {0, 0}, 0, 2), "renamed\u200e 3938\u2006ft");
    EngineSettings::distanceUnit.set(0);
}

// The label at the bottom says where the eye stands, frame by frame: the
// place's name with its height and the eye's offset above the ground,
// coordinates for a place without a name and while flying, nothing while
// the screen is paused.
TEST_F(ControllerTest, TheViewpointLabelSaysWhereTheEyeStands) {
    const auto shown = [this] {
        live_->update(false, 1.0 / 60.0);
        return live_->liveView().viewpointLabel->text;
    };
    EXPECT_EQ(shown(), "") << "no place yet";
    auto place = northOf(0.0, "Alvier");
    live_->loadViewpoint(place, true, 0);
    EXPECT_EQ(shown(), "Alvier\u200e");
    live_->setViewpointElevation(2343);
    EXPECT_EQ(shown(), "Alvier\u200e 2343\u2006m");
    live_->panorama().setElevationOffset(40.0f, 0.0f);
    EXPECT_EQ(shown(), "Alvier\u200e 2343\u2006m +40\u2006m");
    live_->panorama().setElevationOffset(2.0f, 0.0f);

    const auto unnamed = northOf(200.0, "");
    live_->loadViewpoint(unnamed, false, 0);
    const std::string coordinates = unnamed->latLng().toString(EngineSettings::coordinateFormat);
    ASSERT_FALSE(coordinates.empty());
    EXPECT_EQ(shown(), coordinates + "\u200e");

    live_->loadViewpoint(northOf(20000.0, "far"), true, 0);
    ASSERT_EQ(live_->renderState(), ScreenController::Flying);
    const std::string flying = shown();
    EXPECT_EQ(flying.find("far"), std::string::npos) << flying;
    EXPECT_NE(flying.find("\u00b0"), std::string::npos) << "the eye's coordinates: " << flying;
    EXPECT_NE(flying.find("\u2006m"), std::string::npos) << "the eye's height: " << flying;

    live_->setRenderState(ScreenController::Paused);
    EXPECT_EQ(shown(), "");
}

TEST_F(ControllerTest, AUnitChangeLaysOutTheLabelsAgain) {
    // The panorama's labels cache their glyph runs, heights included: a new
    // unit must drop them as a new text size does.
    struct CountingView : UiView {
        CountingView() : UiView({0, 0}, TopLeft, {10, 10}, "counting") {}
        void invalidateGlyphs() override { ++dropped; }
        int dropped = 0;
    };
    auto view = std::make_shared<CountingView>();
    live_->screenView()->addView(view);
    EngineSettings::distanceUnit.set(1);
    EXPECT_EQ(view->dropped, 1);
    EngineSettings::distanceUnit.set(0);
    EXPECT_EQ(view->dropped, 2);
}

TEST_F(ControllerTest, DistancesOnTheLinearWorldScaleChooseWalkOrFly) {
    live_->loadViewpoint(northOf(0.0), true, 0);
    live_->loadViewpoint(northOf(400.0), true, 0);
    EXPECT_EQ(travelMode(), Walk);
    // The next measure starts at the walk's end.
    live_->loadViewpoint(northOf(800.5), true, 0);
    EXPECT_EQ(travelMode(), Fly);
    EXPECT_EQ(live_->renderState(), ScreenController::Flying);
}

TEST_F(ControllerTest, NoAnimationOrNoVertexTexturesAlwaysTeleports) {
    live_->loadViewpoint(northOf(0.0), true, 0);
    live_->loadViewpoint(northOf(100.0), false, 0);
    EXPECT_EQ(travelMode(), Teleport);
    DeviceInfo::instance().supportsVertexTexture = false;
    live_->loadViewpoint(northOf(5000.0), true, 0);
    EXPECT_EQ(travelMode(), Teleport);
}

TEST_F(ControllerTest, DuringAFlightOnlyTheLastPendingViewpointLoads) {
    live_->loadViewpoint(northOf(0.0), true, 0);
    live_->loadViewpoint(northOf(5000.0, "flight"), true, 0);
    ASSERT_EQ(live_->renderState(), ScreenController::Flying);
    drainCommands();
    LogCapture log;
    live_->loadViewpoint(northOf(6000.0, "second"), true, 0);
    live_->loadViewpoint(northOf(7000.0, "third"), true, 1);
    EXPECT_EQ(log.count("still flying"), 2);
    EXPECT_TRUE(drainCommands().empty());
    ASSERT_TRUE(live_->pendingViewpoint());
    EXPECT_EQ(live_->pendingViewpoint()->name(), "third");
    EXPECT_EQ(live_->pendingViewpointMode(), 1);
    // The flight's settled event makes the screen active and loads the third.
    live_->onAnimationsStopped();
    EXPECT_FALSE(live_->pendingViewpoint());
    EXPECT_EQ(live_->journeyTarget()->name(), "third");
    EXPECT_EQ(travelMode(), Fly);  // 2000 m from the flight's end
    EXPECT_EQ(drainCommands().size(), 1u);
}

TEST_F(ControllerTest, MissingDataAsksInsteadOfStartingAndLaterDefersTheQuestion) {
    live_->loadViewpoint(northOf(0.0), true, 0);
    drainCommands();
    loader().missing = true;
    LogCapture log;
    live_->loadViewpoint(northOf(50000.0, "far"), true, 0);
    EXPECT_TRUE(log.contains("controller: download more data"));
    EXPECT_NE(live_->journeyTarget()->name(), "far");
    EXPECT_TRUE(drainCommands().empty()) << "no viewpoint changed for a refused journey";

    // A walk never runs the data check.
    live_->loadViewpoint(northOf(300.0, "near"), true, 0);
    EXPECT_EQ(live_->journeyTarget()->name(), "near");
    EXPECT_EQ(app_->downloadChecks, 1);

    // "later": the question stays away, so the journey starts.
    live_->onDownloadQuestion(123456789);
    ASSERT_TRUE(dialogs_->click(localizedString("later")));
    EXPECT_TRUE(live_->isDownloadQuestionBlocked());
    live_->loadViewpoint(northOf(50000.0, "far"), true, 0);
    EXPECT_EQ(live_->journeyTarget()->name(), "far");
    EXPECT_TRUE(log.contains("livecontroller: ask again in "));

    // Load kind 2 never checks.
    const int checks = app_->downloadChecks;
    live_->onAnimationsStopped();
    live_->loadViewpoint(northOf(200000.0, "kind2"), true, 2);
    EXPECT_EQ(app_->downloadChecks, checks);
}

TEST_F(ControllerTest, DownloadQuestionShowsTheSizeAndOffersLaterAndYes) {
    live_->onDownloadQuestion(123456789);
    ASSERT_FALSE(dialogs_->lines.empty());
    const std::string& alert = dialogs_->lines.back();
    EXPECT_NE(alert.find(localizedString("download_activity_downloadmoredata_question") +
                         " (123MB)"),
              std::string::npos)
        << alert;
    EXPECT_NE(alert.find("|" + localizedString("later") + "," + localizedString("yes")),
              std::string::npos);
    live_->onDownloadQuestion(1500);
    EXPECT_NE(dialogs_->lines.back().find("(1.5kB)"), std::string::npos);
    live_->onDownloadQuestion(999);
    EXPECT_NE(dialogs_->lines.back().find("(999B)"), std::string::npos);
}

TEST_F(ControllerTest, DownloadFinishedReloadsOrReports) {
    LogCapture log;
    live_->onDownloadFinished(2, 0, nullptr);
    EXPECT_EQ(dialogs_->lines.back(),
              "message " + localizedString("download_activity_datauptodate") + " 2.5");
    dialogs_->lines.clear();
    live_->onDownloadFinished(1, 0, nullptr);
    EXPECT_EQ(dialogs_->lines, std::vector<std::string>{"progress hide"});
    live_->onDownloadFinished(1, 5, nullptr);
    EXPECT_EQ(loader().resets, 1);
    EXPECT_TRUE(log.contains("controller: cannot find last viewpoint"));
    live_->onDownloadFinished(1, 5, northOf(0.0, "reloaded"));
    EXPECT_EQ(live_->journeyTarget()->name(), "reloaded");
}

// A place beside the data: the finest grid has no elevation under the eye.
// The person is told, and the ground without data is drawn plain; a place
// with ground under it says nothing and draws the sky as sky.
TEST_F(ControllerTest, NoElevationUnderTheEyeIsToldAndItsGroundDrawnPlain) {
    live_->loadViewpoint(northOf(0.0, "beside"), true, 0);
    RectDemData& finest = *graphics_->grids()->dems.front();
    const std::string told =
        "message " + localizedString("download_noelevation_here") + " 8.0";
    std::fill(finest.samples.begin(), finest.samples.end(), kVoidGridSample);
    finest.setLoaded(true);
    dialogs_->lines.clear();
    live_->onElevationDataLoaded(11);
    EXPECT_EQ(std::count(dialogs_->lines.begin(), dialogs_->lines.end(), told), 1)
        << ::testing::PrintToString(dialogs_->lines);
    EXPECT_TRUE(live_->panorama().bareGround());

    live_->loadViewpoint(northOf(30000.0, "inside"), true, 0);
    std::fill(finest.samples.begin(), finest.samples.end(),
              static_cast<int16_t>(1200 + RectDemData::kOffset));
    finest.setLoaded(true);
    dialogs_->lines.clear();
    live_->onElevationDataLoaded(11);
    EXPECT_EQ(std::count(dialogs_->lines.begin(), dialogs_->lines.end(), told), 0);
    EXPECT_FALSE(live_->panorama().bareGround());
}

// An update that brought tiles reloads the place (a jump, which clears the
// screen's pop-ups) and says so once the reloaded elevation has arrived: the
// message must outlast the reload.
TEST_F(ControllerTest, AnUpdateThatBroughtTilesSaysSoAfterTheReload) {
    live_->loadViewpoint(northOf(0.0, "here"), true, 0);
    dialogs_->lines.clear();
    live_->onDownloadFinished(DownloadJob::Update, 5, northOf(0.0, "here"));
    ASSERT_EQ(travelMode(), Teleport);
    live_->onElevationDataLoaded(-1);
    live_->onElevationDataLoaded(11);
    const std::string message =
        "message " + localizedString("download_activity_dataupdated") + " 2.5";
    const auto said = std::find(dialogs_->lines.begin(), dialogs_->lines.end(), message);
    ASSERT_NE(said, dialogs_->lines.end()) << ::testing::PrintToString(dialogs_->lines);
    EXPECT_EQ(std::find(said, dialogs_->lines.end(), "hide all"), dialogs_->lines.end())
        << "the message was hidden again: " << ::testing::PrintToString(dialogs_->lines);
}

TEST_F(ControllerTest, RenderStateNotifiesOnlyOnChange) {
    int calls = 0;
    live_->panorama().activeStateListeners() += [&](int) { ++calls; };
    const int state = live_->renderState();
    live_->setRenderState(state);
    EXPECT_EQ(calls, 0);
    live_->setRenderState(state == 1 ? 2 : 1);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(live_->panorama().framesToRender(), 3);
}

TEST_F(ControllerTest, StartWiresOnceAndPauseResumeSetTheRenderState) {
    const auto listeners = live_->panorama().activeStateListeners().size();
    live_->start();
    live_->stop();
    live_->start();
    EXPECT_EQ(live_->panorama().activeStateListeners().size(), listeners);
    live_->pause();
    EXPECT_EQ(live_->renderState(), ScreenController::Paused);
    live_->resume();
    EXPECT_EQ(live_->renderState(), ScreenController::Active);
}

TEST_F(ControllerTest, PinchAndScrollFactors) {
    struct Recorder : LiveController {
        using LiveController::LiveController;
        void pinchZoom(float factor, float) override { factors.push_back(factor); }
        void moveViewDirectionByPixel(float dx, float dy) override { moves.push_back({dx, dy}); }
        std::vector<float> factors;
        std::vector<PointF> moves;
    } recorder(*app_, components());
    recorder.onPinch({{30.0f, 40.0f}, {30.0f, 40.0f}});
    recorder.onPinch({{0.0f, 50.0f}, {0.0f, 70.0f}});
    recorder.onScroll({0.0f, {0.0f, 0.0f}});
    recorder.onScroll({10.0f, {0.0f, 0.0f}});
    recorder.onScroll({0.0f, {3.0f, -4.0f}});
    ASSERT_EQ(recorder.factors.size(), 3u);
    EXPECT_FLOAT_EQ(recorder.factors[0], 1.0f);
    EXPECT_FLOAT_EQ(recorder.factors[1], 1.1f);
    EXPECT_FLOAT_EQ(recorder.factors[2], 1.02f);
    ASSERT_EQ(recorder.moves.size(), 1u);
    EXPECT_EQ(recorder.moves[0].first, -4.0f);  // horizontal first
    EXPECT_EQ(recorder.moves[0].second, 3.0f);
}

TEST_F(ControllerTest, ArrivalWidensANarrowFieldOfViewExceptAfterAFlight) {
    live_->panorama().setFieldOfView(0.2f, 0.0f);
    live_->loadViewpoint(northOf(0.0), true, 0);
    EXPECT_FLOAT_EQ(live_->panorama().camera().fieldOfView(), 0.2f) << "the start keeps it";
    live_->onElevationDataLoaded(-1);
    live_->onElevationDataLoaded(11);
    for (int i = 0; i < 70; ++i)
        live_->update(false, 1.0 / 60.0);
    EXPECT_NEAR(live_->panorama().camera().fieldOfView(), 0.3926991f, 1e-6);
    EXPECT_TRUE(live_->journey()->hasElevations());

    live_->panorama().setFieldOfView(0.2f, 0.0f);
    live_->loadViewpoint(northOf(5000.0), true, 0);
    ASSERT_EQ(travelMode(), Fly);
    live_->onElevationDataLoaded(11);
    EXPECT_FLOAT_EQ(live_->panorama().camera().fieldOfView(), 0.2f);
}

// A direction a link names holds through the arrival: the data coming in
// and the frames after it keep it.
TEST_F(ControllerTest, ALinksDirectionHoldsThroughTheArrival) {
    live_->loadViewpoint(northOf(0.0), true, 0);
    live_->lookAt(4.712389f, -0.05f);
    live_->onElevationDataLoaded(-1);
    live_->onElevationDataLoaded(11);
    for (int i = 0; i < 70; ++i)
        live_->update(false, 1.0 / 60.0);
    EXPECT_NEAR(live_->panorama().camera().azimuth(), 4.712389f, 1e-5f);
    EXPECT_NEAR(live_->panorama().camera().altitude(), -0.05f, 1e-5f);
}

// A flight ends on the ground the finest new grid holds at the target, not
// at the height the eye had where it started (which left it inside a
// mountain after a flight from a valley to a summit).
TEST_F(ControllerTest, AFlightLandsOnTheFinestGridsGroundAtTheTarget) {
    live_->loadViewpoint(northOf(0.0), true, 0);
    live_->onElevationDataLoaded(-1);
    live_->onElevationDataLoaded(11);
    RectDemData& finest = *graphics_->grids()->dems.front();
    const auto fill = [&finest](int metres, bool loaded) {
        std::fill(finest.samples.begin(), finest.samples.end(),
                  static_cast<int16_t>(metres + RectDemData::kOffset));
        finest.setLoaded(loaded);
    };
    fill(476, true);
    live_->onElevationDataLoaded(11);
    ASSERT_FLOAT_EQ(live_->journey()->destinationElevation(), 476.0f);

    live_->loadViewpoint(northOf(12000.0), true, 0);
    ASSERT_EQ(travelMode(), Fly);
    fill(2571, true);
    live_->onElevationDataLoaded(11);
    EXPECT_FLOAT_EQ(live_->journey()->destinationElevation(), 2571.0f);

    // A grid that is not filled says nothing: the target's own elevation
    // or the present ground, whichever is higher.
    live_->loadViewpoint(northOf(30000.0), true, 0);
    ASSERT_EQ(travelMode(), Fly);
    fill(3000, false);
    live_->onElevationDataLoaded(11);
    EXPECT_FLOAT_EQ(live_->journey()->destinationElevation(),
                    live_->panorama().camera().terrainElevation());
}

// The first start sets its viewpoint before any elevation data is stored;
// the download's end loads the same place again (a jump, not a walk), so the
// eye then stands on the ground that arrived, at its offset above it.
TEST_F(ControllerTest, ElevationDataArrivingAfterTheViewpointPutsTheEyeOnTheGround) {
    auto place = northOf(0.0, "first");
    place->setElevationOffset(2.0f);
    live_->loadViewpoint(place, true, 0);
    live_->onElevationDataLoaded(-1);
    live_->onElevationDataLoaded(11);
    ASSERT_FLOAT_EQ(live_->panorama().camera().terrainElevation(), 0.0f) << "no data yet";

    RectDemData& finest = *graphics_->grids()->dems.front();
    std::fill(finest.samples.begin(), finest.samples.end(),
              static_cast<int16_t>(5603 + RectDemData::kOffset));
    finest.setLoaded(true);
    live_->onDownloadFinished(1, 9, place);
    ASSERT_EQ(travelMode(), Teleport);
    live_->onElevationDataLoaded(-1);
    live_->onElevationDataLoaded(11);
    const auto [eye, offset] = live_->panorama().camera().eyeElevation();
    EXPECT_FLOAT_EQ(live_->panorama().camera().terrainElevation(), 5603.0f);
    EXPECT_FLOAT_EQ(offset, 2.0f);
    EXPECT_FLOAT_EQ(eye, 5605.0f);
    EXPECT_FLOAT_EQ(live_->journey()->destinationElevation(), 5603.0f);
}

TEST_F(ControllerTest, DragTrackersMoveTheViewScaledByTheDensity) {
    struct Recorder : LiveController {
        using LiveController::LiveController;
        void moveViewDirectionByPixel(float dx, float dy) override { moves.push_back({dx, dy}); }
        std::vector<PointF> moves;
    } recorder(*app_, components());
    screenDisplay().setDensity(4.0f);  // k = 2 / sqrt(4) = 1
    recorder.update(false, 1.0 / 60.0);
    EXPECT_TRUE(recorder.moves.empty()) << "idle trackers move nothing";
    recorder.onTouchBegan({100.0f, 0.0f});
    recorder.onTouchMoved({100.0f, 10.0f});
    recorder.update(false, 1.0 / 60.0);
    ASSERT_EQ(recorder.moves.size(), 1u);
    EXPECT_FLOAT_EQ(std::fabs(recorder.moves[0].first), 10.0f);
    EXPECT_EQ(recorder.moves[0].second, 0.0f);
    screenDisplay().setDensity(1.0f);
}

}  // namespace
