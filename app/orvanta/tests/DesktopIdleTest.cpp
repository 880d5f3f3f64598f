// An idle window draws nothing, whatever it shows: the real application on
// SDL's off-screen driver (llvmpipe), driven turn by turn. Once a screen
// or the menu is up and the picture has settled, further turns of the loop
// without input compose no frame; an event composes a few, then it sleeps
// again. Turns are counted, no time is measured.

#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include <nlohmann/json.hpp>

#include "DesktopApp.h"
#include "UiProbe.h"
#include "app/Common/bridge/MainController_Bridge.h"
#include "base/BuildTree.h"
#include "shell/UserDefaults.h"
#include "testsupport/Skip.h"

namespace fs = std::filesystem;

namespace {

/// Turns the loop (each may wait a little for the engine's threads) until
/// the engine is set up, its picture settled and 20 turns drew nothing.
bool settle(DesktopApp& app) {
    MainController_Bridge& bridge = app.screen().bridge();
    for (int i = 0; i < 600; ++i) {
        app.step(20);
        if (!bridge.isInfrastructureInitialized() || !bridge.renderer_pictureSettled())
            continue;
        const long long before = app.framesDrawn();
        for (int k = 0; k < 20; ++k)
            app.step(0);
        if (app.framesDrawn() == before)
            return true;
    }
    return false;
}

/// Frames drawn over `turns` turns of the loop without input.
long long framesOver(DesktopApp& app, int turns) {
    const long long before = app.framesDrawn();
    for (int i = 0; i < turns; ++i)
        app.step(0);
    return app.framesDrawn() - before;
}

nlohmann::json readReport(const fs::path& file) {
    std::ifstream in(file);
    return nlohmann::json::parse(in, nullptr, false);
}

void pushKey(SDL_Keycode key) {
    for (Uint32 type : {SDL_KEYDOWN, SDL_KEYUP}) {
        SDL_Event event{};
        event.type = type;
        event.key.keysym.sym = key;
        event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        SDL_PushEvent(&event);
    }
}

class DesktopIdle : public ::testing::Test {
protected:
    void SetUp() override {
        work_ = fs::temp_directory_path() / ("orvanta-idle-" + std::to_string(::getpid()));
        fs::remove_all(work_);
        fs::create_directories(work_);
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("XDG_RUNTIME_DIR", work_.c_str(), 1);
        DesktopApp::Options options;
        const fs::path resources = fs::path(buildtree::binaryDir()) / "resources";
        options.paths = {(work_ / "support").string(), (work_ / "documents").string(),
                         (work_ / "caches").string(), resources.string(),
                         (fs::path(buildtree::sourceDir()) / "data" / "locales").string()};
        options.hidden = true;
        options.width = 640;
        options.height = 400;
        defaults_ = std::make_unique<UserDefaults>((work_ / "settings.json").string());
        // No start-up news over the window.
        defaults_->setInteger("newsid", 1000000);
        app_ = std::make_unique<DesktopApp>(options);
        if (!app_->start(*defaults_))
            ORVANTA_SKIP() << "no off-screen window: " << app_->error();
    }
    void TearDown() override {
        app_.reset();
        defaults_.reset();
        std::error_code error;
        fs::remove_all(work_, error);
    }

    fs::path work_;
    std::unique_ptr<UserDefaults> defaults_;
    std::unique_ptr<DesktopApp> app_;
};

TEST_F(DesktopIdle, TheMenuDrawsNothingOnceSettledAndTheWindowKeepsAMinimumSize) {
    DesktopApp& app = *app_;
    // The bare window settles first (no data: nothing to fetch).
    ASSERT_TRUE(settle(app)) << "the bare window never stopped drawing";

    // The side menu: a few frames for the event, then none.
    pushKey(SDLK_F10);
    EXPECT_GT(framesOver(app, 20), 0) << "the menu was not drawn";
    EXPECT_EQ(framesOver(app, 100), 0) << "the open menu keeps drawing";

    // A key over it draws again, then nothing.
    pushKey(SDLK_DOWN);
    EXPECT_GT(framesOver(app, 20), 0);
    EXPECT_EQ(framesOver(app, 100), 0);

    // The menu closes: composed once without it, then nothing.
    pushKey(SDLK_ESCAPE);
    EXPECT_GT(framesOver(app, 20), 0);
    EXPECT_EQ(framesOver(app, 100), 0);

    // The window tests' report: a settle marker taken while idle draws
    // nothing and is told back at once as idle and settled; one taken with
    // input is told at the end of its turn, settled only once it is drawn.
    const fs::path probe = work_ / "probe.json";
    UiProbe::enable(probe.string());
    UiProbe::marker(1);
    EXPECT_EQ(framesOver(app, 20), 0) << "the marker made the idle window draw";
    nlohmann::json report = readReport(probe);
    EXPECT_EQ(report.value("marker", 0LL), 1);
    EXPECT_TRUE(report.value("idle", false));
    EXPECT_TRUE(report.value("settled", false));
    pushKey(SDLK_F10);
    UiProbe::marker(2);
    app.step(0);
    report = readReport(probe);
    EXPECT_EQ(report.value("marker", 0LL), 2);
    EXPECT_FALSE(report.value("idle", true)) << "told idle in the turn that took the input";
    EXPECT_FALSE(report.value("settled", true)) << "told settled in the turn that took the input";
    EXPECT_GT(framesOver(app, 20), 0) << "the menu was not drawn";
    EXPECT_EQ(framesOver(app, 100), 0);
    report = readReport(probe);
    EXPECT_EQ(report.value("marker", 0LL), 2);
    EXPECT_TRUE(report.value("idle", false)) << "the settled window was not told idle";
    EXPECT_TRUE(report.value("settled", false));
    EXPECT_EQ(report.value("frames", 0LL), app.framesDrawn());
    UiProbe::enable({});

    // (One window per process: the engine is process-wide.) It keeps a
    // size in which the controls have their room.
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    ASSERT_NE(window, nullptr);
    SDL_SetWindowSize(window, 160, 90);
    int width = 0, height = 0;
    SDL_GetWindowSize(window, &width, &height);
    EXPECT_EQ(width, DesktopApp::kMinimumWidth);
    EXPECT_EQ(height, DesktopApp::kMinimumHeight);
}

}  // namespace
