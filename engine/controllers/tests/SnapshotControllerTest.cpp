// The photo screen controller on the recording back end: command
// transcripts, settings saved and restored, gesture clamps, hidden peaks,
// safe sidecar saving and the export pipeline.
#include <filesystem>
#include <fstream>
#include <limits>
#include <numbers>

namespace fs = std::filesystem;

#include "PhotoFixtures.h"
#include "base/BuildTree.h"
#include "controllers/SnapshotController.h"
#include "controllers/SnapshotView.h"
#include "controllers/tests/ControllerFixture.h"
#include "core/AppPaths.h"
#include "poi/POI.h"
#include "testsupport/FileSizeLimit.h"
#include "testsupport/LogCapture.h"
#include "testsupport/Skip.h"
#include "ui/dialogs/ExportController.h"
#include "ui/menu/UiSettingsMenu.h"
#include "ui/overlays/UiElevationOffset.h"
#include "ui/overlays/UiViewPointLabel.h"
#include "ui/sheets/UiCoordinatesShare.h"
#include "ui/sheets/UiPeakInfoSheet.h"
#include "ui/sheets/UiViewpointInfoSheet.h"
#include "ui/text/LabelTexture.h"
#include "ui/widgets/UiButton.h"
#include "ui/widgets/UiSlider.h"

using namespace controllertest;

namespace {

/// Starts the camera by asking the shell, as the camera controller does once
/// it is initialised.
class FakeCamera : public CameraControllerInterface {
public:
    // The queue is held by reference and has to outlive the camera. That holds for PhotoApp: its
    // `camera` member is destroyed before the App base the queue is obtained from.
    explicit FakeCamera(CommandQueue& queue) : queue_(queue) {}
    bool isCapturing() const override { return false; }
    // Success is reported at once and the command is the only trace, so a test can tell from the
    // transcript whether leaving a photo started the camera.
    bool startCamera() override {
        queue_.push("camera start");
        return true;
    }
    void stopCapture() override {}
    void resumeCapture() override {}
    void releaseCamera() override {}
    void setLiveController(std::shared_ptr<BaseController>) override {}
    void resize(std::int32_t, std::int32_t) override {}
    void update(double) override {}

private:
    CommandQueue& queue_;
};

class PhotoApp : public App {
public:
    using App::App;
    // Null until the fixture has set `camera`; the app keeps ownership of what it hands out here.
    CameraControllerInterface* cameraController() override { return camera.get(); }
    /// The screens are made by the test; nothing else to set up.
    bool initInfrastructure() override { return true; }
    std::unique_ptr<FakeCamera> camera;
};

/// A label manager that knows a fixed set of peaks and finds one at any
/// point near (100, 100).
class FakeLabels : public PhotoLabelManager {
public:
    // The list is copied but its peaks are shared, so a flag the controller sets on a peak is
    // visible through the test's own `pois`.
    std::vector<std::shared_ptr<POI>> knownPois() const override { return pois; }
    // Only the first coordinate counts: (100, 100) finds the first peak, (300, 200) finds nothing,
    // and so does an empty list. The second peak cannot be reached by a tap, which is why tests
    // select it with showPoiInfo.
    std::shared_ptr<POI> labelAt(PointF point, float) override {
        return point.first < 150.0f && !pois.empty() ? pois.front() : nullptr;
    }
    std::vector<std::shared_ptr<POI>> pois;
};

// The peaks made here share one place and height and differ by id and name. The id is what a
// sidecar stores for a hidden peak.
std::shared_ptr<POI> peak(uint32_t id, const std::string& name) {
    return std::make_shared<POI>(id, latLngToMeters(LatLng(47.1, 9.5)), PointF{}, name,
                                 std::string(), int16_t{2000}, int16_t{2000}, uint64_t{0},
                                 uint8_t{0});
}

// Runs the photo screen in an app of its own, with a live screen behind it to return to. Tests act
// through the view's buttons or the controller, then check the command transcript, the global
// settings and the sidecar on disk.
class SnapshotControllerTest : public ControllerTest {
protected:
    void SetUp() override {
        // The base fixture goes first, because graphics_, which the components below borrow,
        // belongs to it.
        ControllerTest::SetUp();
        // The fixture's root stands in for this one: same factory, a camera.
        photoApp_ = std::make_unique<PhotoApp>(std::make_shared<Factory>());
        // The camera is made after the app because it writes into the app's command queue.
        photoApp_->camera = std::make_unique<FakeCamera>(photoApp_->commandQueue());
        // The root's camera is the fake: the set has no camera controller.
        auto components = static_cast<Factory&>(photoApp_->factory()).components;
        components->graphics = graphics_.get();
        components->camera = nullptr;
        photoLive_ = std::make_shared<LiveController>(*photoApp_, components);
        photoLive_->start();
        photoApp_->showLive(photoLive_);
        snapshot_ = std::make_shared<SnapshotController>(*photoApp_, components);
        snapshot_->start();
        // Photos outside this folder are refused, so it has to be set before a test opens one.
        snapshot_->setPhotosFolder(folder_.path());
        photoApp_->useSnapshot(snapshot_);
        auto labels = std::make_unique<FakeLabels>();
        // The pointer is taken before the view becomes the owner, so that tests can still change
        // the peaks. It is valid as long as the view keeps this manager.
        labels_ = labels.get();
        snapshot_->view().setLabelManager(std::move(labels));
        // The flag is read at each call, not copied, so a test can make the data ready in the
        // middle of an export.
        snapshot_->setExportReadiness([this] { return dataReady_; });
        // These stand for the user's own settings. They differ from the values activation sets
        // without a photo's sidecar (312474.5625 and 0), so a test can tell a restored setting
        // from one left behind.
        EngineSettings::visibilityRange.set(50000.0f);
        EngineSettings::minimalElevation.set(300);
    }
    void TearDown() override {
        // Both controllers were built on a reference to the app, so the test lets go of them
        // before it destroys the app.
        snapshot_.reset();
        photoLive_.reset();
        photoApp_.reset();
        // The settings are global and outlive the test; without this the next test would start
        // with this one's range and elevation.
        EngineSettings::visibilityRange.set(312474.5625f);
        EngineSettings::minimalElevation.set(0);
        ControllerTest::TearDown();
    }

    /// Writes a photo with a sidecar and opens it the way the root does.
    void open(SnapshotOrigin origin, bool withSidecar = true) {
        // weakly_canonical accepts a path whose file does not exist yet. Tests compare commands
        // with image_, so a link somewhere in the temporary path must not give the same photo two
        // spellings.
        image_ = std::filesystem::weakly_canonical(folder_.file("OV_00001.jpg")).string();
        // The content is a word, not an image: the tests look at the path sent with the texture
        // command, not at pixels.
        folder_.text("OV_00001.jpg", "jpeg");
        if (withSidecar)
            folder_.sidecar("OV_00001.jpg", fixtures::named("Alp"));
        photoApp_->startLoadingSnapshot(image_, sidecarPathFor(image_),
                                        static_cast<int>(origin), 0.0f);
    }

    // Reading empties the queue. A call whose result is ignored therefore discards what happened
    // so far, and the next call returns only the commands sent since, in order.
    std::vector<std::string> commands() {
        std::vector<std::string> out;
        while (!photoApp_->commandQueue().isEmpty())
            out.push_back(photoApp_->commandQueue().dequeue());
        return out;
    }

