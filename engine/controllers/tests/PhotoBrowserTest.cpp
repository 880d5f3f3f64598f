// The photo index over fixture folders whose EXIF dates exiftool wrote.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "PhotoFixtures.h"
#include "controllers/PhotoBrowser.h"
#include "core/FileManager.h"
#include "core/Localization.h"
#include "testsupport/Skip.h"

namespace fs = std::filesystem;
using fixtures::isoDate;
using fixtures::named;
using fixtures::PhotoFolder;

namespace {

std::string isoOf(const PhotoBrowser::Item& item) { return item.capturedAt.toIsoString(); }

std::string sidecarDate(const PhotoFolder& folder, const std::string& image) {
    const auto metadata = readSidecarFile(sidecarPathFor(folder.file(image)));
    return metadata && metadata->dateTime() ? metadata->dateTime()->toIsoString() : "(none)";
}

class PhotoBrowserTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* months[] = {"January", "February", "March",     "April",   "May",      "June",
                                "July",    "August",   "September", "October", "November", "December"};
        for (int i = 0; i < 12; ++i)
            localizationRegister("month_" + std::to_string(i), months[i]);
    }
};

}  // namespace

TEST_F(PhotoBrowserTest, MissingDatesComeFromExifThenTheFileAndAreWrittenBack) {
    if (!fixtures::haveExiftool())
        ORVANTA_SKIP() << "exiftool not installed";
    PhotoFolder folder("photoindex");
    // Created out of date order: the directory's order must not matter.
    for (const char* name : {"e_1970.jpg", "a_original.jpg", "d_none.jpg", "c_both.jpg",
                             "b_datetime.jpg", "f_truncated.jpg"})
        folder.jpeg(name);
    folder.tag("a_original.jpg", {"-EXIF:DateTimeOriginal=2023:08:02 10:00:00"});
    folder.tag("b_datetime.jpg", {"-EXIF:ModifyDate=2023:07:15 08:30:00"});
    folder.tag("c_both.jpg", {"-EXIF:ModifyDate=2022:01:05 12:00:00",
                              "-EXIF:DateTimeOriginal=2021:12:31 23:59:59"});
    folder.tag("e_1970.jpg", {"-EXIF:DateTimeOriginal=1970:01:01 00:00:05"});
    folder.tag("f_truncated.jpg", {"-EXIF:DateTimeOriginal=2020:02:02 02:02:02"});
    ASSERT_TRUE(folder.runExiftool());
    fs::resize_file(folder.file("f_truncated.jpg"), 30);  // cut inside the EXIF block
    for (const char* name : {"a_original.jpg", "b_datetime.jpg", "c_both.jpg", "d_none.jpg",
                             "e_1970.jpg", "f_truncated.jpg"})
        folder.sidecar(name, named("Alp"));

    PhotoBrowser browser;
    browser.loadFiles(folder.path());

    EXPECT_EQ(sidecarDate(folder, "a_original.jpg"), "2023-08-02T10:00:00Z");
    EXPECT_EQ(sidecarDate(folder, "b_datetime.jpg"), "2023-07-15T08:30:00Z");
    // A photo is filed by when it was taken, not by its last change.
    EXPECT_EQ(sidecarDate(folder, "c_both.jpg"), "2021-12-31T23:59:59Z");
    // No date, a 1970 date and a cut file: the file's creation date, or now
    // where the file system keeps none; today either way.
    const auto today = DateTime::now().yearMonthDay();
    for (const char* name : {"d_none.jpg", "e_1970.jpg", "f_truncated.jpg"}) {
        const auto date = readSidecarFile(sidecarPathFor(folder.file(name)))->dateTime();
        ASSERT_TRUE(date) << name;
        EXPECT_EQ(date->yearMonthDay().year, today.year) << name;
        EXPECT_FALSE(date->isEpochDay()) << name;
    }

    // Sections: this month (three photos), 2023-08, 2023-07, 2021-12.
    ASSERT_EQ(browser.sectionCount(), 4);
    EXPECT_EQ(browser.section(1)->monthKey, 202308);
    EXPECT_EQ(browser.sectionName(*browser.section(1)), "2023 August - Alp");
    EXPECT_EQ(browser.section(2)->monthKey, 202307);
    EXPECT_EQ(browser.section(3)->monthKey, 202112);
    EXPECT_EQ(browser.itemCount(0), 3);
    EXPECT_EQ(browser.item(1, 0)->imageFileName, "a_original.jpg");
    EXPECT_EQ(browser.item(1, 0)->jsonFileName, "a_original.jpg.json");
    EXPECT_EQ(isoOf(*browser.item(1, 0)), "2023-08-02T10:00:00Z");

    // A second scan finds the dates in the sidecars and gives the same index.
    PhotoBrowser again;
    again.loadFiles(folder.path());
    EXPECT_EQ(again.sectionCount(), 4);
}

