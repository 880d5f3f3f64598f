// The bridge over a real engine on Mesa's EGL (surfaceless): the life cycle,
// frames and commands, the label atlas, touches, a capture read back and the
// links of a loaded viewpoint. Skipped where no EGL display exists.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "BridgeTestPeer.h"
#include "BridgeTestSupport.h"
#include "app/Common/bridge/MainController_Bridge.h"
#include "base/BuildTree.h"
#include "controllers/ScreenController.h"
#include "core/DeviceInfo.h"
#include "core/EngineSettings.h"
#include "core/MainApp.h"
#include "render/GraphicsContext.h"
#include "render/PanoramaRenderer.h"
#include "testsupport/Skip.h"
#include "testsupport/WaitUntil.h"
#include "ui/texture/ExternalTexture.h"
#include "ui/views/BaseView.h"
#include "ui/widgets/UiView.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

/// A widget over the whole screen that records what reaches it.
class ProbeView : public UiView {
public:
    ProbeView() : UiView(PointF(0, 0), Anchor(0), SizeF(1.0e6f, 1.0e6f), "probe") {}
    void invalidateGlyphs() override { ++invalidations; }
    bool hitTest(PointF point) const override {
        hits.push_back(point);
        return true;
    }
    bool touchDown(PointF point) override {
        downs.push_back(point);
        return true;
    }
    int invalidations = 0;
    mutable std::vector<PointF> hits;
    std::vector<PointF> downs;
};

/// The text with the hexadecimal digits of its percent-escapes in upper case.
std::string upperEscapes(std::string text) {
    for (std::size_t at = text.find('%'); at != std::string::npos && at + 2 < text.size();
         at = text.find('%', at + 1)) {
        text[at + 1] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[at + 1])));
        text[at + 2] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[at + 2])));
    }
    return text;
}

/// Restores the data format a test changed, also when it fails.
struct DataFormatGuard {
    DataFormat saved = EngineSettings::dataFormat.get();
    ~DataFormatGuard() { EngineSettings::dataFormat.set(saved); }
};