    // The whole command has to match, arguments included; checks on a command's beginning use
    // rfind(text, 0) instead.
    static bool contains(const std::vector<std::string>& list, const std::string& text) {
        return std::find(list.begin(), list.end(), text) != list.end();
    }

    // Declared first and so destroyed last: the photos stay on disk until the other members are
    // gone.
    fixtures::PhotoFolder folder_{"snapshotctl"};
    std::string image_;
    std::unique_ptr<PhotoApp> photoApp_;
    std::shared_ptr<LiveController> photoLive_;
    std::shared_ptr<SnapshotController> snapshot_;
    // Not owned; the snapshot view holds the manager.
    FakeLabels* labels_ = nullptr;
    bool dataReady_ = true;
};

}  // namespace

// The origin decides where "back" leads. From the browser the shell is told "snapshot back"; from
// the camera the live screen returns and the camera starts; after an import the live screen
// returns without the camera.
TEST_F(SnapshotControllerTest, LeavingAPhotoDependsOnWhereItCameFrom) {
    open(SnapshotOrigin::Browser);
    ASSERT_TRUE(photoApp_->isSnapshotActive());
    EXPECT_TRUE(contains(commands(), "snapshot textureload " + image_));
    snapshot_->view().back.click();
    EXPECT_TRUE(contains(commands(), "snapshot back"));

    open(SnapshotOrigin::Camera);
    // Discards the commands of opening the photo, so the ones checked below can only come from the
    // click.
    commands();
    snapshot_->view().back.click();
    auto camera = commands();
    EXPECT_TRUE(photoApp_->isLiveActive());
    EXPECT_TRUE(contains(camera, "camera start"));
    EXPECT_TRUE(contains(camera, "snapshot texturerelease"));
    EXPECT_FALSE(contains(camera, "snapshot back"));

    open(SnapshotOrigin::Imported);
    commands();
    snapshot_->view().back.click();
    auto imported = commands();
    EXPECT_TRUE(photoApp_->isLiveActive());
    EXPECT_FALSE(contains(imported, "camera start"));
    EXPECT_FALSE(contains(imported, "snapshot back"));
}

// Without a sidecar there is no viewpoint to show the photo from, so opening ends the way "back"
// would: "snapshot back" for the browser, "camera start" for the camera.
TEST_F(SnapshotControllerTest, AMissingSidecarReturnsByOrigin) {
    open(SnapshotOrigin::Browser, false);
    EXPECT_TRUE(contains(commands(), "snapshot back"));
    open(SnapshotOrigin::Camera, false);
    EXPECT_TRUE(contains(commands(), "camera start"));
}

TEST_F(SnapshotControllerTest, ActivationSavesRangeAndMinimalElevationAndRestoresThem) {
    // Settings observers stay for the process: they count into shared
    // counters, never into this test's stack.
    auto notes = std::make_shared<std::pair<int, int>>(0, 0);
    EngineSettings::visibilityRange.observe([notes](const float&) { ++notes->first; });
    EngineSettings::minimalElevation.observe([notes](const int&) { ++notes->second; });
    // Activation changes 50000 to 312474.5625 and 300 to 0, one notification each, which gives (1,
    // 1). Deactivation puts both back and brings the counters to (2, 2).
    snapshot_->activate(false);
    EXPECT_EQ(EngineSettings::visibilityRange.get(), 312474.5625f);
    EXPECT_EQ(EngineSettings::minimalElevation.get(), 0);
    EXPECT_EQ(*notes, std::make_pair(1, 1));
    snapshot_->deactivate();
    EXPECT_EQ(EngineSettings::visibilityRange.get(), 50000.0f);
    EXPECT_EQ(EngineSettings::minimalElevation.get(), 300);
    EXPECT_EQ(*notes, std::make_pair(2, 2));

    // Already at the photo's values: nothing to tell.
    EngineSettings::visibilityRange.set(312474.5625f);
    // Setting these values notifies the observers as well, so the counters are cleared afterwards.
    // From then on activation and restoring write what is already there, and the counters stay at
    // zero.
    EngineSettings::minimalElevation.set(0);
    *notes = {0, 0};
    snapshot_->activate(false);
    snapshot_->deactivate();
    EXPECT_EQ(*notes, std::make_pair(0, 0));
}

/// Writes a photo with a sidecar (range and minimal elevation of its own,
/// peaks hidden) and returns its path.
std::string photoWith(fixtures::PhotoFolder& folder, const std::string& name, float range,
                      int minimalElevation, std::vector<std::int32_t> hidden = {}) {
    folder.text(name, "jpeg");
    const std::string image = std::filesystem::weakly_canonical(folder.file(name)).string();
    SnapshotMetadata::Visibility visibility;
    // The sidecar keeps the range as a whole number, so a fraction in the argument would be
    // dropped: 20000.0f is stored as 20000.
    visibility.setRange(static_cast<std::int32_t>(range));
    visibility.setMinimalElevation(minimalElevation);
    for (const std::int32_t id : hidden)
        visibility.addHiddenPoi(id);
    writeSidecarFile(SnapshotMetadata(fixtures::named("Alp"), {}, visibility, nullptr),
                     sidecarPathFor(image));
    return image;
}

// Three pairs of settings meet here: the user's 50000 and 300, the first photo's 20000 and 800,
// the second's 30000 and 1200. The user's pair must be remembered from before the first photo;
// taken again at the second, it would be 20000 and 800.
TEST_F(SnapshotControllerTest, OpeningTheNextPhotoKeepsTheUsersSettingsAndTheFirstPhotosChange) {
    const std::string first = photoWith(folder_, "OV_00001.jpg", 20000.0f, 800);
    const std::string second = photoWith(folder_, "OV_00002.jpg", 30000.0f, 1200);
    photoApp_->startLoadingSnapshot(first, sidecarPathFor(first), 0, 0.0f);
    EXPECT_EQ(EngineSettings::visibilityRange.get(), 20000.0f);
    // A peak hidden on the first photo, not saved yet.
    labels_->pois = {peak(5, "Naafkopf")};
    // With the quick menu open, a tap on a label hides its peak. FakeLabels returns peak 5 at this
    // point.
    snapshot_->view().quickMenu.toggle();
    snapshot_->onViewTapped({100.0f, 100.0f});
    ASSERT_TRUE(snapshot_->metadataDirty());
    // Browse, come back, open the next one while the photo screen is shown.
    photoApp_->startLoadingSnapshot(second, sidecarPathFor(second), 0, 0.0f);
    EXPECT_EQ(EngineSettings::minimalElevation.get(), 1200);
    // The change was never saved explicitly, so opening the second photo must have written it.
    // Range 20000 shows that this happened before the second photo's 30000 took over the setting.
    const auto saved = readSidecarFile(sidecarPathFor(first));
    EXPECT_EQ(saved->visibility().hiddenPois(), std::vector<std::int32_t>{5});
    EXPECT_EQ(saved->visibility().range(), 20000);
    // Leaving the second photo has to bring back the values from before the first one.
    photoApp_->showLiveView(false, nullptr);
    EXPECT_EQ(EngineSettings::visibilityRange.get(), 50000.0f);
    EXPECT_EQ(EngineSettings::minimalElevation.get(), 300);
}

