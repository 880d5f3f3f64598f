#pragma once

// A live controller on an application root whose components are mostly
// absent, drawing through the recording graphics back end: enough to drive
// journeys, worker results, gestures and download questions without a GPU.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "controllers/CameraControllerApp.h"
#include "controllers/LiveController.h"
#include "controllers/MotionController.h"
#include "controllers/LocationController.h"
#include "controllers/ScreenDialogs.h"
#include "controllers/ScreenOverlayControllers.h"
#include "controllers/SnapshotController.h"
#include "core/CommandQueue.h"
#include "core/DataLoader.h"
#include "core/DeviceInfo.h"
#include "core/Localization.h"
#include "core/MainApp.h"
#include "core/ScreenViews.h"
#include "core/ViewPoint.h"
#include "core/ViewPointJourney.h"
#include "core/WorldMeters.h"
#include "data/RectDataSet.h"
#include "gfx/gfx.h"
#include "render/FrameBuffer.h"
#include "render/GraphicsContext.h"
#include "render/panorama/LivePanoramaRenderer.h"
#include "ui/views/BaseView.h"
#include "ui/widgets/UiAlertDialog.h"
#include "ui/widgets/UiButton.h"

namespace controllertest {

/// Answers the data check as the test sets it.
class FakeDataLoader : public DataLoader {
public:
    void prepare(const LatLng&) override { ++prepared; }
    bool needsData(const LatLng&) override { return missing; }
    void reset() override { ++resets; }
    void init() override { ++inits; }
    bool missing = false;
    int prepared = 0, resets = 0, inits = 0;
};

/// Makes the camera and motion controllers and records them, with what the
/// fixtures add, in the component set the controllers receive.
class Factory : public ComponentFactory {
public:
    std::shared_ptr<DataLoader> createDataLoader(MainApp&) override { return loader; }
    std::shared_ptr<CameraControllerInterface> createCameraController(MainApp& app) override {
        components->app = &app;
        auto camera = std::make_shared<CameraControllerApp>(app, components);
        components->camera = camera.get();
        return camera;
    }
    std::shared_ptr<MotionControllerInterface> createMotionController(Main& main) override {
        auto motion = std::make_shared<MotionController>(main, components);
        components->motion = motion.get();
        return motion;
    }
    std::shared_ptr<FakeDataLoader> loader = std::make_shared<FakeDataLoader>();
    std::shared_ptr<AppComponents> components = std::make_shared<AppComponents>();
};

/// An application root whose download check the test answers.
class App : public MainApp {
public:
    explicit App(std::shared_ptr<ComponentFactory> factory) : MainApp(std::move(factory)) {
        dataLoader_ = static_cast<Factory&>(this->factory()).loader;
        auto& components = static_cast<Factory&>(this->factory()).components;
        components->app = this;
        auto location = std::make_shared<LocationController>(*this, components);
        components->location = location.get();
        locationController_ = std::move(location);
    }
    bool checkMoreDataForViewpoint(std::shared_ptr<ViewPoint>) override {
        ++downloadChecks;
        return startsDownload;
    }
    void updateTiles() override { ++tileUpdates; }
    /// Makes the controller the root's live and active screen, recorded in
    /// the component set as the application's factory records its screens.
    void showLive(std::shared_ptr<BaseController> controller) {
        components().live = dynamic_cast<LiveController*>(controller.get());
        liveController_ = controller;
        activeController_ = std::move(controller);
    }
    /// Makes the controller the root's photo screen and the active one.
    void showSnapshot(std::shared_ptr<BaseController> controller) {
        useSnapshot(controller);
        activeController_ = std::move(controller);
    }
    /// Makes the controller the root's photo screen, leaving the active one.
    void useSnapshot(std::shared_ptr<BaseController> controller) {
        components().snapshot = dynamic_cast<SnapshotController*>(controller.get());
        snapshotController_ = std::move(controller);
    }
    AppComponents& components() { return *static_cast<Factory&>(factory()).components; }
    bool startsDownload = true;
    int downloadChecks = 0;
    int tileUpdates = 0;
};

class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        gfx::Init init;
        init.type = gfx::RendererType::Noop;
        ASSERT_TRUE(gfx::init(init));
        installFrameBufferFactory();
        resetScreen();
        screenDisplay().setDimensions(1000, 600);
        DeviceInfo::instance().supportsVertexTexture = true;
        for (const char* key : {"yes", "no", "later", "close"})
            localizationRegister(key, std::string("T:") + key);
        app_ = std::make_unique<App>(makeFactory());
        graphics_ = std::make_unique<GraphicsContext>(std::make_shared<RectDataSet>(), commands_);
        graphics_->init("");
        components()->graphics = graphics_.get();
        live_ = std::make_shared<LiveController>(*app_, components());
        dialogs_ = std::make_shared<RecordingDialogs>();
        live_->setDialogs(dialogs_);
        live_->start();
        app_->showLive(live_);
    }
    void TearDown() override {
        live_.reset();
        graphics_.reset();
        app_.reset();
        resetScreen();
        gfx::shutdown();
        DeviceInfo::instance().supportsVertexTexture = true;
    }

    /// The components the root is made of; fixtures may add their own.
    virtual std::shared_ptr<Factory> makeFactory() { return std::make_shared<Factory>(); }

    CameraControllerApp& camera() { return *components()->camera; }
    MotionController& motion() { return *components()->motion; }
    FakeDataLoader& loader() { return *static_cast<Factory&>(app_->factory()).loader; }
    /// The component set the root's factory fills and the controllers receive.
    std::shared_ptr<AppComponents> components() {
        return static_cast<Factory&>(app_->factory()).components;
    }

    /// A viewpoint `metres` north of (46.5, 8.0) on the linear world-metre
    /// scale the travel choice measures with.
    static std::shared_ptr<ViewPoint> northOf(double metres, std::string name = "p") {
        const WorldMeters base = latLngToMeters(LatLng(46.5, 8.0));
        const LatLng position = metersToLatLng(WorldMeters(base.y - metres, base.x));
        return std::make_shared<ViewPoint>(position, name, EngineSettings::coordinateFormat.get());
    }

    /// Commands the controller sent to the shell, in order, removed.
    std::vector<std::string> drainCommands() {
        std::vector<std::string> out;
        while (!app_->commandQueue().isEmpty())
            out.push_back(app_->commandQueue().dequeue());
        return out;
    }

    /// The dialogs open on the active screen's tree, oldest first (those
    /// closing are left out).
    std::vector<std::shared_ptr<UiAlertDialog>> openDialogs() {
        std::vector<std::shared_ptr<UiAlertDialog>> out;
        if (BaseView* tree = screenViewOf(app_->activeController().get()))
            for (const auto& view : tree->dialogStack())
                if (auto alert = std::dynamic_pointer_cast<UiAlertDialog>(view);
                    alert && alert->fade.to() > 0.0f)
                    out.push_back(alert);
        return out;
    }
    /// Clicks the enabled button with that text on the topmost open dialog
    /// that has one; false when none has it.
    bool clickDialogButton(const std::string& text) {
        const auto open = openDialogs();
        for (auto it = open.rbegin(); it != open.rend(); ++it)
            for (const auto& button : (*it)->buttons)
                if (button->text == text && button->enabled) {
                    button->clickListeners.fire(UiView::TouchEvent{});
                    return true;
                }
        return false;
    }

    int travelMode() const { return live_->journey() ? live_->journey()->travelMode() : -1; }

    CommandQueue commands_;
    std::unique_ptr<App> app_;
    std::unique_ptr<GraphicsContext> graphics_;
    std::shared_ptr<LiveController> live_;
    std::shared_ptr<RecordingDialogs> dialogs_;
};

}  // namespace controllertest
