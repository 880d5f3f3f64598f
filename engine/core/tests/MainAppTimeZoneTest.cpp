// The application root hands the time-zone database among the resources to
// its provider when graphics start; a missing database is logged and the
// start goes on.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "EngineFakes.h"
#include "core/MainApp.h"
#include "testsupport/LogCapture.h"

namespace {

// Supplies a time-zone component whose loader notes each path and fails on request. The loader
// captures `this`, so the factory must outlive the component; the tests hold their own reference
// to it.
class Factory final : public fakes::Factory {
public:
    TimeZoneComponent createTimeZoneProvider() override {
        TimeZoneComponent component;
        component.load = [this](const std::string& path) {
            // Noted before the possible throw, so a failed attempt counts as an attempt too.
            loads.push_back(path);
            if (fail)
                throw std::runtime_error("timezone cannot be found: " + path);
        };
        return component;
    }
    std::vector<std::string> loads;
    bool fail = false;
};

/// A resource directory holding an (empty) time-zone file.
class Resources {
public:
    Resources() {
        std::filesystem::create_directories(dir / "timezone16");
        std::ofstream(dir / "timezone16" / "timezone16.bin").put('\0');
    }
    ~Resources() { std::filesystem::remove_all(dir); }
    // The process id keeps test processes that run side by side out of each other's directory.
    // Although declared last, the member is initialized before the constructor body that uses it.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("orvanta_tz_" + std::to_string(::getpid()));
};

TEST(MainAppTimeZone, GraphicsStartLoadsTheDatabaseAmongTheResources) {
    Resources resources;
    auto factory = std::make_shared<Factory>();
    MainApp app(factory);
    app.initGraphicsContext(resources.dir.string());
    ASSERT_EQ(factory->loads.size(), 1u);
    EXPECT_EQ(factory->loads[0], (resources.dir / "timezone16" / "timezone16.bin").string());
}

// Two failures are covered. A file that is not there is noticed before the provider is asked, and
// an exception from the provider is turned into a warning.
TEST(MainAppTimeZone, MissingOrBadDatabaseIsLoggedNotThrown) {
    auto factory = std::make_shared<Factory>();
    MainApp app(factory);
    LogCapture log;
    EXPECT_NO_THROW(app.initGraphicsContext("/nowhere"));
    EXPECT_TRUE(factory->loads.empty()) << "no file, no attempt";
    EXPECT_TRUE(
        log.contains("[W] main: no time-zone data at /nowhere/timezone16/timezone16.bin, "
                     "local times stay in utc"));

    Resources resources;
    factory->fail = true;
    EXPECT_NO_THROW(app.initGraphicsContext(resources.dir.string()));
    EXPECT_EQ(factory->loads.size(), 1u);
    // Called directly, the load does not look for the file first: the path does not exist, yet the
    // provider is asked and throws. That gives the second of the two warnings counted below; the
    // earlier one about /nowhere has a different wording and does not match.
    EXPECT_FALSE(app.loadTimeZoneData("/nowhere/timezone16/timezone16.bin"));
    EXPECT_EQ(log.count("[W] main: no time-zone data, local times stay in utc: timezone cannot be "
                        "found: "),
              2);
}

// No usable loader is a normal outcome here: the answer is false, and an exception would fail the
// test.
TEST(MainAppTimeZone, NoProviderNoLoad) {
    MainApp app(std::make_shared<fakes::Factory>());
    EXPECT_FALSE(app.loadTimeZoneData("/anywhere/timezone16/timezone16.bin"));
}

}  // namespace