TEST_F(SnapshotControllerTest, LeavingADirtyPhotoAnyWaySavesThePhotosOwnSettings) {
    const std::string image = photoWith(folder_, "OV_00001.jpg", 20000.0f, 800);
    photoApp_->startLoadingSnapshot(image, sidecarPathFor(image), 0, 0.0f);
    // The user changes the photo's range, then the shell shows the live
    // screen (a link, the camera) instead of "back".
    EngineSettings::visibilityRange.set(25000.0f);
    snapshot_->view().quickMenu.toggle();  // dirty
    ASSERT_TRUE(snapshot_->metadataDirty());
    // The save has to come before the user's settings are restored. In the other order the sidecar
    // would receive 50000 and 300 instead of 25000 and 800.
    photoApp_->showLiveView(false, nullptr);
    const auto saved = readSidecarFile(sidecarPathFor(image));
    EXPECT_EQ(saved->visibility().range(), 25000);
    EXPECT_EQ(saved->visibility().minimalElevation(), 800);
    EXPECT_EQ(EngineSettings::visibilityRange.get(), 50000.0f);
}

// The live screen switches to perspective while the camera shows and owes the user the cylindrical
// projection afterwards. If the stop arrives while a photo is open, that debt has to wait until
// the live screen is back.
TEST_F(SnapshotControllerTest, ALateCameraStopNeverChangesThePhotosProjection) {
    EngineSettings::projection.set(Projection::Cylindrical);
    photoLive_->onCaptureChanged(true);  // the camera shows: perspective
    ASSERT_EQ(EngineSettings::projection.get(), Projection::Perspective);
    open(SnapshotOrigin::Camera);
    ASSERT_TRUE(photoApp_->isSnapshotActive());
    photoLive_->onCaptureChanged(false);  // the stop arrives after the photo opened
    // The photo is still drawn in perspective; restoring the projection now would bend the
    // panorama away from the picture under it.
    EXPECT_EQ(EngineSettings::projection.get(), Projection::Perspective);
    snapshot_->view().back.click();
    ASSERT_TRUE(photoApp_->isLiveActive());
    EXPECT_EQ(EngineSettings::projection.get(), Projection::Cylindrical);
    // The projection is a global setting too, and the fixture's TearDown does not reset it.
    EngineSettings::projection.set(Projection::Perspective);
}

TEST_F(SnapshotControllerTest, PeaksLoadedAgainStayHiddenInTheSidecar) {
    const std::string image = photoWith(folder_, "OV_00001.jpg", 20000.0f, 800, {5});
    photoApp_->startLoadingSnapshot(image, sidecarPathFor(image), 0, 0.0f);
    // The peaks are loaded again: new objects, their flags not set yet.
    labels_->pois = {peak(5, "Naafkopf"), peak(6, "Falknis")};
    // The new object for peak 5 does not know that it was hidden. This call has to bring the
    // sidecar's ids to the new objects, or the next save would lose 5.
    snapshot_->onPoisLoaded(2);
    // Peak 6 is second in the list, so a tap cannot find it in FakeLabels; the sheet is opened on
    // it directly.
    snapshot_->showPoiInfo(labels_->pois[1]);
    snapshot_->onPeakSheetEyeClicked();  // hides 6: the sidecar is saved
    snapshot_->goBack();
    EXPECT_EQ(readSidecarFile(sidecarPathFor(image))->visibility().hiddenPois(),
              (std::vector<std::int32_t>{6, 5}));
}

TEST_F(SnapshotControllerTest, AlignmentGesturesClamp) {
    open(SnapshotOrigin::Browser);
    auto& layer = snapshot_->panorama().imageLayer();
    snapshot_->view().move.toggle();
    // Pinching and rotating change the photo's alignment only while adjusting is on, as the end of
    // this test shows for the rotation.
    ASSERT_TRUE(snapshot_->isAdjusting());
    const float degree = std::numbers::pi_v<float> / 180.0f;
    // A pinch is damped to 1 + 0.33 × (scale − 1), so 2 becomes 1.33. From 60° that gives 79.8°;
    // from 100° it would be 133° and stops at 110°. A scale of 0.1 takes 2.5° to 1.76°, which is
    // raised to 2°.
    const struct {
        float start, scale, expected;  // degrees
    } pinches[] = {{60.0f, 2.0f, 79.8f},
                   {100.0f, 2.0f, 110.0f},
                   // 0.1 damps to 0.703: from 3° that is 2.109°, from 2.5° the floor.
                   {3.0f, 0.1f, 2.109f},
                   {2.5f, 0.1f, 2.0f}};
    for (const auto& p : pinches) {
        layer.setPhotoFieldOfView(p.start * degree, 0.0f);
        snapshot_->pinchZoom(p.scale, 0.0f);
        EXPECT_NEAR(layer.photoFieldOfView() / degree, p.expected, 1e-3) << p.start;
    }
    snapshot_->panorama().setRoll(0.0f, 0.0f);
    snapshot_->rotateView(1.0f);
    // A fifth of the gesture's angle reaches the roll. The second turn would make it 0.4 but stops
    // at 0.2617994 radians, which is 15°.
    EXPECT_NEAR(snapshot_->panorama().camera().roll(), 0.2f, 1e-6);
    snapshot_->rotateView(1.0f);
    EXPECT_FLOAT_EQ(snapshot_->panorama().camera().roll(), 0.2617994f);

    snapshot_->view().move.toggle();  // ends adjusting, saves
    // Adjusting has ended, so this turn is ignored and the roll stays at its limit.
    snapshot_->rotateView(-1.0f);
    EXPECT_FLOAT_EQ(snapshot_->panorama().camera().roll(), 0.2617994f);
    const auto saved = readSidecarFile(sidecarPathFor(image_));
    // Ending the adjustment wrote the corrections to the sidecar by itself, which is also why the
    // photo is no longer dirty.
    ASSERT_TRUE(saved->corrections().isValid());
    EXPECT_FALSE(snapshot_->metadataDirty());
}

