// The bridge drives the components its factory made, as their own classes: a
// factory that leaves one out is refused when the bridge is made, so no call
// of the shell is lost on the way.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "BridgeTestSupport.h"
#include "app/Common/bridge/MainController_Bridge.h"
#include "app/Common/factory/AppComponentFactory.h"
#include "controllers/LocationController.h"
#include "controllers/MotionController.h"

namespace {

/// The application's factory with the location and motion controllers made
/// but not recorded in the component set, as a factory that replaces them
/// without recording them would leave it.
class UnrecordedSensorsFactory final : public AppComponentFactory {
public:
    std::shared_ptr<LocationControllerInterface> createLocationController(Main& main) override {
        return std::make_shared<LocationController>(main, components_);
    }
    std::shared_ptr<MotionControllerInterface> createMotionController(Main& main) override {
        return std::make_shared<MotionController>(main, components_);
    }
};

TEST(BridgeComponents, AFactoryThatLeavesComponentsOutIsRefusedNamingThem) {
    try {
        MainController_Bridge bridge(std::make_shared<UnrecordedSensorsFactory>());
        FAIL() << "the bridge took a set without location and motion controllers";
    } catch (const std::invalid_argument& error) {
        const std::string text = error.what();
        EXPECT_NE(text.find("location controller"), std::string::npos) << text;
        EXPECT_NE(text.find("motion controller"), std::string::npos) << text;
        EXPECT_EQ(text.find("camera controller"), std::string::npos) << text;
    }
}

TEST(BridgeComponents, TheShellsCallsReachTheFactorysControllers) {
    const std::string root = bridgetest::scratch("components");
    auto factory = std::make_shared<AppComponentFactory>();
    const auto components = factory->components();
    MainController_Bridge bridge(factory);
    bridge.init_path_names(root + "/support", root + "/documents", root + "/caches");
    for (const auto& dir : bridge.paths_to_init())
        std::filesystem::create_directories(dir);
    ASSERT_NE(components->location, nullptr);
    ASSERT_NE(components->motion, nullptr);

    bridge.locationController_updateLocation(47.1, 9.5, 12.0f, 1500.0f, 4.0f);
    EXPECT_FLOAT_EQ(components->location->bestAccuracy(), 12.0f);

    bridge.motionController_sensorAttitudeChanged(2);
    EXPECT_EQ(components->motion->sensorAttitude(), 2);
}

}  // namespace