TEST_F(PhotoBrowserTest, MonthsNewestFirstNamesAndFilters) {
    PhotoFolder folder("photoindex");
    // UTC grouping: late on 31 January stays in January whatever the zone.
    const struct {
        const char* name;
        const char* date;
        const char* viewpoint;
    } photos[] = {
        {"OV_00007.jpg", "2024-01-31T22:30:00Z", "Säntis"},
        {"OV_00001.jpg", "2024-03-01T00:00:00Z", "P1"},
        {"OV_00002.jpg", "2024-03-02T00:00:00Z", "P2"},
        {"OV_00003.jpg", "2024-03-05T00:00:00Z", "P3"},
        {"OV_00004.jpg", "2024-03-04T00:00:00Z", "P2"},
        {"OV_00005.jpg", "2024-03-03T00:00:00Z", "P4"},
        {"OV_00006.jpg", "2024-03-06T00:00:00Z", "P5"},
        {"OV_00008.jpg", "2024-03-07T00:00:00Z", "P6"},
        {"OV_00009.jpg", "2023-12-24T12:00:00Z", nullptr},  // unnamed
    };
    for (const auto& photo : photos) {
        folder.text(photo.name, "not really a jpeg");
        folder.sidecar(photo.name,
                       photo.viewpoint ? named(photo.viewpoint) : fixtures::unnamed(),
                       isoDate(photo.date));
    }
    folder.text("UPPER.JPG", "x");
    folder.sidecar("UPPER.JPG", named("Upper"), isoDate("2024-03-09T00:00:00Z"));
    folder.text("nosidecar.jpg", "12345");
    folder.text("empty.jpg", "x");
    folder.text("empty.jpg.json", "{}");
    folder.text("garbled.jpg", "x");
    folder.text("garbled.jpg.json", "{\"vp\":");

    PhotoBrowser browser;
    browser.loadFiles(folder.path());
    ASSERT_EQ(browser.sectionCount(), 3);
    const auto march = browser.section(0);
    EXPECT_EQ(march->monthKey, 202403);
    // Six viewpoints in scan order with P2 twice: the first five distinct
    // names of the scan; the scan order is the directory's, so compare sets.
    EXPECT_EQ(march->viewpointNames.size(), 5u);
    EXPECT_EQ(std::count(march->viewpointNames.begin(), march->viewpointNames.end(), "P2"), 1);
    ASSERT_EQ(browser.itemCount(0), 7);
    for (int i = 1; i < browser.itemCount(0); ++i)
        EXPECT_GT(browser.item(0, i - 1)->capturedAt.time(), browser.item(0, i)->capturedAt.time());
    EXPECT_EQ(browser.item(0, 0)->imageFileName, "OV_00008.jpg");
    EXPECT_EQ(browser.section(1)->monthKey, 202401);
    EXPECT_EQ(browser.sectionName(*browser.section(1)), "2024 January - Säntis");
    EXPECT_EQ(browser.section(2)->monthKey, 202312);
    EXPECT_EQ(browser.sectionName(*browser.section(2)), "2023 December");

    EXPECT_FALSE(browser.section(-1));
    EXPECT_FALSE(browser.section(3));
    EXPECT_EQ(browser.itemCount(-1), 0);
    EXPECT_EQ(browser.itemCount(3), 0);
    EXPECT_FALSE(browser.item(0, 7));
    EXPECT_FALSE(browser.item(0, -1));

    // Statistics count every ".jpg", with or without a sidecar, never ".JPG".
    browser.collectStats(folder.path());
    EXPECT_EQ(browser.photoCount(), 9 + 3);
    EXPECT_EQ(browser.photosSize(), 9 * 17 + 5 + 1 + 1);

    // A folder that is gone empties the index.
    browser.loadFiles(folder.file("missing"));
    EXPECT_EQ(browser.sectionCount(), 0);
    browser.collectStats(folder.file("missing"));
    EXPECT_EQ(browser.photoCount(), 0);
}

TEST_F(PhotoBrowserTest, AFilledInDateKeepsEveryOtherMemberOfTheSidecar) {
    PhotoFolder folder("photoindex-members");
    folder.text("x.jpg", "not a jpeg");
    folder.sidecar("x.jpg", named("Alp"));
    // Members another version or tool wrote, at the top and inside "camera".
    auto value = nlohmann::json::parse(
        [&] {
            std::ifstream in(sidecarPathFor(folder.file("x.jpg")));
            std::stringstream text;
            text << in.rdbuf();
            return text.str();
        }());
    value["note"] = "kept";
    value["camera"]["lens"] = {{"make", "x"}};
    folder.text("x.jpg.json", value.dump());

    PhotoBrowser browser;
    browser.loadFiles(folder.path());
    std::ifstream in(sidecarPathFor(folder.file("x.jpg")));
    const auto after = nlohmann::json::parse(in);
    EXPECT_EQ(after.value("note", ""), "kept");
    EXPECT_EQ(after["camera"]["lens"]["make"], "x");
    EXPECT_TRUE(after.contains("datetime"));
    EXPECT_NE(sidecarDate(folder, "x.jpg"), "(none)");
}
