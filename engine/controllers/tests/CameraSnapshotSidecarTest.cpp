// The sidecar of a photo taken on the live screen: built when the shutter
// fires, written beside the photo once the shell reports it saved, never
// outside the photos folder, and a failed write reported.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <nlohmann/json.hpp>

#include "PhotoFixtures.h"
#include "controllers/SnapshotMetadata.h"
#include "controllers/tests/ControllerFixture.h"
#include "testsupport/FileSizeLimit.h"

namespace {

using controllertest::ControllerTest;
namespace fs = std::filesystem;

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class CameraSidecarTest : public ControllerTest {
protected:
    void SetUp() override {
        ControllerTest::SetUp();
        EngineSettings::visibilityRange.set(50000.75f);
        EngineSettings::minimalElevation.set(400);
        live_->loadViewpoint(northOf(0.0, "Gipfel"), true, 0);
        camera().setPhotosFolder(folder_.path());
        camera().onInitAndStartCapturing(1920, 1080, 1, 1, 1.0f, 4.0f);
        for (int i = 0; i < 30; ++i)
            camera().update(0.05);
        drainCommands();
    }
    void TearDown() override {
        EngineSettings::visibilityRange.set(312474.5625f);
        EngineSettings::minimalElevation.set(0);
        ControllerTest::TearDown();
    }

    fixtures::PhotoFolder folder_{"camerasidecar"};
};

TEST_F(CameraSidecarTest, TheShuttersSidecarIsWrittenBesideTheSavedPhoto) {
    live_->panorama().camera().setRoll(0.1f);
    ASSERT_TRUE(camera().setZoom(0.5f));
    const auto before = std::chrono::system_clock::now();
    ASSERT_TRUE(camera().takeSnapshot());
    const auto fired = std::chrono::system_clock::now();
    ASSERT_TRUE(camera().pendingSidecar());

    // The shell's report reaches the camera controller through the live screen.
    const std::string photo = folder_.jpeg("OV_00003.jpg");
    live_->saveSnapshotThumbnail(16.0f, 12.0f, photo);
    EXPECT_EQ(live_->lastSnapshotPath(), photo);
    const std::string text = fileText(photo + ".json");
    ASSERT_FALSE(text.empty());
    // The file holds what the shutter saw, in the sidecar's own units.
    const auto json = nlohmann::json::parse(text);
    const auto& view = live_->panorama().camera();
    EXPECT_FLOAT_EQ(json["camera"]["azi"].get<float>(), view.correctedAzimuth() * 57.29578f);
    EXPECT_FLOAT_EQ(json["camera"]["alt"].get<float>(), view.correctedAltitude() * 57.29578f);
    EXPECT_FLOAT_EQ(json["camera"]["horzrot"].get<float>(), 0.1f * 57.29578f);
    EXPECT_FLOAT_EQ(json["camera"]["fovx"].get<float>(),
                    live_->panorama().horizontalFieldOfView() * 57.29578f);
    EXPECT_EQ(json["camera"]["zoom"].get<float>(), camera().zoomFactor());
    EXPECT_GT(camera().zoomFactor(), 1.0f);
    EXPECT_EQ(json["visibility"], nlohmann::json::parse(
                                      R"({"hiddenpois":[],"minimalelevation":400,"range":50000})"));
    EXPECT_EQ(json["vp"]["name"], "Gipfel");
    EXPECT_FALSE(json.contains("corrections"));
    // Dated when the shutter fired, to the whole second.
    const auto read = SnapshotMetadata::fromJsonText(text);
    ASSERT_TRUE(read->dateTime());
    const auto taken = read->dateTime()->time();
    EXPECT_LE(taken, std::chrono::ceil<std::chrono::seconds>(fired));
    EXPECT_GE(taken, std::chrono::floor<std::chrono::seconds>(before));
    // The live journey's target keeps its own eye height.
    EXPECT_EQ(live_->journeyTarget().get() == read->viewPoint().get(), false);
}

TEST_F(CameraSidecarTest, ReportsWithoutAShotOrOutsideTheFolderWriteNothing) {
    const std::string photo = folder_.jpeg("OV_00001.jpg");
    EXPECT_FALSE(camera().onSnapshotTaken(16.0f, 12.0f, photo)) << "no shutter, no sidecar";
    EXPECT_FALSE(fs::exists(photo + ".json"));

    ASSERT_TRUE(camera().takeSnapshot());
    fixtures::PhotoFolder elsewhere("camerasidecar-out");
    const std::string outside = elsewhere.jpeg("OV_00001.jpg");
    const std::string climbing = folder_.path() + "/../" + fs::path(elsewhere.path()).filename().string() +
                                 "/OV_00001.jpg";
    for (const auto& path : {outside, climbing}) {
        EXPECT_FALSE(camera().onSnapshotTaken(16.0f, 12.0f, path)) << path;
        EXPECT_FALSE(fs::exists(outside + ".json")) << path;
    }
}

TEST_F(CameraSidecarTest, AFailedWriteKeepsTheOldSidecarAndIsReported) {
    ASSERT_TRUE(camera().takeSnapshot());
    const std::string photo = folder_.jpeg("OV_00002.jpg");
    folder_.text("OV_00002.jpg.json", "old");
    {
        // A full disk: the write cannot happen.
        const FileSizeLimit full(16);
        ASSERT_TRUE(full.active());
        EXPECT_FALSE(camera().onSnapshotTaken(16.0f, 12.0f, photo));
    }
    EXPECT_EQ(fileText(photo + ".json"), "old");
    // The sidecar stays pending: a repeated report writes it.
    EXPECT_TRUE(camera().onSnapshotTaken(16.0f, 12.0f, photo));
    EXPECT_NE(fileText(photo + ".json"), "old");
}

}  // namespace
