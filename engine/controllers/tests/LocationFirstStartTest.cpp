#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "controllers/FirstStartupController.h"
#include "controllers/LocationController.h"
#include "controllers/tests/ControllerFixture.h"
#include "testsupport/LogCapture.h"

namespace {

using controllertest::ControllerTest;

/// The live controller's fixture with a location controller on a clock the
/// test moves, and the first-start flow beside it.
class LocationTest : public ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        location_ =
            std::make_unique<LocationController>(*app_, components(), [this] { return now_; });
        location_->gpsStateListeners() += [this](int state) { gpsStates_.push_back(state); };
    }
    /// Moves the clock to `seconds` after the start and runs the frame check.
    void at(double seconds) {
        now_ = 1000.0 + seconds;
        location_->checkTimeout();
    }
    void startTracking() {
        now_ = 1000.0;
        location_->start();
        drainCommands();
    }

    double now_ = 1000.0;
    std::unique_ptr<LocationController> location_;
    std::vector<int> gpsStates_;
};

TEST_F(LocationTest, TimeoutRungsAreStrictOnTimeAndInclusiveOnAccuracy) {
    struct Case {
        float accuracy;
        double stillActiveAt, stoppedAt;
    } const cases[] = {{20.0f, 15.0, 15.001}, {21.0f, 30.0, 30.001}, {65.0f, 30.0, 30.001},
                       {66.0f, 45.0, 45.001}, {200.0f, 45.0, 45.001}};
    for (const auto& c : cases) {
        startTracking();
        location_->updateLocation(46.5, 8.0, c.accuracy, 500.0f, 5.0f);
        at(c.stillActiveAt);
        EXPECT_TRUE(location_->isActive()) << c.accuracy;
        at(c.stoppedAt);
        EXPECT_FALSE(location_->isActive()) << c.accuracy;
        EXPECT_EQ(drainCommands().back(), "locationmanager stop");
    }
}

TEST_F(LocationTest, NoUsableFixFailsAfterNinetySecondsWithTheGpsError) {
    startTracking();
    location_->updateLocation(46.5, 8.0, 201.0f, 0.0f, 0.0f);
    LogCapture log;
    at(90.0);
    EXPECT_TRUE(location_->isActive());
    at(90.001);
    EXPECT_FALSE(location_->isActive());
    EXPECT_TRUE(log.contains("Cannot find a location. Stop after 90 secs"));
}

TEST_F(LocationTest, FixAcceptance) {
    startTracking();
    location_->updateLocation(46.5, 8.0, 2500.0f, 0.0f, 0.0f);
    EXPECT_EQ(location_->bestAccuracy(), LocationController::kNoAccuracy) << "2500 m is dropped";
    location_->updateLocation(46.5, 8.0, 50.0f, 0.0f, 0.0f);
    EXPECT_EQ(location_->bestAccuracy(), 50.0f);
    // Worse than the best: dropped.
    location_->updateLocation(46.6, 8.0, 60.0f, 0.0f, 0.0f);
    EXPECT_EQ(location_->bestAccuracy(), 50.0f);
    // Equal to the best and moved: taken. Same spot and equally accurate: dropped.
    location_->updateLocation(46.6, 8.0, 50.0f, 0.0f, 0.0f);
    EXPECT_NEAR(live_->journeyTarget()->latitude(), 46.6, 1e-9);
    const auto before = live_->journey();
    location_->updateLocation(46.60004, 8.00004, 50.0f, 0.0f, 0.0f);
    EXPECT_EQ(live_->journey(), before);
    // A more accurate fix at the same spot is taken, so tracking can stop at 15 s.
    location_->updateLocation(46.60004, 8.00004, 10.0f, 0.0f, 0.0f);
    EXPECT_EQ(location_->bestAccuracy(), 10.0f);
    at(15.001);
    EXPECT_FALSE(location_->isActive());
    EXPECT_EQ(live_->journeyTarget()->source(), ViewPointSource::GPS);
}

