/*
 * Tests the camera path from the frame sources through the capture session to the desktop camera
 * and its notifications, along with the access check and the parsing of snapshot labels. Small
 * generated pictures and raw streams stand in for a camera, so just one test needs a real webcam.
 * The photo tests start a session, wait for its first frame, request photos and then wait for them
 * to finish before looking at results. With the desktop camera there is one more step: its posted
 * tasks sit in a queue until the test runs them, and only then are the recorded events complete.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <thread>

#include "DeviceTestSupport.h"
#include "devices/CameraBridge.h"
#include "devices/CaptureSession.h"
#include "devices/DesktopCamera.h"
#include "devices/FrameSource.h"
#include "shell/FileNames.h"
#include "shell/UserDefaults.h"
#include "testsupport/Skip.h"
#include "testsupport/WaitUntil.h"

namespace {

namespace fs = std::filesystem;
using devices_test::picture;

// A failed write is reported as a test failure, but the path is still returned and the calling
// test goes on.
std::string writePng(const fs::path& folder, const std::string& name, int width, int height) {
    const std::string path = (folder / name).string();
    EXPECT_TRUE(ImageUtils::writePng(picture(width, height), path));
    return path;
}

// Covers both ways a setting can fail: a well-formed one yields a source whose open() fails with a
// message, while a malformed one yields no source at all. Each picture has its own width, so the
// widths show which one was delivered.
TEST(FrameSources, SettingsChooseTheSource) {
    const auto folder = devices_test::freshFolder("sources");
    const std::string still = writePng(folder, "still.png", 64, 48);
    fs::create_directories(folder / "sequence");
    writePng(folder / "sequence", "b.png", 32, 24);
    // Written after b.png although it sorts before it, so the expected order 16, 32 shows that
    // names decide and not the order of creation.
    writePng(folder / "sequence", "a.png", 16, 12);
    std::ofstream(folder / "sequence" / "notes.txt") << "not an image";
    {
        // Two whole 8 x 4 frames, filled with 50 and 150, followed by five stray bytes that are
        // too few for a third.
        std::vector<std::uint8_t> raw(Nv12Image::frameBytes(8, 4) * 2 + 5);
        for (std::size_t i = 0; i < raw.size(); ++i)
            raw[i] = static_cast<std::uint8_t>(i < Nv12Image::frameBytes(8, 4) ? 50 : 150);
        std::ofstream(folder / "stream.nv12", std::ios::binary)
            .write(reinterpret_cast<const char*>(raw.data()), static_cast<std::streamsize>(raw.size()));
    }
    struct Case {
        std::string setting;
        std::vector<int> widths;  // frame after frame; empty: open fails
    };
    // A still repeats without end and a folder starts again after its last picture, passing over
    // notes.txt: 16, 32, 16. Both also work without a prefix. The raw stream is refused for the
    // odd width 7 and for 64 x 64, where one frame would need 64 * 64 * 3 / 2 = 6144 bytes, far
    // more than the file holds. The folder named "empty" is never created.
    const std::vector<Case> cases = {
        {"image:" + still, {64, 64, 64}},
        {still, {64, 64}},
        {"folder:" + (folder / "sequence").string(), {16, 32, 16}},
        {(folder / "sequence").string(), {16, 32}},
        {"nv12:8x4:" + (folder / "stream.nv12").string(), {8, 8, 8}},
        {"nv12:7x4:" + (folder / "stream.nv12").string(), {}},
        {"nv12:64x64:" + (folder / "stream.nv12").string(), {}},
        {"image:" + (folder / "missing.png").string(), {}},
        {"folder:" + (folder / "empty").string(), {}},
    };
    for (const Case& c : cases) {
        auto source = makeFrameSource(c.setting);
        ASSERT_TRUE(source) << c.setting;
        std::string error;
        ASSERT_EQ(source->open(error), !c.widths.empty()) << c.setting << ": " << error;
        if (c.widths.empty()) {
            EXPECT_FALSE(error.empty()) << c.setting;
            continue;
        }
        for (int width : c.widths) {
            const auto frame = source->next(error);
            ASSERT_TRUE(frame) << c.setting << ": " << error;
            EXPECT_EQ(frame->width, width) << c.setting;
        }
    }
    for (const char* bad : {"", "nv12:8:x", "gopher:thing", "nv12:8x4:"})
        EXPECT_FALSE(makeFrameSource(bad)) << bad;
}

// Checks that an incomplete frame at the end is left out and that playback returns to the first
// frame, not to some offset within the cut one.
TEST(FrameSources, RawStreamPlaysItsWholeFramesAndStartsAgain) {
    const auto folder = devices_test::freshFolder("raw");
    const std::size_t frame = Nv12Image::frameBytes(4, 2);
    std::vector<std::uint8_t> raw;
    // Every byte of a frame has the same value, so its first luma byte is enough to tell which
    // frame was read.
    for (std::uint8_t value : {10, 20, 30})
        raw.insert(raw.end(), frame, value);
    raw.resize(raw.size() - 3);  // the third frame is cut
    std::ofstream(folder / "s.nv12", std::ios::binary)
        .write(reinterpret_cast<const char*>(raw.data()), static_cast<std::streamsize>(raw.size()));
    auto source = makeFrameSource("nv12:4x2:" + (folder / "s.nv12").string());
    std::string error;
    ASSERT_TRUE(source->open(error)) << error;
    std::vector<int> lumas;
    for (int i = 0; i < 5; ++i)
        lumas.push_back(source->next(error)->luma.at(0));
    EXPECT_EQ(lumas, (std::vector<int>{10, 20, 10, 20, 10}));
}

TEST(FrameSources, AWebcamIsUsedWhenOnePresent) {
    if (!fs::exists("/dev/video0"))
        ORVANTA_SKIP_MACHINE() << "no webcam";
    // A webcam that is there must open: a failure is the program's.
    auto source = makeFrameSource("v4l2:/dev/video0");
    std::string error;
    ASSERT_TRUE(source->open(error)) << error;
    const auto frame = source->next(error);
    ASSERT_TRUE(frame) << error;
    // NV12 stores one pair of chroma bytes for each 2 x 2 block of pixels, half as many bytes as
    // luma: 640 x 480 has 307200 and 153600.
    EXPECT_EQ(frame->chroma.size() * 2, frame->luma.size());
}

/// Collects the UI-thread tasks the camera posts; the test runs them.
struct UiThread {
    std::mutex mutex;
    std::vector<std::function<void()>> tasks;
    // The returned function keeps a pointer to this object, which must therefore outlive the
    // camera that posts through it.
    std::function<void(std::function<void()>)> poster() {
        return [this](std::function<void()> task) {
            std::lock_guard<std::mutex> guard(mutex);
            tasks.push_back(std::move(task));
        };
    }
    // Takes the tasks out under the lock but runs them after releasing it, since a task that posts
    // another would otherwise lock the same mutex again. Tasks posted meanwhile stay for the next
    // drain.
    void drain() {
        std::vector<std::function<void()>> now;
        {
            std::lock_guard<std::mutex> guard(mutex);
            now.swap(tasks);
        }
        for (auto& task : now)
            task();
    }
};

// Turns each notification into a line of text, so a test can compare kind, order and number in one
// go. A photo reads like "taken OV_00001.jpg 96x64", with the folder left out and the size cut to
// whole numbers.
struct Recorder : CameraNotifications {
    std::vector<std::string> events;
    void fieldOfViewChanged(float) override { events.push_back("fov"); }
    void snapshotTaken(const std::string& path, float w, float h) override {
        events.push_back("taken " + fs::path(path).filename().string() + " " +
                         std::to_string(static_cast<int>(w)) + "x" + std::to_string(static_cast<int>(h)));
    }
    void snapshotFailed(const std::string& message) override { events.push_back("failed " + message); }
    void stopCapture() override { events.push_back("stop"); }
};

/// Waits (bounded) until the session has a frame.
bool waitForFrame(CaptureSession& session) {
    // Frames arrive some time after start(), and a photo requested before the first one is
    // refused, so tests wait here first.
    return waitUntil([&] { return session.newestFrame().image != nullptr; });
}

TEST(CameraAccess, RefusedBySettingOrByTheDevicesPermissions) {
    // In the temporary folder: the unprivileged run (devices_unprivileged, as
    // nobody when ctest runs as root) writes there too.
    const auto folder = fs::temp_directory_path() / ("orvanta_camera_access_" + std::to_string(::getpid()));
    // The process id in the name keeps simultaneous runs apart; removing the folder first clears
    // what an earlier process with the same id may have left.
    fs::remove_all(folder);
    fs::create_directories(folder);
    UserDefaults defaults;
    defaults.setText("camera.source", "v4l2:" + (folder / "missing").string());
    EXPECT_FALSE(cameraAccessDenied(defaults)) << "no device: no camera, not a refusal";
    defaults.setText("camera.access", "denied");
    EXPECT_TRUE(cameraAccessDenied(defaults));
    defaults.setText("camera.access", "");
    const auto device = folder / "video9";
    // An ordinary file serves as the device, because the outcome checked here depends on its
    // existence and permissions, not on its being a camera.
    std::ofstream(device) << "";
    defaults.setText("camera.source", "v4l2:" + device.string());
    EXPECT_FALSE(cameraAccessDenied(defaults));
    fs::permissions(device, fs::perms::none);
    if (::geteuid() != 0) {  // the superuser opens anything; the unprivileged run checks it
        EXPECT_TRUE(cameraAccessDenied(defaults));
    }
    // The file still has no permissions at this point, so the kind of source alone makes the
    // difference.
    defaults.setText("camera.source", "image:" + device.string());
    EXPECT_FALSE(cameraAccessDenied(defaults)) << "a still image asks nobody";
    fs::remove_all(folder);
}

// With number 1 already taken by a foreign file, the two photos must get 2 and 3, the foreign file
// must keep its text, and the stored counter must end at 3.
TEST(CaptureSessionPhotos, TwoPhotosAtOnceGetTwoFiles) {
    const auto folder = devices_test::freshFolder("two_photos");
    const auto photos = folder / "photos";
    UserDefaults defaults;  // the photo numbers
    // A file put there by other means is skipped, not overwritten.
    fs::create_directories(photos);
    std::ofstream(photos / "OV_00001.jpg") << "someone else's";
    std::mutex mutex;
    std::vector<std::string> taken;
    CaptureSession::Options options;
    options.source = "image:" + writePng(folder, "frame.png", 160, 120);
    options.nextPhotoFile = [&] { return FileNames::nextPhotoFile(defaults, photos.string()); };
    CaptureSession::Listener listener;
    // The lock guards the list against two photos finishing on other threads at the same time.
    listener.photoTaken = [&](const std::string& path, double, double) {
        std::lock_guard<std::mutex> guard(mutex);
        taken.push_back(fs::path(path).filename().string());
    };
    CaptureSession session(options, listener);
    session.start();
    // The state is already settled when start() returns, while the first frame may come later and
    // needs its own wait.
    ASSERT_EQ(session.state(), CaptureState::streaming);
    ASSERT_TRUE(waitForFrame(session));
    SnapshotLabel label;
    label.name = "Twice";
    // Both requests are accepted back to back: the session itself allows overlapping photos,
    // unlike DesktopCamera, which refuses the second.
    EXPECT_TRUE(session.takePhoto(label));
    EXPECT_TRUE(session.takePhoto(label));
    session.waitForPhotos();
    session.stop();
    // Either photo may finish first, so the names are sorted before they are compared.
    std::sort(taken.begin(), taken.end());
    EXPECT_EQ(taken, (std::vector<std::string>{"OV_00002.jpg", "OV_00003.jpg"}));
    for (const auto& name : taken)
        EXPECT_GT(fs::file_size(photos / name), 1000u) << name;
    std::ifstream first(photos / "OV_00001.jpg");
    std::string text;
    std::getline(first, text);
    EXPECT_EQ(text, "someone else's");
    EXPECT_EQ(defaults.integer("photoid"), 3);
}

TEST(CaptureSessionPhotos, AMissingSourceIsReportedAsAnError) {
    std::vector<std::string> states;
    CaptureSession::Options options;
    options.source = "image:/nonexistent/frame.png";
    CaptureSession::Listener listener;
    listener.stateChanged = [&](CaptureState state, std::optional<CaptureError> error, const std::string&) {
        // Builds the state's name followed by the error's numeric value. The expected "error 3"
        // thus depends on the order of the CaptureError enumerators, and the single entry shows
        // that no other state was announced before the failure.
        states.push_back(std::string(captureStateName(state)) + (error ? " " + std::to_string(static_cast<int>(*error)) : ""));
    };
    CaptureSession session(options, listener);
    session.start();
    EXPECT_EQ(session.state(), CaptureState::error);
    EXPECT_EQ(states, (std::vector<std::string>{"error 3"}));
    EXPECT_FALSE(session.takePhoto({})) << "no frame, no photo";
}

// Gives each test a fresh folder, a 96 x 64 still as the camera picture and a 50 degree field of
// view. The queue and the recorder are fixture members, so they outlive the camera each test
// creates locally.
class DesktopCameraSnapshots : public testing::Test {
protected:
    void SetUp() override {
        folder_ = devices_test::freshFolder("camera_snapshots");
        options_.source = "image:" + writePng(folder_, "frame.png", 96, 64);
        options_.fieldOfViewDegrees = 50;
    }
    // The order matters: once the photos are finished their tasks have been posted, and draining
    // then delivers the notifications to the recorder.
    void waitAndDrain(DesktopCamera& camera) {
        camera.session()->waitForPhotos();
        ui_.drain();
    }
    fs::path folder_;
    CaptureSession::Options options_;
    UiThread ui_;
    Recorder recorder_;
};

TEST_F(DesktopCameraSnapshots, ASecondRequestWhileOneIsInProgressIsRefused) {
    int n = 0;
    // Counts its calls, so the later OV_00002.jpg also proves that the refused request did not use
    // up a number.
    options_.nextPhotoFile = [&] { return (folder_ / ("OV_0000" + std::to_string(++n) + ".jpg")).string(); };
    options_.thumbnailFile = [&] { return (folder_ / "snapshotthumb.png").string(); };
    DesktopCamera camera(options_, ui_.poster());
    camera.delegate = &recorder_;
    camera.start();
    ASSERT_TRUE(waitForFrame(*camera.session()));
    // The option is in degrees and the camera answers in radians: 50 degrees are about 0.8727.
    EXPECT_NEAR(camera.fieldOfView(), 50 * 3.14159265 / 180, 1e-5);
    camera.captureSnapshot({});
    // Nothing is drained between the two requests, so no posted completion of the first can run
    // before the second is made.
    camera.captureSnapshot({});  // refused: the first is still being written
    waitAndDrain(camera);
    // One event for two requests: the refusal itself sends no failure notification.
    EXPECT_EQ(recorder_.events, (std::vector<std::string>{"taken OV_00001.jpg 96x64"}));
    EXPECT_FALSE(camera.snapshotInProgress());
    EXPECT_TRUE(fs::exists(folder_ / "snapshotthumb.png"));
    camera.captureSnapshot({});
    waitAndDrain(camera);
    EXPECT_EQ(recorder_.events.back(), "taken OV_00002.jpg 96x64");
    camera.stop();
}

TEST_F(DesktopCameraSnapshots, AFailedPhotoEndsTheSnapshotAndSaysSo) {
    // The photos folder cannot be written: no file is handed out.
    bool writable = false;
    // An empty path stands for "no file available". The flag is captured by reference, so changing
    // it later affects the camera that is already running.
    options_.nextPhotoFile = [&] {
        return writable ? (folder_ / "OV_00001.jpg").string() : std::string();
    };
    DesktopCamera camera(options_, ui_.poster());
    camera.delegate = &recorder_;
    camera.start();
    ASSERT_TRUE(waitForFrame(*camera.session()));
    camera.captureSnapshot({});
    waitAndDrain(camera);
    ASSERT_EQ(recorder_.events.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this checks the prefix
    // and leaves the wording of the message open.
    EXPECT_EQ(recorder_.events[0].rfind("failed ", 0), 0u) << recorder_.events[0];
    EXPECT_FALSE(camera.snapshotInProgress()) << "the next snapshot must not be refused";
    // Writable again: the next snapshot goes through.
    writable = true;
    camera.captureSnapshot({});
    waitAndDrain(camera);
    ASSERT_EQ(recorder_.events.size(), 2u);
    EXPECT_EQ(recorder_.events[1], "taken OV_00001.jpg 96x64");
    camera.stop();
}

// The event is expected without draining the queue, so the failure must be reported within the
// call itself. The camera was never started, which also makes this the check that release() is
// accepted in that state and that zoom and field of view both answer 1 instead of using the
// configured 50 degrees.
TEST_F(DesktopCameraSnapshots, ASnapshotBeforeAnyFrameFailsAtOnce) {
    DesktopCamera camera(options_, ui_.poster());
    camera.delegate = &recorder_;
    camera.captureSnapshot({});  // not started: no frame
    EXPECT_EQ(recorder_.events.size(), 1u);
    EXPECT_FALSE(camera.snapshotInProgress());
    EXPECT_TRUE(camera.textures().empty());
    camera.release();
    EXPECT_EQ(camera.maxZoom(), 1.0f);
    EXPECT_EQ(camera.fieldOfView(), 1.0f);
}

// One query with its expected outcome. A null name means that the label must have none, which is
// kept apart from a label that could not be parsed at all.
struct QueryCase {
    std::string query;
    bool parses;
    const char* name;  // nullptr: absent
};

TEST(SnapshotLabels, TheQueryGivesPositionNameAndDirection) {
    const std::string head = "lat=47.13920&lng=9.52450&elev=572&off=2&acc=-1&src=0&gpsalt=-1&vacc=-1";
    // %C3%BC are the two UTF-8 bytes of one letter, an escape cut short stays as written, and an
    // empty name counts as absent. Position alone is enough for a label, but text without one
    // gives none.
    const QueryCase cases[] = {
        {head + "&name=Vaduz%20Castle", true, "Vaduz Castle"},
        {head + "&name=Z%C3%BCrich", true, "Z\xC3\xBCrich"},
        {head + "&name=Broken%2", true, "Broken%2"},
        // Decoded once: an escaped percent sign stays a percent sign.
        {head + "&name=50%2541", true, "50%41"},
        {head + "&name=", true, nullptr},
        {"lat=47.13920&lng=9.52450", true, nullptr},
        {"nonsense", false, nullptr},
    };
    for (const auto& c : cases) {
        const auto label = snapshotLabelFromQuery(c.query, -0.5f);
        ASSERT_EQ(label.has_value(), c.parses) << c.query;
        if (!label)
            continue;
        EXPECT_NEAR(label->latitude, 47.1392, 1e-9);
        // The azimuth does not come from the query; it is passed in and must arrive unchanged,
        // even when negative.
        EXPECT_EQ(label->azimuthRadians, -0.5f);
        EXPECT_EQ(label->name.has_value(), c.name != nullptr) << c.query;
        // A missing name was already reported above, so this guard merely avoids reading an empty
        // optional.
        if (c.name && label->name) {
            EXPECT_EQ(*label->name, c.name);
        }
    }
}

}  // namespace
