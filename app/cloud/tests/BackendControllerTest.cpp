// The backend controller's own state: the network monitor's reports, the
// periodic synchronisation and the one-time account question.

#include <algorithm>
#include <chrono>
#include <functional>

#include <gtest/gtest.h>

#include "BackendTestSupport.h"
#include "CloudFakes.h"
#include "FaultProxy.h"
#include "cloud/BackendController.h"
#include "cloud/CloudLog.h"
#include "cloud/CloudText.h"

using namespace cloudtest;

namespace {

class BackendControllerTest : public ::testing::Test {
protected:
    BackendControllerTest() {
        BackendConfig config;
        config.appId = "test";
        config.serverUrl = "http://127.0.0.1:9/parse";  // nothing listens: no request may be made
        client = std::make_unique<BackendClient>(config, ui);
        controller = std::make_unique<BackendController>(*client, engine, ui, defaults, "/tmp/photos",
                                                         [this] {
                                                             auto made = std::make_unique<ThreadedFakeMonitor>();
                                                             made->live = &liveMonitors;
                                                             ++liveMonitors;
                                                             ++madeMonitors;
                                                             monitor = made.get();
                                                             return made;
                                                         });
    }

    // Before the controller: its monitor counts itself out when destroyed.
    int madeMonitors = 0;
    int liveMonitors = 0;
    cloudtest::ManualScheduler ui;
    RecordingEngine engine;
    MemoryDefaults defaults;
    std::unique_ptr<BackendClient> client;
    std::unique_ptr<BackendController> controller;
    ThreadedFakeMonitor* monitor = nullptr;
};

TEST_F(BackendControllerTest, MonitorReportsReachTheUiThreadOnly) {
    controller->startNetworkMonitor();
    controller->startNetworkMonitor();
    ASSERT_NE(monitor, nullptr);
    EXPECT_EQ(monitor->starts, 2);
    monitor->report(true);
    // Reported on the monitor's thread: nothing changed until the UI runs it.
    EXPECT_FALSE(controller->connected());
    ui.drain();
    EXPECT_TRUE(controller->connected());
    // Nobody is logged in: the timer runs, but no request is sent.
    EXPECT_EQ(ui.calls.size(), 1u);
    EXPECT_EQ(ui.calls.begin()->second.first, std::chrono::minutes(15));
    EXPECT_EQ(client->pending(), 0u);

    // A repeated "up" changes nothing; "down" cancels the timer.
    monitor->report(true);
    ui.drain();
    EXPECT_EQ(ui.calls.size(), 1u);
    monitor->report(false);
    ui.drain();
    EXPECT_FALSE(controller->connected());
    EXPECT_TRUE(ui.calls.empty());
}

TEST_F(BackendControllerTest, PausingCancelsTheMonitorAndResumingMakesANewOne) {
    controller->stopNetworkMonitor();  // none yet: nothing happens
    controller->startNetworkMonitor();
    ASSERT_NE(monitor, nullptr);
    EXPECT_TRUE(controller->networkMonitorRunning());
    controller->stopNetworkMonitor();
    EXPECT_FALSE(controller->networkMonitorRunning());
    EXPECT_EQ(liveMonitors, 0) << "the paused monitor is gone";
    controller->startNetworkMonitor();
    EXPECT_TRUE(controller->networkMonitorRunning());
    // Counted, not compared by address: the new one may reuse the old one's memory.
    EXPECT_EQ(madeMonitors, 2);
    EXPECT_EQ(liveMonitors, 1);
    EXPECT_EQ(monitor->starts, 1);
    monitor->report(true);
    ui.drain();
    EXPECT_TRUE(controller->connected());
}

TEST_F(BackendControllerTest, TheTimerSyncsAndRearmsItself) {
    controller->onPathUpdate(true, "up");
    ASSERT_EQ(ui.calls.size(), 1u);
    ASSERT_TRUE(ui.fire());
    EXPECT_EQ(ui.calls.size(), 1u);  // the next one, 15 minutes on
    EXPECT_EQ(client->pending(), 0u);
}

TEST_F(BackendControllerTest, TheAccountQuestionComesOncePerInstallation) {
    RecordingPresenter presenter;
    int opened = 0;
    controller->askForAccountCreation(presenter, [&] { ++opened; });
    EXPECT_TRUE(presenter.alerts.empty());  // offline
    controller->onPathUpdate(true, "up");
    controller->askForAccountCreation(presenter, [&] { ++opened; });
    ASSERT_EQ(presenter.alerts.size(), 1u);
    EXPECT_TRUE(defaults.boolean(BackendController::kDontAskKey).value_or(false));
    const auto& alert = *presenter.alerts[0];
    EXPECT_EQ(alert.title, cloudText("marks"));
    EXPECT_EQ(alert.message, cloudText("account_create"));
    ASSERT_EQ(alert.actions.size(), 2u);
    EXPECT_EQ(alert.actions[0].title, cloudText("no"));
    EXPECT_EQ(alert.actions[1].title, cloudText("yes"));
    EXPECT_FALSE(alert.actions[0].handler);
    EXPECT_EQ(opened, 0);
    controller->askForAccountCreation(presenter, [&] { ++opened; });
    EXPECT_EQ(presenter.alerts.size(), 1u);

    defaults.bools.clear();
    controller->askForAccountCreation(presenter, [&] { ++opened; });
    ASSERT_EQ(presenter.alerts.size(), 2u);
    presenter.alerts[1]->actions[1].handler();
    EXPECT_EQ(opened, 1);
}

// Where the monitor sees no network, the backend's answers decide: any
// answer (an error too) connects, with the 15-minute timer, and a request
// that reaches nothing disconnects; a network that went away makes an
// earlier answer old news, and while the monitor sees one the device stays
// connected whatever the backend does. The backend here is a proxy that
// answers by itself or refuses every connection.
TEST(BackendConnection, TheBackendsAnswersDecideWhereTheMonitorSeesNoNetwork) {
    FaultProxy proxy("http://127.0.0.1:9/parse");
    BackendConfig config;
    config.appId = "test";
    config.serverUrl = proxy.url();
    cloudtest::ManualScheduler ui;
    RecordingEngine engine;
    MemoryDefaults defaults;
    BackendClient client(config, ui);
    BackendController controller(client, engine, ui, defaults, "/tmp/photos",
                                 [] { return std::make_unique<ThreadedFakeMonitor>(); });
    const auto ask = [&](FaultProxy::Mode mode) {
        proxy.setMode(mode);
        bool done = false;
        client.callFunction("dateNow", nlohmann::json::object(), [&](const auto&, auto) { done = true; });
        ASSERT_TRUE(pumpUntil(ui, [&] { return done; }));
    };
    const auto timerRuns = [&] {
        return std::any_of(ui.calls.begin(), ui.calls.end(), [](const auto& call) {
            return call.second.first == std::chrono::minutes(BackendController::kSyncMinutes);
        });
    };
    const struct {
        const char* step;
        std::function<void()> act;
        bool connected;
    } steps[] = {
        {"the first report: no network", [&] { controller.onPathUpdate(false, "none"); }, false},
        {"an answer, an error too", [&] { ask(FaultProxy::Mode::Status500); }, true},
        {"the same report again", [&] { controller.onPathUpdate(false, "none"); }, true},
        {"a request that reaches nothing", [&] { ask(FaultProxy::Mode::Refuse); }, false},
        {"an answer again", [&] { ask(FaultProxy::Mode::Status500); }, true},
        {"a network", [&] { controller.onPathUpdate(true, "eth0"); }, true},
        {"the network gone", [&] { controller.onPathUpdate(false, "none"); }, false},
        {"a network, the backend away", [&] {
             controller.onPathUpdate(true, "eth0");
             ask(FaultProxy::Mode::Refuse);
         }, true},
    };
    for (const auto& step : steps) {
        step.act();
        EXPECT_EQ(controller.connected(), step.connected) << step.step;
        EXPECT_EQ(timerRuns(), step.connected) << step.step;
    }
    // Nobody is logged in: a new connection syncs nothing.
    EXPECT_EQ(proxy.count("/functions/markFindNewerThan"), 0);
    EXPECT_EQ(proxy.count("/functions/deviceUpdateStats"), 0);
    EXPECT_EQ(client.pending(), 0u);
}

TEST_F(BackendControllerTest, NoSyncWithoutUserConnectionOrStorage) {
    bool finished = false;
    controller->syncMarksFromList([&] { finished = true; });
    EXPECT_TRUE(finished);
    EXPECT_FALSE(controller->markSyncInProgress());
    controller->onPathUpdate(true, "up");
    controller->sync();
    controller->syncStats({});
    EXPECT_EQ(client->pending(), 0u);
}

}  // namespace