TEST_F(SnapshotControllerTest, HiddenPeaksPersistAndUnknownIdsAreKept) {
    // The stored sidecar hides 77, a peak the label manager does not know yet.
    folder_.text("OV_00001.jpg", "jpeg");
    image_ = std::filesystem::weakly_canonical(folder_.file("OV_00001.jpg")).string();
    SnapshotMetadata::Visibility visibility;
    // An id without a loaded peak must survive a save, or a peak hidden earlier would come back
    // once its data arrives.
    visibility.addHiddenPoi(77);
    writeSidecarFile(SnapshotMetadata(fixtures::named("Alp"), {}, visibility, nullptr),
                     sidecarPathFor(image_));
    photoApp_->startLoadingSnapshot(image_, sidecarPathFor(image_), 0, 0.0f);
    labels_->pois = {peak(5, "Naafkopf"), peak(6, "Falknis")};

    // The quick menu open: a tap on a label hides it, a second shows it again.
    snapshot_->view().quickMenu.toggle();
    // While the menu is open hidden peaks keep their labels; otherwise there would be nothing to
    // tap to show one again.
    EXPECT_TRUE(snapshot_->view().labels().showHidden());
    snapshot_->onViewTapped({100.0f, 100.0f});
    EXPECT_TRUE(labels_->pois[0]->isHidden());
    snapshot_->onViewTapped({100.0f, 100.0f});
    EXPECT_FALSE(labels_->pois[0]->isHidden());
    // The third tap leaves peak 5 hidden, so it belongs in the sidecar at the end.
    snapshot_->onViewTapped({100.0f, 100.0f});
    snapshot_->view().quickMenu.toggle();
    EXPECT_FALSE(snapshot_->view().labels().showHidden());

    // The sheet's eye marks the sidecar dirty, so leaving saves it.
    snapshot_->showPoiInfo(labels_->pois[1]);
    // The taps have already made the photo dirty. Saving here clears the flag, so the next check
    // proves that the eye button sets it on its own.
    ASSERT_TRUE(snapshot_->saveMetadata(false));
    snapshot_->onPeakSheetEyeClicked();
    EXPECT_TRUE(snapshot_->metadataDirty());
    snapshot_->goBack();
    const auto saved = readSidecarFile(sidecarPathFor(image_));
    // 77 comes from the stored sidecar, 5 from the tap and 6 from the sheet's eye. Comparing
    // vectors checks the order as well.
    EXPECT_EQ(saved->visibility().hiddenPois(), (std::vector<std::int32_t>{77, 5, 6}));
}