TEST_F(LocationTest, PreciseFixesAreLoggedOnlyAtDebugLevel) {
    startTracking();
    LogCapture log;
    location_->updateLocation(46.123456, 8.654321, 10.0f, 0.0f, 0.0f);
    int logged = 0;
    for (const auto& line : log.lines())
        if (line.find("46.123456") != std::string::npos || line.find("46.12346") != std::string::npos) {
            EXPECT_EQ(line.rfind("[D]", 0), 0u) << line;
            ++logged;
        }
    // The fix is logged (for a developer), only never above debug level.
    EXPECT_GT(logged, 0) << ::testing::PrintToString(log.lines());
}

TEST_F(LocationTest, StartAndStopTwiceSendOneCommandEach) {
    location_->start();
    location_->start();
    location_->stop();
    location_->stop();
    EXPECT_EQ(drainCommands(),
              (std::vector<std::string>{"locationmanager start", "locationmanager stop"}));
    EXPECT_EQ(gpsStates_, (std::vector<int>{1, 0}));
}

TEST(FirstStartAccuracy, GrowsWithTheWaitingTime) {
    EXPECT_EQ(FirstStartupController::acceptedAccuracy(8.0f), 100.0f);
    EXPECT_EQ(FirstStartupController::acceptedAccuracy(8.01f), 400.0f);
    EXPECT_EQ(FirstStartupController::acceptedAccuracy(30.01f), 1500.0f);
    EXPECT_EQ(FirstStartupController::acceptedAccuracy(45.01f), 15000.0f);
}

/// The first-start flow driven by frames: GPS starts 1.5 s after the
/// location step appears, positions are judged a second after they arrive.
TEST_F(ControllerTest, FirstStartStartsGpsAndChecksPositionsAgainOnASecondRun) {
    FirstStartupController first(*app_, components());
    for (int run = 0; run < 2; ++run) {
        first.start();
        ASSERT_NE(first.startupDialog(), nullptr);
        first.goOn();
        EXPECT_TRUE(first.isLocationStepShown());
        first.update(1.5);
        EXPECT_TRUE(drainCommands().empty()) << "not at exactly the delay";
        first.update(0.01);
        EXPECT_EQ(drainCommands(), std::vector<std::string>{"locationmanager start"}) << run;
        auto fix = northOf(0.0);
        fix->setHorizAccuracy(50.0f);
        first.update(4.0);
        first.onPosition(fix);
        first.update(1.01);  // checked at 6.5 s: more than 5 s waited, 50 m <= 100 m
        EXPECT_EQ(first.position(), fix);
        first.askCancel(true);
        ASSERT_TRUE(clickDialogButton(localizedString("yes")));
        EXPECT_EQ(drainCommands(), (std::vector<std::string>{"locationmanager stop",
                                                             "download cancel"}));
        EXPECT_FALSE(first.isActive());
    }
}

/// A precise fix (a fixed position) ends the location step at the next
/// frame; a rough one waits for the five seconds in which a receiver settles.
TEST_F(ControllerTest, FirstStartTakesAPreciseFixAtOnce) {
    for (const float accuracy : {10.0f, 50.0f}) {
        FirstStartupController first(*app_, components());
        first.start();
        first.goOn();
        first.update(1.51);
        drainCommands();
        auto fix = northOf(0.0);
        fix->setHorizAccuracy(accuracy);
        first.onPosition(fix);
        first.update(0.02);
        const auto commands = drainCommands();
        if (accuracy <= 20.0f)
            EXPECT_EQ(commands, std::vector<std::string>{"locationmanager stop"}) << accuracy;
        else
            EXPECT_TRUE(commands.empty()) << accuracy;
        first.close();
    }
}

/// A position that is there at once (a fixed position) is asked for as the
/// location step appears and taken at the next frame: no wait for a receiver.
TEST_F(ControllerTest, FirstStartAsksAFixedPositionWithoutTheWait) {
    FirstStartupController first(*app_, components());
    first.start(true);
    first.goOn();
    EXPECT_EQ(drainCommands(), std::vector<std::string>{"locationmanager start"});
    auto fix = northOf(0.0);
    fix->setHorizAccuracy(10.0f);
    first.onPosition(fix);
    first.update(0.02);
    EXPECT_EQ(drainCommands(), std::vector<std::string>{"locationmanager stop"});
    EXPECT_EQ(first.position(), fix);
    // Past the receiver's wait nothing starts a second search.
    first.update(2.0);
    EXPECT_TRUE(drainCommands().empty());
    first.close();
}

}  // namespace
