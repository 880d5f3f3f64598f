/*
 * Implements the component interfaces with small recorders, so a test can drive the engine root
 * and then compare what it asked for. Factory hands the components out and keeps a shared pointer
 * to those it stores, through which the test sets answers, fires observer lists or reads counters.
 * Fakes whose call order matters append to one journal owned by Factory, which interleaves their
 * entries in true call order; others just count or store. The fakes hold raw pointers to that
 * journal, so the Factory must outlive their last logged call.
 */
#pragma once

// Stand-ins for the components of the subsystems above the core, so that the
// engine root can be driven frame by frame in tests: each records what the
// root asked of it.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "TestTargets.h"
#include "core/BaseController.h"
#include "core/EngineComponents.h"
#include "core/Main.h"
#include "core/OffscreenTarget.h"
#include "gfx/gfx.h"

namespace fakes {

/// Everything the fakes were asked, in order, as short texts.
using Journal = std::vector<std::string>;

// Models a renderer that goes idle: a request sets the countdown to 3, draw() returns true three
// times and then false until the next request. Requests set the count rather than add to it, so
// two in a row still give three frames.
class Renderer : public FrameRenderer {
public:
    explicit Renderer(Journal* journal) : journal(journal) {}
    void resetFrame() override {
        // Only the reset is journaled; the redraw request it makes leaves no entry here.
        journal->push_back("renderer reset");
        requestRedraw();
    }
    void requestRedraw() override { framesToDraw = 3; }
    bool draw() override {
        if (framesToDraw <= 0)
            return false;
        --framesToDraw;
        return true;
    }
    Journal* journal;
    int framesToDraw = 0;
};

// Serves as both the live and the snapshot controller. Each entry starts with the name, so "live
// start" and "snapshot start" stay distinct in the shared journal.
class Controller : public BaseController {
public:
    Controller(std::string name, Journal* journal)
        : name(std::move(name)), journal(journal), renderer_(journal) {}

    void start() override { log("start"); }
    void release() override { log("release"); }
    void update(bool resized, double) override {
        // Counted even when quietUpdates suppresses the entry, so a test can still check how many
        // frames arrived.
        ++updates;
        if (!quietUpdates)
            log(resized ? "update resized" : "update");
        // Runs after the counter and the journal entry, so a hook that calls back into the engine
        // adds its entries behind this update's own.
        if (onUpdate)
            onUpdate();
    }
    void pause() override { log("pause"); }
    void resume() override { log("resume"); }
    void startFadeIn(int mode, bool flag) override {
        // The flag prints as a digit: mode 2 with true gives "fadein 2 1".
        log("fadein " + std::to_string(mode) + " " + std::to_string(flag));
    }
    void deactivate() override { log("deactivate"); }
    void setViewState(int state) override { log("viewstate " + std::to_string(state)); }
    void loadViewpoint(std::shared_ptr<ViewPoint>, bool animated, int mode) override {
        log("loadviewpoint " + std::to_string(animated) + " " + std::to_string(mode));
    }
    void loadSnapshot(std::shared_ptr<SnapshotData> request) override {
        // A null request is recorded as "-" instead of being dereferenced.
        log("loadsnapshot " + (request ? request->imagePath : std::string("-")));
    }
    void onElevationDataLoaded(int stage) override { log("dem " + std::to_string(stage)); }
    void onPoisLoaded(int count) override { log("pois " + std::to_string(count)); }
    void onMarksChanged(int stage) override { log("marks " + std::to_string(stage)); }
    void onShadowsChanged(const AziAlt&) override { log("shadows"); }
    void onClosestPoi(float distance) override {
        // The cast drops the fraction, so 12.9 is recorded as "closest 12".
        log("closest " + std::to_string(static_cast<int>(distance)));
    }
    void updatePoiObserver() override { log("poiobserver"); }
    void requestRedraw() override {
        log("redraw");
        // Also rearms the renderer, so the next three draw() calls return true.
        renderer_.requestRedraw();
    }
    void onMarkCreatedOrUpdated(std::shared_ptr<POIMark>) override { log("mark"); }
    void onMarkPoiCreated(std::shared_ptr<POI>) override { log("markpoi"); }
    // Points at a member, so it is valid only while this controller lives.
    FrameRenderer* renderer() override { return &renderer_; }
    std::string journeyDescription() override { return name + " journey"; }
    std::shared_ptr<ViewPoint> journeyTarget() const override { return target; }

    void log(const std::string& what) { journal->push_back(name + " " + what); }