TEST_F(SnapshotControllerTest, AFailedSaveKeepsTheSidecarAndTheDirtyFlag) {
    open(SnapshotOrigin::Browser);
    // Keeps the sidecar's exact bytes, to compare with after the failed save.
    const std::string before = [&] {
        std::ifstream in(sidecarPathFor(image_));
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    snapshot_->view().quickMenu.toggle();  // dirty
    {
        // A full disk: the write cannot happen.
        const FileSizeLimit full(16);
        // If the limit did not take hold, the save would succeed and the test would say nothing
        // about a failure. The limit ends with this block, so the later save can work.
        ASSERT_TRUE(full.active());
        EXPECT_FALSE(snapshot_->saveMetadata(false));
    }
    EXPECT_TRUE(snapshot_->metadataDirty());
    std::ifstream in(sidecarPathFor(image_));
    // The old sidecar is intact byte for byte: a failed write must not shorten or empty it. The
    // dirty flag stays set so that the changes can be saved later.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), before);
    EXPECT_TRUE(snapshot_->saveMetadata(false));
    EXPECT_FALSE(snapshot_->metadataDirty());
}

// Normally the end of a touch fades the overlay out. With the silhouette toggle on, its target has
// to stay at 1 through 3 s of idle frames, a touch, a move and another 10 s.
TEST_F(SnapshotControllerTest, SilhouetteKeepsTheOverlayThroughTouchesAndTimers) {
    open(SnapshotOrigin::Browser);
    snapshot_->view().silhouette.toggle();
    for (int i = 0; i < 30; ++i)
        snapshot_->update(false, 0.1);
    const float shown = snapshot_->panorama().overlayAnimation().to();
    EXPECT_EQ(shown, 1.0f);
    snapshot_->onTouchBegan(PointF{});
    snapshot_->onTouchEnded(PointF{});
    snapshot_->update(true, 0.1);
    snapshot_->moveView(5.0f, 0.0f);
    for (int i = 0; i < 100; ++i)
        snapshot_->update(false, 0.1);
    EXPECT_EQ(snapshot_->panorama().overlayAnimation().to(), 1.0f);
    // An armed hold timer could still fade the overlay after the frames run here, so its being
    // idle is checked as well.
    EXPECT_FALSE(snapshot_->panorama().holdTimer().isArmed());
}

// The test fires the widgets' listeners instead of calling the controller, so it fails if a widget
// is not connected to it.
TEST_F(SnapshotControllerTest, TheScreensWidgetsAndTouchesReachTheController) {
    open(SnapshotOrigin::Browser);
    commands();
    SnapshotView& tree = snapshot_->view();
    ASSERT_TRUE(tree.backButton && tree.moveToggle && tree.silhouetteToggle);
    // A touch that no widget took shows the overlay; its end fades it out.
    tree.touchBeganListeners.fire(PointF{300.0f, 200.0f});
    // to() is the value the animation is heading for, not the current one, so no frames have to
    // run before the check.
    EXPECT_EQ(snapshot_->panorama().overlayAnimation().to(), 1.0f);
    tree.touchEndedListeners.fire(PointF{300.0f, 200.0f});
    EXPECT_EQ(snapshot_->panorama().overlayAnimation().to(), 0.0f);
    // The "move" toggle pressed on the screen starts adjusting.
    tree.moveToggle->checked = true;
    // Firing the listeners goes past the widget's own press handling, which is why `checked` was
    // set by hand just before.
    tree.moveToggle->toggleListeners.fire(true);
    EXPECT_TRUE(snapshot_->isAdjusting());
    // The eye-height control pressed while adjusting shows the overlay.
    snapshot_->onTouchEnded(PointF{300.0f, 200.0f});
    // The overlay has to be on its way out first; otherwise the check after the press would pass
    // without the control doing anything.
    ASSERT_EQ(snapshot_->panorama().overlayAnimation().to(), 0.0f);
    ASSERT_TRUE(tree.elevationOffset);
    tree.elevationOffset->stateListeners.fire(UiView::State(1));
    EXPECT_EQ(snapshot_->panorama().overlayAnimation().to(), 1.0f);
    EXPECT_TRUE(snapshot_->metadataDirty());
    // A tap while adjusting does nothing; "back" saves and leaves.
    labels_->pois = {peak(5, "Naafkopf")};
    // FakeLabels would find Naafkopf at this point, so a peak that stays visible shows that the
    // tap was ignored.
    tree.tapListeners.fire(PointF{100.0f, 100.0f});
    EXPECT_FALSE(labels_->pois[0]->isHidden());
    // A selected peak opens the screen's peak sheet on it.
    snapshot_->showPoiInfo(labels_->pois[0]);
    ASSERT_TRUE(tree.peakInfoSheet);
    EXPECT_EQ(tree.peakInfoSheet->poi(), labels_->pois[0]);
    tree.backButton->clickListeners.fire(UiView::TouchEvent{});
    EXPECT_TRUE(contains(commands(), "snapshot back"));
    EXPECT_FALSE(snapshot_->metadataDirty());
}

// While the photo is adjusted, the eye-height control held above its
// centre raises the photo's eye frame by frame; let go, the eye stays.
TEST_F(SnapshotControllerTest, TheHeldEyeHeightControlRaisesThePhotosEye) {
    open(SnapshotOrigin::Browser);
    SnapshotView& tree = snapshot_->view();
    ASSERT_TRUE(tree.moveToggle && tree.elevationOffset);
    tree.moveToggle->checked = true;
    tree.moveToggle->toggleListeners.fire(true);
    ASSERT_TRUE(snapshot_->isAdjusting());
    snapshot_->update(true, 0.1);
    UiElevationOffset& control = *tree.elevationOffset;
    const PanoramaCamera& camera = snapshot_->panorama().camera();
    // Copied as a number, because `camera` is a reference and shows each later change.
    const float start = camera.elevationOffset();
    const PointF centre = control.frame.centre();
    // PointF's first coordinate is the vertical one here and grows downwards, so subtracting a
    // quarter of the height gives a point halfway between the centre and the top edge.
    const PointF above{centre.first - control.frame.size().height / 4, centre.second};
    ASSERT_TRUE(control.touchDown(above));
    snapshot_->update(false, 0.1);
    const float once = camera.elevationOffset();
    // The offset grows by more than 0.1 in this frame and again in the next without a new touch,
    // so it is the holding that raises the eye, not the press alone.
    EXPECT_GT(once, start + 0.1f);
    snapshot_->update(false, 0.1);
    EXPECT_GT(camera.elevationOffset(), once + 0.1f);
    control.touchUp(above);
    // Read after the release, so only the frames that follow are required to leave the eye where
    // it is.
    const float released = camera.elevationOffset();
    snapshot_->update(false, 0.1);
    EXPECT_EQ(camera.elevationOffset(), released);
}

// Over the photo too the label at the bottom names the photo's viewpoint.
TEST_F(SnapshotControllerTest, TheViewpointLabelNamesThePhotosViewpoint) {
    open(SnapshotOrigin::Browser);
    snapshot_->update(false, 0.1);
    const std::string& text = snapshot_->view().viewpointLabel->text;
    // The name is followed by a left-to-right mark (U+200E). Including it in the prefix shows that
    // the name ends after "Alp"; what comes after the mark is left open.
    EXPECT_EQ(text.rfind("Alp\u200e", 0), 0u) << text;
}

TEST_F(SnapshotControllerTest, TheViewpointLabelAndTheQuickMenuReachTheController) {
    open(SnapshotOrigin::Browser);
    SnapshotView& tree = snapshot_->view();
    ASSERT_TRUE(tree.viewpointLabel && tree.viewpointSheet && tree.settingsMenu && tree.slider);
    // The peak sheet's share row works on the peak it shows.
    labels_->pois = {peak(5, "Naafkopf")};
    snapshot_->showPoiInfo(labels_->pois[0]);
    const auto& share = tree.peakInfoSheet->coordinatesShare();
    ASSERT_TRUE(share && share->gpxButton());
    // Discards earlier commands, so the size check below proves that one click sends exactly one
    // command.
    commands();
    share->gpxButton()->clickListeners.fire(UiView::TouchEvent{});
    const auto gpx = commands();
    ASSERT_EQ(gpx.size(), 1u);
    EXPECT_EQ(gpx[0].rfind("share gpx ", 0), 0u);
    EXPECT_NE(gpx[0].find("Naafkopf"), std::string::npos);
    // It gives way to the viewpoint sheet, which shows the photo's
    // viewpoint and edits its name.
    tree.viewpointLabel->clickListeners.fire(UiView::TouchEvent{});
    // The two sheets exclude each other: opening the viewpoint sheet has to take the peak sheet
    // away.
    EXPECT_TRUE(tree.viewpointSheetShown);
    EXPECT_FALSE(tree.peakSheetShown);
    ASSERT_TRUE(tree.viewpointSheet->viewpoint());
    EXPECT_EQ(tree.viewpointSheet->viewpoint()->name(), "Alp");
    commands();
    ASSERT_TRUE(tree.viewpointSheet->button2());
    // For the photo's viewpoint the second button edits the name, which is handed to the shell as
    // a command.
    tree.viewpointSheet->button2()->clickListeners.fire(UiView::TouchEvent{});
    const auto edit = commands();
    ASSERT_EQ(edit.size(), 1u);
    EXPECT_EQ(edit[0].rfind("snapshot editviewpointname ", 0), 0u) << edit[0];

    // The menu opened on the screen: hidden peaks show; its entries drive
    // the sliders as on the live screen.
    tree.settingsMenu->toggleButton->checked = true;
    tree.settingsMenu->toggleButton->toggleListeners.fire(true);
    EXPECT_TRUE(tree.quickMenu.checked);
    EXPECT_TRUE(tree.labels().showHidden());
    // An item made here, not one of the menu's own, is enough to choose the slider, so the
    // controller goes by what the item says and not by which object it is. Kinds 4 and 5 tell the
    // two sliders apart.
    tree.settingsMenu->selectionListeners.fire(
        std::make_shared<UiSettingsMenu::MenuItem>("visibilityrange", "visibilityrange", false));
    ASSERT_TRUE(tree.slider->currentModel());
    EXPECT_EQ(tree.slider->currentModel()->kind(), 4);
    tree.settingsMenu->selectionListeners.fire(
        std::make_shared<UiSettingsMenu::MenuItem>("minimalelevation", "minimalelevation", false));
    EXPECT_EQ(tree.slider->currentModel()->kind(), 5);
    // The system back closes the menu on the screen too, and nothing else.
    commands();
    // The result says whether something was closed. Here the menu was, so the press is used up and
    // the photo stays open.
    EXPECT_TRUE(snapshot_->dismissTopOverlay());
    EXPECT_FALSE(tree.quickMenu.checked);
    // The toggle is off at once; the menu and the hidden labels are checked after one more frame.
    snapshot_->update(false, 0.05);
    EXPECT_FALSE(tree.isMenuOpen());
    EXPECT_FALSE(tree.labels().showHidden());
    EXPECT_FALSE(contains(commands(), "snapshot back"));
}

// The export waits in stages: the button sends "exportbegin", the shell answers with
// onReadyForExport, a delayed call polls until the data is ready, and then the dialog opens. The
// options chosen there lead to a label redraw, a capture and finally the save or share command.
TEST_F(SnapshotControllerTest, ExportTranscriptFromTheButtonToTheSave) {
    open(SnapshotOrigin::Browser);
    commands();
    dataReady_ = false;
    snapshot_->view().exportButton.click();
    EXPECT_EQ(commands(), std::vector<std::string>{"snapshot exportbegin"});
    EXPECT_EQ(snapshot_->view().exportButton.state, 1);
    snapshot_->onReadyForExport();
    // The delay is 0.25 s and has to be exceeded, so this frame does not fire the call. The next
    // 0.01 s does, but dataReady_ is still false and the call arms itself again.
    snapshot_->update(false, 0.25);  // not yet: strictly after the delay
    EXPECT_TRUE(snapshot_->exportReadyCall().isArmed());
    snapshot_->update(false, 0.01);
    EXPECT_TRUE(snapshot_->exportReadyCall().isArmed());  // waiting, re-armed
    dataReady_ = true;
    // The data is ready now and 0.34 s exceeds the renewed wait: the call ends, the button leaves
    // its busy state and the dialogs are shown.
    snapshot_->update(false, 0.34);
    EXPECT_FALSE(snapshot_->exportReadyCall().isArmed());
    EXPECT_EQ(snapshot_->view().exportButton.state, 0);
    EXPECT_TRUE(snapshot_->view().dialogsShown);

    SnapshotExportOptions options;
    options.action = 0;
    options.labels = true;
    snapshot_->exportWithOptions(options);
    // The labels are drawn again for the export first; no save command goes out before the capture
    // has arrived.
    const auto redraw = commands();
    ASSERT_EQ(redraw.size(), 1u);
    EXPECT_EQ(redraw[0].rfind("labelhirestexture redraw ", 0), 0u) << redraw[0];
    // The number is written with six decimals, and here they are all zero: a whole size.
    EXPECT_NE(redraw[0].find(".000000"), std::string::npos) << redraw[0];

    // The test plays the renderer and hands over a finished capture. Only its width and height
    // matter here, because they are what the command carries.
    auto capture = std::make_shared<CaptureData>();
    capture->width = 4032;
    capture->height = 3024;
    snapshot_->onCaptured(capture);
    snapshot_->update(false, 0.21);
    const auto save = commands();
    ASSERT_EQ(save.size(), 1u);
    // The save command carries the viewpoint as a query and the photo's path last, so the expected
    // text is built from the controller's current target.
    const std::string query = snapshot_->journeyTarget()->toQuery(true);
    EXPECT_EQ(save[0], "snapshot exportsave w=4032&h=3024 " + query + " " + image_);

    snapshot_->releaseTextures();
    EXPECT_FALSE(snapshot_->captureResult());
    snapshot_->update(false, 0.3);

    // Share: the other command, no message after the release.
    options.action = 1;
    snapshot_->exportWithOptions(options);
    snapshot_->onCaptured(capture);
    snapshot_->update(false, 0.21);
    auto share = commands();
    // Only the last command is compared, because this export sent its label redraw into the same
    // transcript.
    EXPECT_EQ(share.back().rfind("snapshot exportshare w=4032&h=3024 ", 0), 0u);
}

TEST_F(SnapshotControllerTest, TheChosenFormatShapesTheCapture) {
    // The dialog's choice reaches the capture, which the renderer cuts to
    // that shape (its size table is the renderer's test).
    open(SnapshotOrigin::Browser);
    for (const int format : {0, 1}) {
        SnapshotExportOptions options;
        options.format = format;
        options.labels = true;
        snapshot_->exportWithOptions(options);
        // Called directly, so the test need not go through the label redraw that normally comes
        // first.
        snapshot_->renderHiresSnapshot();
        const SnapshotExportConfig& config = snapshot_->panorama().exportConfig();
        EXPECT_EQ(config.format, format);
        EXPECT_TRUE(config.labels);
        const auto [w, h] = snapshot_->panorama().hiresSnapshotSize(config);
        const double shape = format == 0 ? 4.0 / 3.0 : 16.0 / 9.0;
        ASSERT_GT(h, 0);
        // Width and height are whole numbers, so the ratio is met to within one pixel. A width of
        // 4032 belongs to a height of 3024 at 4:3 and to 2268 at 16:9.
        EXPECT_NEAR(w / shape, h, 1.0) << format << ": " << w << "x" << h;
    }
}

TEST_F(SnapshotControllerTest, TheExportImageComesRowsTopFirst) {
    // The graphics layer reads a target back bottom row first (its origin is
    // the bottom left); the image handed to the shell is upright.
    open(SnapshotOrigin::Browser);
    // The expected order rests on this origin; on a back end that reads the top row first, the
    // check below would not apply.
    ASSERT_TRUE(gfx::getCaps()->originBottomLeft);
    auto capture = std::make_shared<CaptureData>();
    capture->width = 1;
    capture->height = 3;
    capture->complete = true;
    // Three rows of one pixel, four bytes each, with the row's number as its colour. Turning the
    // image over has to move whole rows: reversing single bytes would put 255 in front of the
    // colours.
    capture->pixels = std::make_shared<std::vector<std::uint8_t>>(
        std::vector<std::uint8_t>{3, 3, 3, 255, 2, 2, 2, 255, 1, 1, 1, 255});
    snapshot_->onCaptured(capture);
    ASSERT_TRUE(snapshot_->captureResult());
    EXPECT_EQ(*snapshot_->captureResult()->pixels,
              (std::vector<std::uint8_t>{1, 1, 1, 255, 2, 2, 2, 255, 3, 3, 3, 255}));
}

TEST_F(SnapshotControllerTest, TheExportDialogOpensOnTheScreenAndHandsTheChoiceOver) {
    open(SnapshotOrigin::Browser);
    SnapshotView& tree = snapshot_->view();
    // One frame of 0.26 s exceeds the 0.25 s delay and dataReady_ is true, so the first poll opens
    // the dialog.
    const auto openDialog = [&] {
        tree.exportButton.click();
        snapshot_->onReadyForExport();
        snapshot_->update(false, 0.26);
        return snapshot_->exportFlow().dialog();
    };
    const auto onScreen = [&](const std::shared_ptr<ExportDialog>& dialog) {
        const auto& stack = tree.dialogStack();
        return std::find(stack.begin(), stack.end(), dialog) != stack.end();
    };
    // Switched on before the dialog opens, because the dialog takes its first contours choice from
    // this toggle.
    tree.silhouette.toggle();
    commands();
    auto dialog = openDialog();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(onScreen(dialog));
    EXPECT_TRUE(tree.dialogsShown);
    EXPECT_TRUE(dialog->contoursBox->checked) << "contours start from the silhouette toggle";
    EXPECT_TRUE(dialog->labelsBox->checked);

    // Viewpoint marker off, then "share": the choice reaches the export.
    dialog->viewpointBox->checked = false;
    dialog->viewpointBox->toggleListeners.fire(false);
    dialog->share->clickListeners.fire(UiView::TouchEvent{});
    // Action 1 is "share"; the save in the transcript test uses 0.
    EXPECT_EQ(snapshot_->exportOptions().action, 1);
    EXPECT_TRUE(snapshot_->exportOptions().labels);
    EXPECT_TRUE(snapshot_->exportOptions().contours);
    EXPECT_FALSE(snapshot_->exportOptions().viewpoint);
    EXPECT_FALSE(tree.dialogsShown);
    // The dialog fades out instead of vanishing, so closing shows in the fade's target.
    EXPECT_EQ(dialog->fade.to(), 0.0f);
    const auto redraw = commands();
    ASSERT_FALSE(redraw.empty());
    EXPECT_EQ(redraw.back().rfind("labelhirestexture redraw ", 0), 0u) << redraw.back();

    // The next dialog remembers the choice; the system back closes it and
    // stays on the photo.
    auto again = openDialog();
    ASSERT_TRUE(again);
    // A new dialog is built for each export. The marker choice therefore has to be kept outside
    // the widget to appear in this one.
    EXPECT_NE(again, dialog);
    EXPECT_FALSE(again->viewpointBox->checked);
    EXPECT_TRUE(snapshot_->dismissTopOverlay());
    EXPECT_FALSE(tree.dialogsShown);
    EXPECT_EQ(again->fade.to(), 0.0f);
    EXPECT_FALSE(contains(commands(), "snapshot back"));
}

TEST_F(SnapshotControllerTest, AnExportThatNeverBecomesReadyCanBeCancelled) {
    open(SnapshotOrigin::Browser);
    dataReady_ = false;
    snapshot_->view().exportButton.click();
    snapshot_->onReadyForExport();
    // Twenty frames make 4 s, many times the 0.25 s delay. The call keeps arming itself while the
    // data is missing and does not give up on its own, so the user needs a way to cancel.
    for (int i = 0; i < 20; ++i)
        snapshot_->update(false, 0.2);
    EXPECT_TRUE(snapshot_->exportReadyCall().isArmed());
    snapshot_->cancelExport();
    EXPECT_FALSE(snapshot_->exportReadyCall().isArmed());
    EXPECT_EQ(snapshot_->view().exportButton.state, 0);
    dataReady_ = true;
    // The data is ready now and the wait is long enough; had the cancel left the call armed, the
    // dialog would open here.
    snapshot_->update(false, 1.0);
    EXPECT_FALSE(snapshot_->view().dialogsShown);
}

// 255 glyphs still fit at 48, one more brings the size down to 47. At density 2 the size stops
// shrinking at 12: 3968 and 9000 glyphs both get it.
TEST(SnapshotExportFontSize, LargestSizeUpTo48ThatFitsTheAtlas) {
    const struct {
        int glyphs;
        float density;
        float size;
    } cases[] = {{255, 2, 48}, {256, 2, 47}, {300, 2, 44}, {1000, 2, 24}, {3968, 2, 12},
                 {9000, 2, 12}, {1000, 3, 32}};
    for (const auto& c : cases)
        EXPECT_EQ(LabelTexture::chooseFontSize(c.glyphs, SnapshotController::kMaxExportFontSize,
                                               c.density),
                  c.size)
            << c.glyphs << " glyphs at density " << c.density;
}

// The limit itself belongs to the map: latitude 85.0 is accepted and 85.0001 is not. A refused
// viewpoint leaves the current target in place.
TEST_F(SnapshotControllerTest, ViewpointsOutsideTheMapAreRefused) {
    open(SnapshotOrigin::Browser);
    const auto before = snapshot_->journeyTarget();
    snapshot_->loadViewpoint(std::make_shared<ViewPoint>(LatLng(85.0001, 8.0), "far", 1), true, 0);
    // Both checks compare pointers, so the target must be the very same object as before, not an
    // equal copy.
    EXPECT_EQ(snapshot_->journeyTarget(), before);
    auto edge = std::make_shared<ViewPoint>(LatLng(85.0, 8.0), "edge", 1);
    snapshot_->loadViewpoint(edge, true, 0);
    EXPECT_EQ(snapshot_->journeyTarget(), edge);
}

TEST_F(SnapshotControllerTest, ImportWritesASidecarFromExifOrDefaults) {
    folder_.text("plain.jpg", "not a jpeg");
    // A text file has no EXIF data, so the sidecar is filled from the arguments and, where no
    // viewpoint is given, from the default one.
    ASSERT_TRUE(SnapshotController::importImage(folder_.file("plain.jpg"),
                                                folder_.file("plain.jpg.json"), nullptr,
                                                1.0f, 0.5f, 0.0f, folder_.path()));
    const auto metadata = readSidecarFile(folder_.file("plain.jpg.json"));
    ASSERT_TRUE(metadata);
    // Angles go in as radians and are stored in degrees: 0.5 becomes 28.64789.
    EXPECT_NEAR(metadata->camera().azimuth(), 28.64789f, 1e-3);
    EXPECT_EQ(metadata->viewPoint()->name(), ViewPoint::defaultViewPoint()->name());
    EXPECT_TRUE(metadata->dateTime());

    const std::filesystem::path shared =
        std::filesystem::path(buildtree::sharedDir()) / "data/exif/goexif/has-lens-info.jpg";
    if (!std::filesystem::exists(shared))
        ORVANTA_SKIP() << "shared data not present";
    std::filesystem::copy_file(shared, folder_.file("lens.jpg"));
    ASSERT_TRUE(SnapshotController::importImage(folder_.file("lens.jpg"),
                                                folder_.file("lens.jpg.json"), nullptr, 1.0f,
                                                0.0f, 0.0f, folder_.path()));
    const auto lens = readSidecarFile(folder_.file("lens.jpg.json"));
    EXPECT_NEAR(lens->viewPoint()->latitude(), 59.33255, 1e-5);
    // EXIF gives a position but no name, so the viewpoint stays unnamed instead of taking the
    // default's name.
    EXPECT_FALSE(lens->viewPoint()->hasName());
    // The first ten characters are the date; the time of day is left out of the check.
    EXPECT_EQ(lens->dateTime()->toIsoString().substr(0, 10), "2014-09-01");
}

TEST_F(SnapshotControllerTest, APhotoImportedFromAFileKeepsItsDirectionLensAndDate) {
    const std::filesystem::path shared =
        std::filesystem::path(buildtree::sharedDir()) / "data/exif/goexif/has-lens-info.jpg";
    if (!std::filesystem::exists(shared))
        ORVANTA_SKIP() << "shared data not present";
    // The copy in the photos folder carries no metadata (the window writes
    // the pixels alone); the original, elsewhere, is read.
    folder_.text("OV_00001.jpg", "pixels only");
    auto place = std::make_shared<ViewPoint>("", 0, 47.1, 9.5);
    // The original lies outside the photos folder and may still be read. Only the sidecar's path
    // is bound to the folder.
    ASSERT_TRUE(SnapshotController::importPhoto(shared.string(), folder_.file("OV_00001.jpg.json"), place,
                                                1.0f, folder_.path()));
    const auto metadata = readSidecarFile(folder_.file("OV_00001.jpg.json"));
    ASSERT_TRUE(metadata);
    EXPECT_NEAR(metadata->camera().azimuth(), 104.7371f, 1e-3);
    // 35 mm equivalent: 2 atan(36 / 70).
    EXPECT_NEAR(metadata->camera().fieldOfView(), 54.432f, 1e-2);
    EXPECT_EQ(metadata->dateTime()->toIsoString().substr(0, 10), "2014-09-01");
    // A place given by the caller wins over the file's own position, which is at latitude 59.33.
    EXPECT_NEAR(metadata->viewPoint()->latitude(), 47.1, 1e-9);
    // Without a place the file's own position; without a lens the default.
    folder_.text("plain.jpg", "not a jpeg");
    ASSERT_TRUE(SnapshotController::importPhoto(shared.string(), folder_.file("OV_00002.jpg.json"), nullptr,
                                                1.0f, folder_.path()));
    EXPECT_NEAR(readSidecarFile(folder_.file("OV_00002.jpg.json"))->viewPoint()->latitude(), 59.33255, 1e-5);
    ASSERT_TRUE(SnapshotController::importPhoto(folder_.file("plain.jpg"), folder_.file("plain.jpg.json"),
                                                place, 1.0f, folder_.path()));
    const auto plain = readSidecarFile(folder_.file("plain.jpg.json"));
    // This file names no lens, so the field of view is the 1.0 passed in, and one radian is
    // 57.29578°.
    EXPECT_NEAR(plain->camera().fieldOfView(), 57.29578f, 1e-3);
    EXPECT_EQ(plain->camera().azimuth(), 0.0f);
}

// The limits are those of the pinch, 2° to 110°, and they hold on two ways in: at import, where
// the sidecar already gets the clamped value, and at opening, where a sidecar's value is clamped
// for display.
TEST_F(SnapshotControllerTest, AFieldOfViewFromExifOrASidecarStaysInTheGesturesRange) {
    const float degree = std::numbers::pi_v<float> / 180.0f;
    // 35-mm focal lengths of 1 mm (173.6°) and 400 mm (5.2°), then 0 and 180.
    const struct {
        // Not-a-number lies on neither side of the range, so it cannot be clamped to a bound; it
        // becomes 22.5° instead.
        float fieldOfView, expected;  // degrees
    } cases[] = {{173.6f, 110.0f}, {5.15f, 5.15f}, {0.0f, 2.0f}, {180.0f, 110.0f},
                 {-30.0f, 2.0f}, {std::numeric_limits<float>::quiet_NaN(), 22.5f}};
    folder_.text("fov.jpg", "not a jpeg");
    const std::string image = std::filesystem::weakly_canonical(folder_.file("fov.jpg")).string();
    for (const auto& c : cases) {
        ASSERT_TRUE(SnapshotController::importImage(image, sidecarPathFor(image), nullptr,
                                                    c.fieldOfView * degree, 0.0f, 0.0f,
                                                    folder_.path()));
        EXPECT_NEAR(readSidecarFile(sidecarPathFor(image))->camera().fieldOfView(), c.expected,
                    1e-3)
            << c.fieldOfView;
        // Such a value is tested through the import alone; the rest of the loop would have to
        // write it into a sidecar.
        if (!std::isfinite(c.fieldOfView))
            continue;  // JSON has no such number
        // A sidecar written by anyone else: read as it stands, clamped when shown.
        SnapshotMetadata::Camera camera(0.0f, 0.0f, c.fieldOfView, 1.0f, 0.0f);
        writeSidecarFile(SnapshotMetadata(fixtures::named("Alp"), camera, {}, nullptr),
                         sidecarPathFor(image));
        photoApp_->startLoadingSnapshot(image, sidecarPathFor(image), 0, 0.0f);
        EXPECT_NEAR(snapshot_->panorama().imageLayer().photoFieldOfView() / degree, c.expected,
                    1e-3)
            << c.fieldOfView;
    }
}

/// The live screen's "load a photo's place": the place is the sidecar's
/// "vp"; only files of the photos folder are read; an unreadable file is
/// named in the log, its content never.
TEST_F(SnapshotControllerTest, TheLiveScreenLoadsAPhotosPlaceFromThePhotosFolderOnly) {
    const std::string application = AppPaths::applicationDirectory();
    const std::string documents = AppPaths::documentDirectory();
    const std::string cache = AppPaths::cacheDirectory();
    const std::string root = folder_.path() + "/root";
    AppPaths::set(root, root + "/docs", root + "/cache");
    // An ASSERT leaves the test early. Restoring in a destructor puts the global paths back in
    // that case too.
    struct Restore {
        std::string a, d, c;
        ~Restore() { AppPaths::set(a, d, c); }
    } restore{application, documents, cache};
    // Checked before anything is written, so that the photos below cannot end up in the real
    // documents folder.
    ASSERT_EQ(AppPaths::documentDirectory(), root + "/docs");
    const fs::path photos = AppPaths::documentPath("/photos");
    fs::create_directories(photos);
    const auto request = [](const fs::path& image) {
        auto data = std::make_shared<BaseController::SnapshotData>();
        data->imagePath = image.string();
        data->sidecarPath = sidecarPathFor(image.string());
        data->origin = 2;
        return data;
    };
    const fs::path image = photos / "place.jpg";
    std::ofstream(image) << "jpeg";
    writeSidecarFile(SnapshotMetadata(fixtures::named("Gipfel", 46.5, 9.8), {}, {}, nullptr),
                     sidecarPathFor(image.string()));
    photoLive_->loadSnapshot(request(image));
    ASSERT_TRUE(photoLive_->journeyTarget());
    EXPECT_EQ(photoLive_->journeyTarget()->name(), "Gipfel");

    // Photo and sidecar are complete and readable here, so only the folder they lie in can be the
    // reason for the refusal.
    fixtures::PhotoFolder elsewhere("live-elsewhere");
    elsewhere.text("x.jpg", "jpeg");
    elsewhere.sidecar("x.jpg", fixtures::named("Draussen", 47.0, 9.0));
    LogCapture log;
    photoLive_->loadSnapshot(request(elsewhere.file("x.jpg")));
    // A refused photo leaves the target of the one loaded before.
    EXPECT_EQ(photoLive_->journeyTarget()->name(), "Gipfel");
    EXPECT_TRUE(log.contains("refused photo"));

    const fs::path garbled = photos / "garbled.jpg";
    std::ofstream(garbled) << "jpeg";
    // The broken JSON carries a marker text. A parser's error message often quotes its input, and
    // the marker would show that in the log.
    std::ofstream(sidecarPathFor(garbled.string())) << "{\"vp\": PRIVATE-NOTES-OF-THE-USER";
    photoLive_->loadSnapshot(request(garbled));
    EXPECT_EQ(photoLive_->journeyTarget()->name(), "Gipfel");
    // Covers the refused photo as well, because the capture began before both loads.
    for (const auto& line : log.lines())
        EXPECT_EQ(line.find("PRIVATE-NOTES"), std::string::npos) << line;
    EXPECT_TRUE(log.contains("garbled.jpg.json"));
}

TEST_F(SnapshotControllerTest, ImportWritesNoSidecarOutsideThePhotosFolder) {
    fixtures::PhotoFolder elsewhere("import-elsewhere");
    folder_.text("in.jpg", "not a jpeg");
    // This spelling begins inside the photos folder and leaves it with "..". The fixture folders
    // are siblings, so it names the same file as the first entry.
    const std::string escaping =
        folder_.file("../" + fs::path(elsewhere.path()).filename().string() + "/in.jpg.json");
    for (const std::string& sidecar : {elsewhere.file("in.jpg.json"), escaping}) {
        EXPECT_FALSE(SnapshotController::importImage(folder_.file("in.jpg"), sidecar, nullptr,
                                                     1.0f, 0.0f, 0.0f, folder_.path()))
            << sidecar;
        // The return value alone would not show a sidecar that was written before the refusal.
        EXPECT_FALSE(fs::exists(elsewhere.file("in.jpg.json"))) << sidecar;
    }
}

TEST_F(SnapshotControllerTest, PhotosOutsideTheFolderAreNeitherOpenedNorDeleted) {
    fixtures::PhotoFolder elsewhere("elsewhere");
    // The photo and its sidecar are valid, so the folder is the only reason to refuse them; the
    // second path reaches the same photo through "..".
    elsewhere.text("x.jpg", "jpeg");
    elsewhere.sidecar("x.jpg", fixtures::named("Out"));
    for (const std::string& path :
         {elsewhere.file("x.jpg"), folder_.file("../" + fs::path(elsewhere.path()).filename().string() + "/x.jpg")}) {
        photoApp_->startLoadingSnapshot(path, sidecarPathFor(path), 0, 0.0f);
        // A refusal leaves no trace of the photo, so later actions have no path to work on.
        EXPECT_FALSE(snapshot_->metadata()) << path;
        EXPECT_TRUE(snapshot_->imagePath().empty()) << path;
    }
    commands();
    // No photo is open, so there is nothing to name in a delete command and none may be sent.
    snapshot_->deletePhoto();
    for (const auto& command : commands())
        EXPECT_EQ(command.rfind("snapshot delete", 0), std::string::npos) << command;

    open(SnapshotOrigin::Browser);
    commands();
    // The counterpart: with a photo of the folder open, the same action does send the command, so
    // the silence above comes from the refusal.
    snapshot_->view().trash.click();
    EXPECT_TRUE(contains(commands(), "snapshot delete " + image_));
}
