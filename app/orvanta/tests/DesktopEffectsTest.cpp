// The engine's hint and rating prompts wait while anything covers the
// panorama: an alert, the menu or a screen such as History or the mark
// editor. The About page's version line names the machine and its system.
// A page that no browser opens is told.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <vector>

#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include "DesktopCloud.h"
#include "DesktopEffects.h"
#include "DesktopScreens.h"
#include "devices/tests/GpsdReplay.h"
#include "cloud/AppRater.h"
#include "shell/CommandHandler.h"
#include "shell/UserDefaults.h"
#include "testsupport/Skip.h"
#include "testsupport/WaitUntil.h"

namespace {

class NoClipboard final : public Clipboard {
public:
    bool setText(const std::string&) override { return false; }
    std::string text() const override { return {}; }
};

class History final : public Screen {
public:
    std::string title() const override { return "History"; }
};

/// What python3 prints for the program text, or nothing when it cannot run.
std::string python(const std::string& program) {
    int out[2];
    if (::pipe(out) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::execlp("python3", "python3", "-c", program.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : std::string();
}

TEST(DesktopScreens, TheVersionLineNamesTheMachinesModelAndItsSystem) {
    // Python's own reading of the model and of the system's release file.
    const std::string expected = python(
        "import platform, pathlib\n"
        "p = pathlib.Path('/sys/class/dmi/id/product_name')\n"
        "model = p.read_text().strip() if p.exists() else ''\n"
        "print((model or 'unknown') + ', ' + platform.freedesktop_os_release()['PRETTY_NAME'], end='')\n");
    if (expected.empty())
        ORVANTA_SKIP() << "python3 cannot read the release file here";
    EXPECT_EQ(DesktopScreens::versionLine(), std::string(ORVANTA_VERSION) + "\n" + expected);
}

/// The window's parts that the effects use, in a scratch folder; the tasks
/// posted to the UI thread wait in `posted`.
class DesktopEffectsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override {
        defaults.synchronize();  // nothing written into the folder once it is gone
        std::filesystem::remove_all(folder);
    }
    /// Runs the tasks posted so far; false when there were none.
    bool runPosted() {
        std::vector<std::function<void()>> tasks;
        {
            std::lock_guard lock(mutex);
            tasks.swap(posted);
        }
        for (auto& task : tasks)
            task();
        return !tasks.empty();
    }
    /// Searches a receiver that never answers (nothing listens on its port)
    /// and asks for the place: false when no question came.
    bool askForThePlaceWithoutAFix() {
        defaults.setText("location.source", "gpsd");
        defaults.setInteger("location.gpsd.port", 1);
        effects.pickPosition = [](std::function<void(double, double)>) {};
        effects.startLocationUpdates();
        return effects.offerPlaceOnMap() && alerts.front();
    }
    /// The front alert's title, message and button titles.
    std::vector<std::string> frontTexts() const {
        std::vector<std::string> texts{alerts.front()->title, alerts.front()->message};
        for (const auto& action : alerts.front()->actions)
            texts.push_back(action.title);
        return texts;
    }

    const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) /
                                         ("desktop-effects-" + std::to_string(::getpid()));
    UserDefaults defaults{(folder / "settings.json").string()};
    AlertCenter alerts;
    Toasts toasts;
    SidePanel sidePanel;
    NoClipboard clipboard;
    LocalizedStrings strings;
    MainController_Bridge bridge;
    std::mutex mutex;
    std::vector<std::function<void()>> posted;
    DesktopEffects effects{bridge, DesktopEffects::Ui{alerts, toasts, sidePanel, clipboard, strings, defaults,
                                                      [this](std::function<void()> task) {
                                                          std::lock_guard lock(mutex);
                                                          posted.push_back(std::move(task));
                                                      },
                                                      (folder / "photos").string()}};
};

TEST_F(DesktopEffectsTest, ThePanoramaIsInFrontOnlyWhenNothingCoversIt) {
    ScreenStack screens;
    effects.screens = &screens;
    EXPECT_TRUE(effects.panoramaInFront());

    screens.push(std::make_shared<History>());
    EXPECT_FALSE(effects.panoramaInFront()) << "History covers it";

    // The engine's "display hint" then only logs and tries later.
    auto log = std::make_shared<std::ostringstream>();
    const auto previous = spdlog::default_logger();
    spdlog::set_default_logger(std::make_shared<spdlog::logger>(
        "test", std::make_shared<spdlog::sinks::ostream_sink_mt>(*log)));
    Settings settings(defaults, true);
    CommandHandler handler(effects, defaults, settings);
    EXPECT_FALSE(handler.handle("display hint", true));
    spdlog::set_default_logger(previous);
    EXPECT_NE(log->str().find("showing hint not possible. try later"), std::string::npos) << log->str();

    screens.pop();
    screens.commit();
    EXPECT_TRUE(effects.panoramaInFront());
    sidePanel.open();
    EXPECT_FALSE(effects.panoramaInFront()) << "the menu covers it";
    sidePanel.close();
    alerts.present({"Title", "Message", {}, {}});
    EXPECT_FALSE(effects.panoramaInFront()) << "an alert covers it";
}

// The engine's rating hint on a desktop: without a store address it is only
// logged, so nothing is recorded and it comes again the next day it is due;
// with one the window asks, and the request is recorded.
TEST_F(DesktopEffectsTest, ARatingIsAskedOnlyWithAStoreAddressAndRecordedOnlyWhenAsked) {
    ScreenStack screens;
    effects.screens = &screens;
    UiTaskScheduler scheduler;
    DesktopCloud cloud(bridge, defaults, (folder / "support").string(),
                       (folder / "documents").string(),
                       DesktopCloud::Ui{alerts, screens, sidePanel, toasts, strings, scheduler, [] {}});
    effects.cloud = &cloud;
    Settings settings(defaults, true);
    CommandHandler handler(effects, defaults, settings);
    // No update question is due, so the hint is the rating's: four days of
    // use seen, and today is another one.
    defaults.setDate("updatereminder.nextrun",
                     std::chrono::system_clock::now() + std::chrono::hours(24));
    defaults.setInteger(AppRater::kDaysKey, 4);
    defaults.setInteger(AppRater::kTodayKey, 0);

    EXPECT_FALSE(cloud.requestReview()) << "no store address";
    defaults.setInteger(AppRater::kTodayKey, 0);
    handler.handle("display hint", true);
    EXPECT_EQ(alerts.front(), nullptr);
    EXPECT_FALSE(defaults.integer(AppRater::kLastVersionKey));
    EXPECT_EQ(defaults.integer(AppRater::kDaysKey), 5) << "counted on, so due again";

    defaults.setText(DesktopCloud::kStoreHostKey, "store.example.org");
    defaults.setText(DesktopCloud::kStoreAppIdKey, "1234");
    defaults.setInteger(AppRater::kTodayKey, 0);
    handler.handle("display hint", true);
    ASSERT_NE(alerts.front(), nullptr);
    EXPECT_EQ(frontTexts().back(), "Write a review");
    EXPECT_EQ(defaults.integer(AppRater::kDaysKey), 0);
    EXPECT_EQ(defaults.integer(AppRater::kLastVersionKey), effects.appBuildNumber());
}

TEST_F(DesktopEffectsTest, APageNoBrowserOpensIsToldWithItsAddress) {
    // An xdg-open that finds no browser, as on a desktop without one.
    std::filesystem::create_directories(folder / "bin");
    std::ofstream(folder / "bin" / "xdg-open") << "#!/bin/sh\nexit 3\n";
    std::filesystem::permissions(folder / "bin" / "xdg-open", std::filesystem::perms::owner_all);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    ::setenv("PATH", ((folder / "bin").string() + ":" + path).c_str(), 1);
    effects.openWebAddress("https://www.orvanta.example/manual/");
    const bool told = waitUntil([this] {
        std::lock_guard lock(mutex);
        return !posted.empty();
    });
    ::setenv("PATH", path.c_str(), 1);
    ASSERT_TRUE(told) << "the failure never reached the window";
    runPosted();
    ASSERT_TRUE(alerts.front());
    EXPECT_NE(alerts.front()->message.find("https://www.orvanta.example/manual/"), std::string::npos)
        << alerts.front()->message;
}

/// The no-position question offers waiting only while the search runs; once
/// it has ended without a fix, the map is what is left.
TEST_F(DesktopEffectsTest, TheNoPositionQuestionStopsOfferingToWaitWhenTheSearchEnds) {
    ASSERT_TRUE(askForThePlaceWithoutAFix());
    const auto titles = [this] {
        const std::vector<std::string> texts = frontTexts();
        return std::vector<std::string>(texts.begin() + 2, texts.end());
    };
    EXPECT_EQ(titles(), (std::vector<std::string>{"Wait", "Map"}));
    EXPECT_NE(alerts.front()->message.find("wait for a fix"), std::string::npos);

    effects.stopLocationUpdates();  // the search's time-out
    ASSERT_TRUE(alerts.front());
    EXPECT_EQ(titles(), (std::vector<std::string>{"Close", "Map"}));
    EXPECT_EQ(alerts.front()->message.find("wait"), std::string::npos) << alerts.front()->message;
    EXPECT_NE(alerts.front()->message.find("has ended"), std::string::npos) << alerts.front()->message;
    EXPECT_EQ(alerts.size(), 1u);
}

/// A fix that comes while the question is up answers it: the question
/// closes and the position is the one used.
TEST_F(DesktopEffectsTest, AFixArrivingWhileTheNoPositionQuestionIsUpClosesIt) {
    if (!devices_test::GpsdReplay::available())
        ORVANTA_SKIP() << "gpsd or its Python module missing (scripts/packages/devices.txt)";
    std::filesystem::create_directories(folder / "gpsd");
    // Fixes every 0.2 s for a few seconds: gpsd's client watches by then.
    std::string fixes;
    for (int i = 0; i < 20; ++i)
        fixes += devices_test::nmeaFix(std::chrono::system_clock::now(), 47.14, 9.52, 0.9);
    devices_test::GpsdReplay replay(folder / "gpsd", fixes);
    ASSERT_TRUE(waitUntil([&replay] { return replay.listening(); }, std::chrono::seconds(60)))
        << "gpsd never listened";
    defaults.setText("location.source", "gpsd");
    defaults.setInteger("location.gpsd.port", std::stoi(replay.port()));
    effects.pickPosition = [](std::function<void(double, double)>) {};
    effects.startLocationUpdates();
    ASSERT_TRUE(effects.offerPlaceOnMap());
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts.front()->actions.front().title, "Wait");

