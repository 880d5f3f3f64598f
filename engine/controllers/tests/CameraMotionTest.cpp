/*
 * Drives the camera and motion controllers with hand-fed frame times, shell reports and rotation
 * matrices, then checks the command strings they queue and the state they show. The tests call the
 * on... methods in place of the shell, so the order of requests and reports is part of each
 * scenario. drainCommands empties the shared queue, so a check covers just what was sent since the
 * previous drain. The CameraOptics tests need no controllers and compare plain functions with
 * worked numbers or GLM matrices.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/glm.hpp>
#include <string>
#include <vector>

#include "controllers/CameraOptics.h"
#include "controllers/tests/ControllerFixture.h"

namespace {

using controllertest::ControllerTest;
using Commands = std::vector<std::string>;

/// Frames of `seconds` each until `total` seconds have passed.
void run(CameraControllerApp& camera, double total, double frame = 0.05) {
    // Summing 0.05 repeatedly drifts by tiny rounding errors; the 1e-9 margin keeps a sum just
    // short of the total from adding an extra frame.
    for (double t = 0.0; t < total - 1e-9; t += frame)
        camera.update(frame);
}

TEST_F(ControllerTest, CameraTranscriptNormalMode) {
    auto& cam = camera();
    cam.start();
    EXPECT_EQ(drainCommands(), Commands{"camera initandstart"});
    cam.onInitAndStartCapturing(1920, 1080, 1, 1, 1.0f, 4.0f);
    EXPECT_TRUE(cam.isCapturing());
    run(cam, 1.5);
    EXPECT_TRUE(cam.isActive());
    EXPECT_EQ(drainCommands(), Commands{"locationmanager start"}) << "the capture starts GPS";
    cam.stop();
    // One single step of 0.8 lands on the limit itself; slices added up by run could miss it
    // through rounding.
    cam.update(0.8);
    EXPECT_TRUE(drainCommands().empty()) << "not at exactly the delay";
    cam.update(0.01);
    EXPECT_EQ(drainCommands(), Commands{"camera stop"});
    cam.onCapturingStopped();
    cam.start();
    // An initialised camera gets the plain start command, unlike the first start above, which had
    // to ask for initialisation too.
    EXPECT_EQ(drainCommands(), Commands{"camera start"});
    cam.onCapturingStarted();
    cam.release();
    EXPECT_EQ(drainCommands(), Commands{"camera release"});
    cam.onReleased();
    EXPECT_FALSE(cam.isCapturing());
    EXPECT_FALSE(cam.isInitialized());
    cam.resume();
    EXPECT_EQ(drainCommands(), Commands{"camera resume"});
    cam.onCapturingResumed();
    EXPECT_EQ(cam.visibility(), 1.0f);
    EXPECT_EQ(motion().sensorAttitude(), 1);
}

// Listeners still hear of the capture in demo mode: true from start, then false from stop and
// false again from release.
TEST_F(ControllerTest, CameraTranscriptDemoModeSkipsTheShellButResumes) {
    auto& cam = camera();
    cam.enableDemoMode();
    std::vector<bool> captures;
    cam.captureListeners += [&](bool on) { captures.push_back(on); };
    cam.start();
    cam.stop();
    cam.release();
    EXPECT_TRUE(drainCommands().empty());
    EXPECT_EQ(captures, (std::vector<bool>{true, false, false}));
    cam.resume();
    EXPECT_EQ(drainCommands(), Commands{"camera resume"});
}

TEST_F(ControllerTest, StopThenStartWithinTheFadeShowsTheCameraAgain) {
    auto& cam = camera();
    cam.onInitAndStartCapturing(1920, 1080, 1, 1, 1.0f, 4.0f);
    run(cam, 1.5);
    drainCommands();
    cam.stop();
    run(cam, 0.3);
    cam.start();
    // The stop was 0.3 seconds old when start came. Another 1.0 second carries the clock past the
    // 0.8 second delay, so a stop that was still pending would show up in the queue.
    run(cam, 1.0);
    EXPECT_TRUE(drainCommands().empty()) << "no stop and no second start";
    EXPECT_TRUE(cam.isActive());
    EXPECT_NEAR(cam.visibility(), 1.0f, 1e-4);
}

TEST_F(ControllerTest, SnapshotCooldownAndItsLockReleasedByAStop) {
    auto& cam = camera();
    live_->loadViewpoint(northOf(0.0, "x&lat=0&src=1"), true, 0);
    drainCommands();
    cam.onInitAndStartCapturing(1920, 1080, 1, 1, 1.0f, 4.0f);
    run(cam, 1.5);
    drainCommands();
    std::vector<bool> snapshots;
    cam.snapshotListeners += [&](bool on) { snapshots.push_back(on); };
    ASSERT_TRUE(cam.takeSnapshot());
    const auto commands = drainCommands();
    ASSERT_EQ(commands.size(), 1u);
    // The name must be percent-encoded, or its own "&lat=0" would read as a further parameter of
    // the command.
    EXPECT_NE(commands[0].find("&name=x%26lat%3d0%26src%3d1"), std::string::npos) << commands[0];
    EXPECT_EQ(live_->journeyTarget()->name(), "x&lat=0&src=1");
    cam.update(0.1);
    EXPECT_FALSE(cam.takeSnapshot());
    // Brings the time since the shot to 0.25 seconds; at 0.1 the next shot was still refused.
    run(cam, 0.15);
    EXPECT_TRUE(cam.takeSnapshot());
    // Stopped inside the cool-down: the lock goes with it.
    cam.onCapturingStopped();
    EXPECT_FALSE(cam.snapshotInProgress());
    // The first false comes from the cool-down running out, the second from the stop. The refused
    // shot notifies nobody.
    EXPECT_EQ(snapshots, (std::vector<bool>{true, false, true, false}));
}

TEST(CameraOptics, CropCorrectionZoomAndOrientation) {
    // The screen's aspect of 2.164 is wider than the video's 1.778, so height is cropped to 1.778
    // / 2.164 = 0.8215 and the horizontal angle stays whole. The tablet's 1.333 is narrower, so
    // width shrinks to 1.333 / 1.778 = 0.75.
    const auto phone = camera_optics::cropScale(2532.0 / 1170.0, 1920.0 / 1080.0);
    EXPECT_EQ(phone.first, 1.0f);
    EXPECT_NEAR(phone.second, 0.8215f, 1e-4);
    EXPECT_EQ(camera_optics::correctedFieldOfView(1.0f, 2532.0 / 1170.0, 1920.0 / 1080.0), 1.0f);
    const auto tablet = camera_optics::cropScale(1024.0 / 768.0, 1920.0 / 1080.0);
    EXPECT_NEAR(tablet.first, 0.75f, 1e-6);
    // The crop scales the tangent of the half angle, not the angle: 1.0 becomes about 0.778, not
    // 0.75.
    EXPECT_NEAR(camera_optics::correctedFieldOfView(1.0f, 1024.0 / 768.0, 1920.0 / 1080.0),
                2.0 * std::atan(0.75 * std::tan(0.5)), 1e-6);
    // A wider second angle never zooms below 1. A far narrower one stops at 4 even when the last
    // argument allows 10, and at that argument when it is smaller.
    EXPECT_EQ(camera_optics::zoomFor(1.0f, 1.2f, 4.0f), 1.0f);
    EXPECT_EQ(camera_optics::zoomFor(1.0f, 0.01f, 10.0f), 4.0f);
    EXPECT_EQ(camera_optics::zoomFor(1.0f, 0.01f, 2.0f), 2.0f);
    EXPECT_EQ(camera_optics::textureOrientation(0, 0, 1, false), 7);
    EXPECT_EQ(camera_optics::textureOrientation(1, 0, 1, false), 4);
    EXPECT_EQ(camera_optics::textureOrientation(0, 0, 1, true), 6);
}

/// The closed form against GLM's perspective matrices (both depth
/// conventions): the projected x of a point 1/32 of the angle off axis.
TEST(CameraOptics, RendererFieldOfViewMatchesTheProjection) {
    const double aspect = 2532.0 / 1170.0;
    auto projectedX = [&](double angle, bool zeroToOne) {
        // GLM takes the vertical angle, so the horizontal one is converted through the aspect
        // ratio.
        const float vertical = static_cast<float>(2.0 * std::atan(std::tan(angle / 2.0) / aspect));
        const glm::mat4 p = zeroToOne
                                ? glm::perspectiveLH_ZO(vertical, float(aspect), 5000.0f, 20000.0f)
                                : glm::perspectiveLH_NO(vertical, float(aspect), 5000.0f, 20000.0f);
        // The point lies 10000 away, between the near and far planes, with positive z ahead as the
        // left-handed matrices expect.
        const glm::vec4 clip = p * glm::vec4(10000.0f * std::sin(angle / 32.0), 0.0f,
                                             10000.0f * std::cos(angle / 32.0), 1.0f);
        return double(clip.x / clip.w);
    };
    for (float zoom : {1.0f, 1.5f, 2.0f, 4.0f})
        for (bool zeroToOne : {false, true}) {
            const double big = 0.9;
            const double f = big / zoom;
            // The projected x is tan(a/32) / tan(a/2), so aspect and depth convention cancel out.
            // For zoom 2, f is 0.45 and the ratio about 1.055, giving roughly 0.475.
            const double expected = f * projectedX(f, zeroToOne) / projectedX(big, zeroToOne);
            EXPECT_NEAR(camera_optics::rendererFieldOfView(0.9f, zoom), expected, 1e-5) << zoom;
        }
    EXPECT_FLOAT_EQ(camera_optics::rendererFieldOfView(0.9f, 1.0f), 0.9f);
}

/// A rotation matrix (row after row) for a device whose camera looks at
/// `azimuth` (from north, towards east... x north, y west) and `altitude`.
MotionController::Matrix facing(float azimuth, float altitude) {
    // Third row is −(direction) with direction (cos alt cos az, −cos alt sin az, sin alt).
    const float dx = std::cos(altitude) * std::cos(azimuth);
    const float dy = -std::cos(altitude) * std::sin(azimuth);
    const float dz = std::sin(altitude);
    MotionController::Matrix m{};
    // Just the third row depends on the angles; the first two stay those of the identity.
    m[0] = 1.0f;
    m[5] = 1.0f;
    m[8] = -dx;
    m[9] = dy;  // atan2(m32, −m31) = atan2(dy', dx) with dy' = −(−dy)...
    m[10] = -dz;
    m[15] = 1.0f;
    return m;
}

TEST_F(ControllerTest, MotionRaisesAndLowersTheDevice) {
    auto& m = motion();
    m.setRotationMatrix(facing(0.0f, 0.0f));
    EXPECT_TRUE(m.isUpright());
    EXPECT_EQ(m.compassAttitude(), 1);
    EXPECT_NEAR(m.lastAzimuth(), 0.0f, 1e-6);
    EXPECT_EQ(drainCommands(), Commands{"motionsensors fast"});
    // Dividing by 57.29578 turns degrees into radians. At 65 degrees below the horizon the device
    // still counts as raised, at 75 it is lowered and the sensors slow down.
    m.setRotationMatrix(facing(0.0f, -65.0f / 57.29578f));
    EXPECT_TRUE(drainCommands().empty());
    m.setRotationMatrix(facing(0.0f, -75.0f / 57.29578f));
    EXPECT_EQ(drainCommands(), Commands{"motionsensors slow"});
    EXPECT_EQ(m.compassAttitude(), 0);
    // In demo mode rotation matrices change nothing.
    camera().enableDemoMode();
    // This same level matrix raised the device at the start, so staying lowered shows that it was
    // ignored.
    m.setRotationMatrix(facing(0.0f, 0.0f));
    EXPECT_FALSE(m.isUpright());
}

// Setting the value already held must not fire the listeners again.
TEST_F(ControllerTest, MotionSensorAttitudeNotifiesOncePerChange) {
    int calls = 0;
    motion().sensorAttitudeListeners += [&](int) { ++calls; };
    motion().setSensorAttitude(2);
    motion().setSensorAttitude(2);
    EXPECT_EQ(calls, 1);
}

}  // namespace