/// Sets the computer's zone (TZ) for a test and restores it afterwards.
class ComputerZoneGuard {
public:
    explicit ComputerZoneGuard(const char* zone) {
        if (const char* old = std::getenv("TZ"))
            previous_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ComputerZoneGuard() {
        if (previous_)
            ::setenv("TZ", previous_->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::optional<std::string> previous_;
};

class BridgeEngine : public ::testing::Test {
protected:
    void SetUp() override {
        root = bridgetest::scratch("engine");
        bridge = std::make_unique<MainController_Bridge>();
        bridge->init_path_names(root + "/support", root + "/documents", root + "/caches");
        for (const auto& dir : bridge->paths_to_init())
            std::filesystem::create_directories(dir);
        bridge->setupBgfx(BridgeSurface{}, kWidth, kHeight, 1.0);
        if (!bridge->isBgfxInitialized())
            ORVANTA_SKIP() << "no EGL display or OpenGL ES 3 context here";
    }
    void TearDown() override {
        if (bridge)
            bridge->releaseAll();
    }
    /// The graphics step of a shell's frame loop, then frames.
    void startGraphics() {
        if (!bridge->isGraphicsContextInitialized())
            bridge->initGraphicsContext(buildtree::sourceDir() + "/share");
        ASSERT_TRUE(bridge->initInfrastructure());
    }
    std::vector<std::string> frames(int count) {
        std::vector<std::string> commands;
        for (int i = 0; i < count; ++i) {
            while (!bridge->commandQueue_isempty())
                commands.push_back(bridge->commandQueue_dequeue());
            bridge->renderer_updateAndDraw(1.0 / 60.0, kWidth, kHeight);
        }
        return commands;
    }
    MainApp& engine() { return *BridgeTestPeer::engine(*bridge); }
    /// The widget tree of the screen shown now.
    BaseView* shownTree() {
        auto* screen = dynamic_cast<ScreenController*>(engine().activeController().get());
        return screen ? screen->screenView() : nullptr;
    }

    std::string root;
    std::unique_ptr<MainController_Bridge> bridge;
};

}  // namespace

TEST_F(BridgeEngine, LifeCycle) {
    const MainApp* const root = BridgeTestPeer::engine(*bridge).get();
    const auto live = engine().liveController();
    ASSERT_TRUE(live);  // the one-time set-up shows the live screen
    EXPECT_GE(bridge->device_maxtexturesize(), 2048);

    // A second set-up while the graphics run changes nothing.
    bridge->setupBgfx(BridgeSurface{}, kWidth, kHeight, 1.0);
    EXPECT_EQ(engine().liveController(), live);

    // The infrastructure before the graphics context is refused, then taken.
    EXPECT_FALSE(bridge->initInfrastructure());
    EXPECT_FALSE(bridge->isInfrastructureInitialized());
    bridge->initGraphicsContext(buildtree::sourceDir() + "/share");
    BgFileReader* const firstReader = BridgeTestPeer::fileReader(*bridge);
    ASSERT_NE(firstReader, nullptr);
    bridge->initGraphicsContext(buildtree::sourceDir() + "/share/");
    EXPECT_NE(BridgeTestPeer::fileReader(*bridge), nullptr);  // replaced, the old one freed
    EXPECT_TRUE(bridge->isGraphicsContextInitialized());
    EXPECT_TRUE(bridge->initInfrastructure());
    EXPECT_TRUE(bridge->isInfrastructureInitialized());
    frames(3);

    // Release twice, then the graphics again on the same engine.
    bridge->releaseAll();
    EXPECT_FALSE(bridge->isBgfxInitialized());
    EXPECT_EQ(BridgeTestPeer::fileReader(*bridge), nullptr);
    bridge->releaseAll();
    EXPECT_FALSE(bridge->isBgfxInitialized());
    bridge->setupBgfx(BridgeSurface{}, kWidth, kHeight, 1.0);
    ASSERT_TRUE(bridge->isBgfxInitialized());
    EXPECT_EQ(BridgeTestPeer::engine(*bridge).get(), root);
    startGraphics();
    frames(3);
    EXPECT_EQ(BridgeTestPeer::engine(*bridge).get(), root);
}

TEST_F(BridgeEngine, CommandsAreDrainedInOrder) {
    startGraphics();
    frames(2);
    CommandQueue& queue = engine().commandQueue();
    for (const char* text : {"first", "second", "third"})
        queue.push(text);
    std::vector<std::string> drained;
    while (!bridge->commandQueue_isempty())
        drained.push_back(bridge->commandQueue_dequeue());
    EXPECT_EQ(drained, (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_TRUE(bridge->commandQueue_isempty());
    EXPECT_EQ(bridge->commandQueue_dequeue(), "");  // an empty queue answers nothing
}

TEST_F(BridgeEngine, LabelAtlasRedrawCallsBackBeforeItReturns) {
    startGraphics();
    frames(2);
    auto probe = std::make_shared<ProbeView>();
    BaseView* tree = shownTree();
    ASSERT_NE(tree, nullptr);
    tree->addView(probe);

    const std::string first = bridge->labelTexture_debugfilename();
    const std::string second = bridge->labelTexture_debugfilename();
    EXPECT_EQ(first, root + "/documents/glyphs0.png");
    EXPECT_EQ(second, root + "/documents/glyphs1.png");

    bridge->labelTexture_draw(24.0, first);
    // The atlas was drawn (its bitmap written) and the screen's texts were
    // laid out again, all before the call returned.
    EXPECT_TRUE(std::filesystem::exists(first));
    EXPECT_EQ(probe->invalidations, 1);
    bridge->labelTexture_draw(24.0, "");
    EXPECT_EQ(probe->invalidations, 2);
    EXPECT_FALSE(std::filesystem::exists(second));

    // Without a photo screen the export atlas draws nothing and the slot
    // keeps the screen's continuation.
    bridge->labelHiresTexture_draw(24.0);
    EXPECT_EQ(probe->invalidations, 2);
    frames(2);
}

// The label continuation holds the engine weakly: a bridge released after a
// redraw takes its engine with it.
TEST_F(BridgeEngine, TheLabelCallbackKeepsNothingAlive) {
    startGraphics();
    frames(1);
    bridge->labelTexture_draw(24.0, "");
    const std::weak_ptr<MainApp> engineRoot = BridgeTestPeer::engine(*bridge);
    bridge->releaseAll();
    bridge.reset();
    EXPECT_TRUE(engineRoot.expired());
}

TEST_F(BridgeEngine, TouchesReachTheTreeWithTheVerticalFirst) {
    startGraphics();
    frames(2);
    auto probe = std::make_shared<ProbeView>();
    BaseView* tree = shownTree();
    ASSERT_NE(tree, nullptr);
    tree->addView(probe);
    EXPECT_TRUE(bridge->renderer_view_pointInView({10, 20}));
    ASSERT_FALSE(probe->hits.empty());
    EXPECT_EQ(probe->hits.back(), PointF(20, 10));
    bridge->renderer_view_handleTouchBegin({10, 20});
    ASSERT_EQ(probe->downs.size(), 1u);
    EXPECT_EQ(probe->downs.front(), PointF(20, 10));
    bridge->renderer_view_handleTouchEnded({10, 20});
}

// A capture of the shown frame read back through the bridge: the pixels of
// the screen as the graphics layer's own screenshot has them.
TEST_F(BridgeEngine, CaptureReadBack) {
    EXPECT_EQ(bridge->demoSnapshotImageData(), nullptr);
    EXPECT_EQ(bridge->demoSnapshotWidth(), 0);
    EXPECT_EQ(bridge->snapshot_imageData(), nullptr);  // no photo screen
    EXPECT_EQ(bridge->snapshot_width(), 0);
    startGraphics();
    frames(5);
    bridge->demoTakeScreenshot("probe");
    bool announced = false;
    for (int i = 0; i < 20 && !announced; ++i)
        for (const auto& command : frames(1))
            announced = announced || command == "demo screenshot probe";
    ASSERT_TRUE(announced);
    const std::uint8_t* pixels = bridge->demoSnapshotImageData();
    ASSERT_NE(pixels, nullptr);
    ASSERT_EQ(bridge->demoSnapshotWidth(), kWidth);
    ASSERT_EQ(bridge->demoSnapshotHeight(), kHeight);
    // Without a viewpoint the light theme's screen is a plain light grey:
    // the same neutral value at every corner (BGRA, rows as read back).
    const auto at = [&](int x, int y) {
        return pixels + (static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)) * 4;
    };
    const std::uint8_t* first = at(1, 1);
    EXPECT_GE(first[0], 240);
    EXPECT_EQ(first[0], first[1]);
    EXPECT_EQ(first[1], first[2]);
    EXPECT_EQ(first[3], 255);
    for (const auto& [x, y] : {std::pair{kWidth - 2, 1}, std::pair{1, kHeight - 2},
                               std::pair{kWidth - 2, kHeight - 2}})
        EXPECT_EQ(std::memcmp(at(x, y), first, 4), 0) << x << "," << y;
    bridge->demoSnapshotHandled();
}

TEST_F(BridgeEngine, ThePhotoTextureIsLetGoWhenTheShellReleasesIt) {
    startGraphics();
    frames(2);
    auto* graphics = dynamic_cast<GraphicsContext*>(engine().graphicsContext());
    ASSERT_NE(graphics, nullptr);
    constexpr std::uintptr_t kShellTexture = 4711;
    bridge->snapshot_loadImage(BridgeTexture{kShellTexture, 64, 48}, 0);
    const auto photo = graphics->photoTexture();
    ASSERT_NE(photo, nullptr);
    const auto holds = [&] {
        for (const auto& slot : photo->ring())
            if (slot.native == kShellTexture)
                return true;
        return false;
    };
    ASSERT_TRUE(holds());
    // The shell deletes its texture after this call: the engine must not
    // bind that name any more (a later texture may get it).
    bridge->snapshot_ontexturerelease();
    EXPECT_FALSE(holds());
    EXPECT_FALSE(photo->bind(0, gfx::UniformHandle{}, 1, gfx::UniformHandle{}));
    frames(2);
}

// The links of a loaded viewpoint against Python's own percent-encoding.
TEST_F(BridgeEngine, LinksOfTheTargetMatchPythonsQuote) {
    if (!bridgetest::hasProgram("python3"))
        ORVANTA_SKIP() << "python3 is not installed";
    startGraphics();
    frames(2);
    // Before any viewpoint: the empty one.
    EXPECT_EQ(bridge->targetViewpointCoords().latitude(), std::numeric_limits<double>::lowest());
    EXPECT_EQ(bridge->targetViewpointGeoUrl(), "");
    EXPECT_EQ(bridge->targetViewpointCoordsStr(), "");
    EXPECT_EQ(bridge->targetViewpointUrlScheme(), "orvanta://?");
    EXPECT_EQ(bridge->targetViewpoint().elevationOffset(), 2.0f);

    // Without tile data to ask about, a journey starts at once.
    const DataFormatGuard restore;
    EngineSettings::dataFormat.set(DataFormat::LegacyTiles);
    const std::vector<std::string> names = {"Üetliberg", "Piz d'Err", "a&b=c d+e", "北京", ""};
    for (std::size_t i = 0; i < names.size(); ++i) {
        ViewPoint_Bridge viewpoint;
        viewpoint.setLatitude(47.3494123456789 + 0.01 * static_cast<double>(i));
        viewpoint.setLongitude(8.4917987654321);
        viewpoint.setName(names[i]);
        viewpoint.setElevationOffset(2.0f);
        viewpoint.setHorizaccuracy(-1.0f);
        bridge->startLoadingViewpoint(viewpoint);
        // A flight to the previous place ends first (a few seconds, and
        // its data on the loaders' threads).
        waitUntil([&] {
            frames(1);
            return bridge->targetViewpointCoords().latitude() == viewpoint.latitude();
        }, std::chrono::seconds(120));
        ASSERT_EQ(bridge->targetViewpointCoords().latitude(), viewpoint.latitude()) << names[i];
        EXPECT_EQ(bridge->targetViewpointCoords().longitude(), viewpoint.longitude());
        char lat[32], lng[32];
        std::snprintf(lat, sizeof lat, "%.17g", viewpoint.latitude());
        std::snprintf(lng, sizeof lng, "%.17g", viewpoint.longitude());
        const std::string expected = bridgetest::run(
            {"python3", "-c",
             "import sys, urllib.parse\n"
             "lat, lng, name = float(sys.argv[1]), float(sys.argv[2]), sys.argv[3]\n"
             "q = 'lat=%.5f&lng=%.5f' % (lat, lng)\n"
             "if name: q += '&name=' + urllib.parse.quote(name, safe='-._~')\n"
             "print('orvanta://?' + q + '|geo:%.5f,%.5f' % (lat, lng), end='')\n",
             lat, lng, names[i]},
            "");
        ASSERT_FALSE(expected.empty());
        const auto bar = expected.find('|');
        // Percent-escapes are compared without regard to the case of their
        // hexadecimal digits (the engine writes them in lower case).
        EXPECT_EQ(upperEscapes(bridge->targetViewpointUrlScheme()), expected.substr(0, bar))
            << names[i];
        EXPECT_EQ(bridge->targetViewpointGeoUrl(), expected.substr(bar + 1)) << names[i];
        EXPECT_EQ(bridge->targetViewpoint().latitude(), viewpoint.latitude());
    }
}

TEST_F(BridgeEngine, LocalTimeOffsetIsThatOfTheViewpointNotOfTheComputer) {
    const std::string database = buildtree::binaryDir() + "/resources/timezone16/timezone16.bin";
    if (!std::filesystem::exists(database))
        ORVANTA_SKIP() << "no time-zone database in this build";
    // The computer keeps UTC; the places lie in zones without summer time.
    const ComputerZoneGuard computer("UTC");
    startGraphics();
    ASSERT_TRUE(engine().loadTimeZoneData(database));
    frames(2);
    EXPECT_EQ(bridge->localTimeOffset(), "UTC +0h") << "no place yet";

    const DataFormatGuard restore;
    EngineSettings::dataFormat.set(DataFormat::LegacyTiles);
    const struct {
        double latitude, longitude;
        const char* offset;
    } places[] = {
        {27.7172, 85.3240, "UTC +5h"},   // Kathmandu, +5:45
        {4.7110, -74.0721, "UTC -5h"},   // Bogota
        {35.6895, 139.6917, "UTC +9h"},  // Tokyo
    };
    for (const auto& place : places) {
        ViewPoint_Bridge viewpoint;
        viewpoint.setLatitude(place.latitude);
        viewpoint.setLongitude(place.longitude);
        viewpoint.setElevationOffset(2.0f);
        viewpoint.setHorizaccuracy(-1.0f);
        bridge->startLoadingViewpoint(viewpoint);
        for (int f = 0; f < 600 && bridge->targetViewpointCoords().latitude() != place.latitude; ++f)
            frames(1);
        ASSERT_EQ(bridge->targetViewpointCoords().latitude(), place.latitude);
        EXPECT_EQ(bridge->localTimeOffset(), place.offset) << place.latitude;
    }
}

TEST_F(BridgeEngine, AChangeOfTheViewUnsettlesThePicture) {
    // Whether the picture settles at all is seen by the window test, whose
    // ready report waits for it; here: a change is never taken for rest.
    bridge->initLayout(40.0, 10.0);
    startGraphics();
    frames(20);
    bridge->moveViewDirectionByPixel(40.0, 0.0);
    EXPECT_FALSE(bridge->renderer_pictureSettled());
    frames(1);
    EXPECT_FALSE(bridge->renderer_pictureSettled()) << "a turn is redrawn for more than one frame";
    frames(20);
    // An animated zoom keeps the picture moving while it runs.
    bridge->pinchZoom(0.5, 0.5);
    frames(2);
    EXPECT_FALSE(bridge->renderer_pictureSettled());
}

TEST_F(BridgeEngine, AnIdleDeviceDrawsNoFrameUntilTheShellAsks) {
    // As the desktop window starts the engine: with its device reported.
    const bool wasInitialised = DeviceInfo::instance().deviceInitialized;
    bridge->initDevice(true, true, 0);
    bridge->initLayout(40.0, 10.0);
    // The widgets' atlases as the window loads them: without them the tree
    // never finishes a draw.
    bridge->initGraphicsContext(buildtree::binaryDir() + "/resources/");
    bridge->renderer_loadAtlasTextures("textures/", "textureatlas050.json", "textureatlas050.png",
                                       "textureatlashints050.json", "textureatlashints050.png");
    ASSERT_TRUE(bridge->initInfrastructure());
    // Start-up hints and fades run out within seconds; the label atlas is
    // drawn when the engine asks, as the window does.
    for (const std::string& command : frames(600))
        if (command.rfind("labeltexture redraw", 0) == 0)
            bridge->labelTexture_draw(24.0, "");
    frames(60);
    const std::uint32_t settled = engine().lastFrameNumber();
    frames(120);
    std::string changed;
    if (BaseView* tree = shownTree())
        for (const auto& view : tree->allViews())
            if (view->isDirty())
                changed += view->name + " ";
    EXPECT_EQ(engine().lastFrameNumber(), settled) << "frames drawn while nothing moves; changed: "
                                                   << changed;
    EXPECT_TRUE(bridge->renderer_pictureSettled());

    // The shell's own interface changed: one composed frame, then rest.
    bridge->renderer_redrawOverlay();
    EXPECT_FALSE(bridge->renderer_pictureSettled());
    frames(1);
    EXPECT_EQ(engine().lastFrameNumber(), settled + 1);
    frames(60);
    EXPECT_EQ(engine().lastFrameNumber(), settled + 1);
    EXPECT_TRUE(bridge->renderer_pictureSettled());
    DeviceInfo::instance().deviceInitialized = wasInitialised;
}

// The window's screens draw the atlas's icons from the engine's copy: the
// same field and frames the atlas tool wrote (read by ImageMagick and as
// JSON here), and nothing before the atlas is loaded.
TEST_F(BridgeEngine, TheShellGetsTheSpriteAtlasTheEngineRead) {
    if (!bridgetest::hasProgram("convert"))
        ORVANTA_SKIP() << "ImageMagick is not installed";
    EXPECT_TRUE(bridge->renderer_spriteAtlas().field.empty());
    const std::string folder = buildtree::binaryDir() + "/resources/textures/";
    bridge->initGraphicsContext(buildtree::binaryDir() + "/resources/");
    bridge->renderer_loadAtlasTextures("textures/", "textureatlas050.json", "textureatlas050.png",
                                       "", "");
    const BridgeSpriteAtlas atlas = bridge->renderer_spriteAtlas();

    const std::string size =
        bridgetest::run({"identify", "-format", "%w %h", folder + "textureatlas050.png"}, "");
    EXPECT_EQ(std::to_string(atlas.width) + " " + std::to_string(atlas.height), size);
    const std::string red = bridgetest::run({"convert", folder + "textureatlas050.png", "-channel",
                                             "R", "-separate", "-depth", "8", "gray:-"},
                                            "");
    ASSERT_FALSE(red.empty());
    EXPECT_TRUE(
        std::equal(atlas.field.begin(), atlas.field.end(), red.begin(), red.end(),
                   [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); }));

    std::ifstream in(folder + "textureatlas050.json");
    const auto frames = nlohmann::json::parse(in)["frames"];
    ASSERT_EQ(atlas.frames.size(), frames.size());
    for (const auto& [name, entry] : frames.items()) {
        const auto& f = entry["frame"];
        ASSERT_TRUE(atlas.frames.count(name)) << name;
        const BridgeSpriteAtlas::Frame got = atlas.frames.at(name);
        EXPECT_EQ(std::vector<int>({got.x, got.y, got.w, got.h}),
                  std::vector<int>(
                      {f["x"].get<int>(), f["y"].get<int>(), f["w"].get<int>(), f["h"].get<int>()}))
            << name;
    }
}
