/*
 * Opens links with openUrl and checks what they leave in the loadstartup fields: the type, the
 * viewpoint, the direction and the photo. The fixture supplies the photo and collects reported
 * problems through callbacks, so no real photo is needed. The fields outlive a call, and several
 * cases open more than one link on the same object to see what is replaced, cleared or kept.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "shell/UrlHandOver.h"

namespace {

class HandOver : public ::testing::Test {
protected:
    HandOver() {
        // photoThere is read when the callback runs, not when it is set, so a test can take the
        // photo away later. An empty image stands for one that cannot be read.
        handOver.readSharedPhoto = [this] {
            const std::uint8_t pixel[4] = {0, 0, 0, 0};
            return photoThere ? makeImageFromPixels(pixel, 1, 1) : RgbaImage{};
        };
        handOver.reportProblem = [this](const std::string& key, const std::string& text) {
            problems.push_back(key + ": " + text);
        };
    }
    UrlHandOver handOver;
    bool photoThere = true;
    std::vector<std::string> problems;
};

TEST_F(HandOver, APositionIsAViewpointLink) {
    EXPECT_TRUE(handOver.openUrl("orvanta://?lat=47.1&lng=8.2"));
    EXPECT_EQ(handOver.loadstartupType, UrlHandOver::Type::url);
    ASSERT_TRUE(handOver.loadstartupViewpoint);
    EXPECT_DOUBLE_EQ(handOver.loadstartupViewpoint->latitude, 47.1);
}

TEST_F(HandOver, AViewpointLinkLooksWhereItSays) {
    // NAN marks the half of a direction that the link does not give. A value that is there but
    // unreadable, such as "azi=west", becomes 0 instead; with neither "azi" nor "alt" there is no
    // direction at all.
    struct Case {
        const char* query;
        bool direction;
        double azimut, altitude;
    } const cases[] = {
        {"lat=47.1&lng=8.2&azi=270", true, 270.0, NAN},
        {"lat=47.1&lng=8.2&azi=90&alt=-3", true, 90.0, -3.0},
        {"alt=5&lat=47.1&lng=8.2", true, NAN, 5.0},
        {"lat=47.1&lng=8.2&azi=west", true, 0.0, NAN},
        {"lat=47.1&lng=8.2", false, 0.0, 0.0},
    };
    // All cases use the same object, so the last one, which has no direction, also shows that the
    // direction of the link before is cleared.
    for (const auto& c : cases) {
        EXPECT_TRUE(handOver.openUrl(std::string("orvanta://?") + c.query)) << c.query;
        EXPECT_EQ(handOver.loadstartupType, UrlHandOver::Type::url) << c.query;
        ASSERT_EQ(handOver.loadstartupAziAlt.has_value(), c.direction) << c.query;
        if (c.direction) {
            // NaN is not equal to itself, so a plain == would fail for the halves that are
            // expected to be missing.
            const auto same = [](double a, double b) { return std::isnan(b) ? std::isnan(a) : a == b; };
            EXPECT_TRUE(same(handOver.loadstartupAziAlt->azimut, c.azimut)) << c.query;
            EXPECT_TRUE(same(handOver.loadstartupAziAlt->altitude, c.altitude)) << c.query;
        }
    }
}

TEST_F(HandOver, ANameAloneIsRefusedAndClearsThePendingViewpoint) {
    handOver.openUrl("orvanta://?lat=47.1&lng=8.2");
    EXPECT_FALSE(handOver.openUrl("orvanta://?name=Vaduz"));
    EXPECT_FALSE(handOver.loadstartupViewpoint);
    // The query is the one accepted above; only the scheme differs, and that is enough for a
    // refusal.
    EXPECT_FALSE(handOver.openUrl("https://?lat=47.1&lng=8.2"));
}

TEST_F(HandOver, ASharedPhotoKeepsItsDirectionAndOnlyLogsTheDate) {
    testing::internal::CaptureStdout();
    EXPECT_TRUE(handOver.openUrl(
        "orvanta://?image=true&lat=46.5&lng=7.25&azi=120&fov=60&date=2024-05-01T10:00:00"));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("url args orvanta://?image=true"), std::string::npos);
    // The logged line holds the position, the source 8 and the date as the link wrote it.
    EXPECT_NE(out.find("46.50000 7.25000 8 2024-05-01T10:00:00"), std::string::npos) << out;
    EXPECT_EQ(handOver.loadstartupType, UrlHandOver::Type::image);
    EXPECT_TRUE(handOver.loadstartupImage);
    EXPECT_DOUBLE_EQ(handOver.loadstartupAziAlt->azimut, 120.0);
    // With a photo a missing altitude is 0, unlike a plain viewpoint link, where it stays NaN.
    EXPECT_DOUBLE_EQ(handOver.loadstartupAziAlt->altitude, 0.0);
}

TEST_F(HandOver, APhotoWithoutPositionIsStillHandedOver) {
    // The photo alone makes the link valid; a missing position only leaves the viewpoint empty.
    EXPECT_TRUE(handOver.openUrl("orvanta://?image=true"));
    EXPECT_EQ(handOver.loadstartupType, UrlHandOver::Type::image);
    EXPECT_FALSE(handOver.loadstartupViewpoint);
}

// The links orvanta-share writes: single-precision values printed in full,
// negative and in exponent form.
TEST_F(HandOver, TheShareProgramsNumbersReadBackExactly) {
    struct Row {
        const char* link;
        double latitude, longitude, azimuth;
    };
    const Row rows[] = {
        {"orvanta://?image=true&lat=46.55799865722656&lng=8.016500473022461&azi=127.5&fov=60.0&"
         "date=2023-07-14T09:41:07Z",
         46.55799865722656, 8.016500473022461, 127.5},
        {"orvanta://?image=true&lat=-33.8568000793457&lng=151.21530151367188&azi=0.0&fov=60.0",
         -33.8568000793457, 151.21530151367188, 0.0},
        {"orvanta://?image=true&lat=4.999999873689376e-05&lng=0.0&azi=0.0&fov=60.0",
         4.999999873689376e-05, 0.0, 0.0},
    };
    for (const Row& row : rows) {
        // Keeps the log lines that a photo link prints out of the test output.
        testing::internal::CaptureStdout();
        EXPECT_TRUE(handOver.openUrl(row.link)) << row.link;
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(handOver.loadstartupViewpoint) << row.link;
        // Compared without tolerance: the parser must arrive at the same double that the compiler
        // makes of these digits, including 4.999999873689376e-05 with its exponent.
        EXPECT_EQ(handOver.loadstartupViewpoint->latitude, row.latitude);
        EXPECT_EQ(handOver.loadstartupViewpoint->longitude, row.longitude);
        EXPECT_EQ(handOver.loadstartupAziAlt->azimut, row.azimuth);
    }
}

TEST_F(HandOver, AMissingPhotoIsTakenButReported) {
    // This first link sets the type to url, so the check below can tell that the failed photo did
    // not change it to image. The second link still returns true; the failure shows only in the
    // one reported problem.
    handOver.openUrl("orvanta://?lat=47.1&lng=8.2");
    photoThere = false;
    EXPECT_TRUE(handOver.openUrl("orvanta://?image=true&lat=46.5&lng=7.25"));
    EXPECT_EQ(handOver.loadstartupType, UrlHandOver::Type::url);  // unchanged
    EXPECT_EQ(problems,
              std::vector<std::string>{"shared_photo_unreadable: The shared photo could not be read."});
}

}  // namespace