    std::string name;
    Journal* journal;
    Renderer renderer_;
    // Null until a test sets it; journeyTarget() then returns it.
    std::shared_ptr<ViewPoint> target;
    std::function<void()> onUpdate;
    int updates = 0;
    bool quietUpdates = false;  // no journal entry (and no allocation) per frame
};

class GraphicsContext : public GraphicsContextInterface {
public:
    explicit GraphicsContext(Journal* journal) : journal(journal) {}
    void init(const std::string& path) override {
        initialized = true;
        journal->push_back("gc init " + path);
    }
    void release() override {
        initialized = false;
        journal->push_back("gc release");
    }
    bool isInitialized() const override { return initialized; }
    bool hasTextRenderer() const override {
        // Queries are journaled as well as commands, so an added, dropped or reordered check in
        // the root changes the journal a test compares.
        journal->push_back("gc textrenderer?");
        return textRenderer_;
    }
    bool hasLabelTexture() const override {
        journal->push_back("gc labeltexture?");
        return labelTexture;
    }
    // Leaves no entry, unlike the two queries above. The answer turns true with
    // buildLabelCharset() and stays true through release().
    bool labelTextureHasGlyphs() const override { return glyphs; }
    void buildLabelCharset() override {
        glyphs = true;
        journal->push_back("gc charset");
    }
    void updateLabelCharset(const LatLng&, const CharsetSource&, const GlyphSet&,
                            CommandQueue&) override {
        journal->push_back("gc update charset");
    }
    // Null even while hasTextRenderer() answers true: textRenderer_ controls only that answer.
    std::shared_ptr<TextRenderer> textRenderer() const override { return {}; }
    void setCaptureTexture(std::shared_ptr<CaptureData> capture) override {
        // Shares ownership, so the capture stays alive until another one replaces it; the call is
        // not journaled.
        captured = std::move(capture);
    }

