// The application root hands the time-zone database among the resources to
// its provider when graphics start; a missing database is logged and the
// start goes on.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "EngineFakes.h"
#include "LogCapture.h"
#include "core/MainApp.h"

namespace {

class Factory final : public fakes::Factory {
public:
    TimeZoneComponent createTimeZoneProvider() override {
        TimeZoneComponent component;
        component.load = [this](const std::string& path) {
            loads.push_back(path);
            if (fail)
                throw std::runtime_error("timezone cannot be found: " + path);
        };
        return component;
    }
    std::vector<std::string> loads;
    bool fail = false;
};

TEST(MainAppTimeZone, GraphicsStartLoadsTheDatabaseAmongTheResources) {
    auto factory = std::make_shared<Factory>();
    MainApp app(factory);
    app.initGraphicsContext("/opt/orvanta/resources");
    ASSERT_EQ(factory->loads.size(), 1u);
    EXPECT_EQ(factory->loads[0], "/opt/orvanta/resources/timezone16/timezone16.bin");
}

TEST(MainAppTimeZone, MissingDatabaseIsLoggedNotThrown) {
    auto factory = std::make_shared<Factory>();
    factory->fail = true;
    MainApp app(factory);
    LogCapture log;
    EXPECT_NO_THROW(app.initGraphicsContext("/nowhere"));
    EXPECT_FALSE(app.loadTimeZoneData("/nowhere/timezone16/timezone16.bin"));
    EXPECT_EQ(log.count("[W] main: no time-zone data, local times stay in utc: timezone cannot be "
                        "found: /nowhere/timezone16/timezone16.bin"),
              2);
}

TEST(MainAppTimeZone, NoProviderNoLoad) {
    MainApp app(std::make_shared<fakes::Factory>());
    EXPECT_FALSE(app.loadTimeZoneData("/anywhere/timezone16/timezone16.bin"));
}

}  // namespace