    replay.release();
    const bool fixed = waitUntil([this] {
        runPosted();
        return effects.ownPosition().has_value();
    }, std::chrono::seconds(60));
    effects.stopLocationUpdates();
    ASSERT_TRUE(fixed) << "no fix came through gpsd";
    EXPECT_NEAR(effects.ownPosition()->latitude, 47.14, 1e-4);
    EXPECT_NEAR(effects.ownPosition()->longitude, 9.52, 1e-4);
    EXPECT_EQ(alerts.size(), 0u) << alerts.front()->message;
    EXPECT_TRUE(effects.offerPlaceOnMap()) << "nothing more to watch";
    EXPECT_EQ(alerts.size(), 0u) << "asked again";
}

/// The question is told in the person's language, waiting and after the
/// search has ended.
TEST_F(DesktopEffectsTest, TheNoPositionQuestionSpeaksTheTablesLanguage) {
    std::ofstream(folder / "de.json") << R"({"location_nofix_wait": "Noch keine Position.",
        "location_nofix_searchended": "Die Suche ist beendet.", "wait": "Warten", "map": "Karte",
        "close": "Schliessen", "download_installdata": "Daten installieren"})";
    strings = LocalizedStrings::load(folder.string(), "de");
    ASSERT_EQ(strings.language(), "de");
    ASSERT_TRUE(askForThePlaceWithoutAFix());
    EXPECT_EQ(frontTexts(),
              (std::vector<std::string>{"Daten installieren", "Noch keine Position.", "Warten", "Karte"}));
    effects.stopLocationUpdates();
    ASSERT_TRUE(alerts.front());
    EXPECT_EQ(frontTexts(),
              (std::vector<std::string>{"Daten installieren", "Die Suche ist beendet.", "Schliessen", "Karte"}));
    EXPECT_EQ(alerts.size(), 1u);
}

}  // namespace