    Journal* journal;
    bool initialized = false;
    bool textRenderer_ = true;
    bool labelTexture = true;
    bool glyphs = false;
    std::shared_ptr<CaptureData> captured;
};

/// A worker-fed component: lists the root wires, plus a journal.
class DemLoader : public DemLoaderInterface {
public:
    // Returns the member itself by reference, so handlers the root registers land in the list that
    // the test fires through dem.
    ObserverList<int>& demChangedHandlers() override { return dem; }
    ObserverList<std::exception_ptr>& errorHandlers() override { return errors; }
    ObserverList<AziAlt>& shadowsChangedHandlers() override { return shadows; }
    void invalidateShadows() override {}
    ObserverList<int> dem;
    ObserverList<std::exception_ptr> errors;
    ObserverList<AziAlt> shadows;
};

// Exposes its lists like DemLoader and counts elevation requests. The lookups return empty
// results, so no glyphs or names come from here.
class PoiManager : public PoiManagerInterface {
public:
    ObserverList<int>& poisLoadedListeners() override { return loaded; }
    ObserverList<int>& marksStageListeners() override { return stage; }
    ObserverList<float>& closestPoiListeners() override { return closest; }
    void requestElevationReady() override { ++elevationReady; }
    void addPoi(std::shared_ptr<POI>) override {}
    CharsetSource nameCharset() const override { return {}; }
    bool addMarkNameGlyphsNear(const LatLng&, GlyphSet&) override { return false; }
    ObserverList<int> loaded;
    ObserverList<int> stage;
    ObserverList<float> closest;
    int elevationReady = 0;
};

// The base needs the leading :: because inside this namespace the plain name means the fake
// itself.
class DataLoader : public ::DataLoader {
public:
    void init() override { ++inits; }
    void prepare(const LatLng&) override { ++prepares; }
    // Reports that nothing is missing for any position, so this answer gives a caller no reason to
    // load.
    bool needsData(const LatLng&) override { return false; }
    int inits = 0;
    int prepares = 0;
};

// start() and stop() do not check the current state: a second start() adds a second entry, which
// makes a redundant call visible.
class LocationController : public LocationControllerInterface {
public:
    explicit LocationController(Journal* journal) : journal(journal) {}
    bool isActive() const override { return active; }
    void start() override {
        active = true;
        journal->push_back("location start");
    }
    void stop() override {
        active = false;
        journal->push_back("location stop");
    }
    void update(double) override {}
    Journal* journal;
    bool active = false;
};

class CameraController : public CameraControllerInterface {
public:
    explicit CameraController(Journal* journal) : journal(journal) {}
    bool isCapturing() const override { return capturing; }
    bool startCamera() override {
        // Starting does not set capturing; that happens in resumeCapture(). A test that needs a
        // capturing camera must go through resume or set the field.
        journal->push_back("camera start");
        return true;
    }
    void stopCapture() override {
        capturing = false;
        journal->push_back("camera stop");
    }
    void resumeCapture() override {
        capturing = true;
        journal->push_back("camera resume");
    }
    void releaseCamera() override {
        capturing = false;
        journal->push_back("camera release");
    }
    void setLiveController(std::shared_ptr<BaseController>) override {
        journal->push_back("camera takes live");
    }
    void resize(std::int32_t, std::int32_t) override {}
    void update(double) override {}
    Journal* journal;
    bool capturing = false;
};

// Records the text and drops the float argument, so tests cannot check that argument here.
class Popup : public PopupControllerInterface {
public:
    explicit Popup(Journal* journal) : journal(journal) {}
    void showMessage(const std::string& text, float) override {
        journal->push_back("popup " + text);
    }
    Journal* journal;
};

// Keeps the captures in order of arrival and shares their ownership, so they can be inspected
// after the sender lets go.
class Demo : public DemoControllerInterface {
public:
    void onCaptured(std::shared_ptr<CaptureData> data) override { captured.push_back(data); }
    void update(double) override {}
    bool isRunning() const override { return false; }
    std::vector<std::shared_ptr<CaptureData>> captured;
};

/// Creates the fakes above and keeps pointers to them for the test.
/// The drawing layer's format choice: D16 only, to see it recorded.
class GraphicsFormats : public GraphicsFormatsInterface {
public:
    bool recordDepthFormat() override { return false; }
    std::string formatsReport() override { return "formats:\nfb: BGRA8, D16, attch: 8\ndt: R16\n"; }
};

// Each create call builds a new fake and overwrites the stored pointer, so after a second call the
// test sees the newer one. The shared pointers also keep a fake readable once the root has dropped
// its own.
class Factory : public ComponentFactory {
public:
    std::shared_ptr<GraphicsFormatsInterface> createGraphicsFormats() override {
        return std::make_shared<GraphicsFormats>();
    }
    std::shared_ptr<GraphicsContextInterface> createGraphicsContext(Main&) override {
        graphics = std::make_shared<GraphicsContext>(&journal);
        return graphics;
    }
    std::shared_ptr<BaseController> createLiveController(Main&) override {
        live = std::make_shared<Controller>("live", &journal);
        return live;
    }
    std::shared_ptr<BaseController> createSnapshotController(Main&) override {
        snapshot = std::make_shared<Controller>("snapshot", &journal);
        return snapshot;
    }
    std::shared_ptr<DemLoaderInterface> createDemLoader(MainApp&) override {
        dem = std::make_shared<DemLoader>();
        return dem;
    }
    std::shared_ptr<PoiManagerInterface> createPoiManager(MainApp&) override {
        pois = std::make_shared<PoiManager>();
        return pois;
    }
    std::shared_ptr<::DataLoader> createDataLoader(MainApp&) override {
        data = std::make_shared<DataLoader>();
        return data;
    }
    std::shared_ptr<LocationControllerInterface> createLocationController(Main&) override {
        location = std::make_shared<LocationController>(&journal);
        return location;
    }
    std::shared_ptr<CameraControllerInterface> createCameraController(MainApp&) override {
        camera = std::make_shared<CameraController>(&journal);
        return camera;
    }
    std::shared_ptr<PopupControllerInterface> createPopupController(Main&) override {
        popup = std::make_shared<Popup>(&journal);
        return popup;
    }
    std::shared_ptr<DemoControllerInterface> createDemoController(Main&) override {
        demo = std::make_shared<Demo>();
        return demo;
    }
    std::string loadMetadataConfig(const std::string&) override {
        // Counts the requests, whatever path was passed, so a test can tell one load from repeated
        // ones.
        ++configLoads;
        return "metadataconfig";
    }

    // Declared before the fakes and therefore destroyed after these pointers are released. Copying
    // or moving a Factory would leave existing fakes writing to the old object's journal.
    Journal journal;
    std::shared_ptr<GraphicsContext> graphics;
    std::shared_ptr<Controller> live;
    std::shared_ptr<Controller> snapshot;
    std::shared_ptr<DemLoader> dem;
    std::shared_ptr<PoiManager> pois;
    std::shared_ptr<DataLoader> data;
    std::shared_ptr<LocationController> location;
    std::shared_ptr<CameraController> camera;
    std::shared_ptr<Popup> popup;
    std::shared_ptr<Demo> demo;
    int configLoads = 0;
};

}  // namespace fakes
