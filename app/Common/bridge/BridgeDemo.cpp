// The demo programs: index, program, prerequisites, run and screenshots.

#include "app/Common/bridge/MainController_Bridge.h"
#include "controllers/AppComponents.h"
#include "demo/DemoController.h"
#include "demo/DemoProgram.h"
#include "demo/DemoProgramConfiguration.h"

namespace {

/// The program of the index at `program`; null without an index or out of
/// range (a negative index included).
std::shared_ptr<DemoProgramIndex::Program> programAt(const AppComponents& components, std::int32_t program) {
    auto* demo = components.demo;
    const auto index = demo ? demo->index() : nullptr;
    // The null test must come first because the size is read through `index`. With three programs,
    // 0 to 2 pass, while 3 and -1 return null.
    if (!index || program < 0 ||
        static_cast<std::size_t>(program) >= index->programs().size())
        return nullptr;
    return index->programs()[static_cast<std::size_t>(program)];
}

/// The configuration of the loaded program; null without one.
std::shared_ptr<DemoProgramConfiguration> loadedConfiguration(const AppComponents& components) {
    // Three things may be missing in turn: the demo component, a loaded program, and its
    // configuration. Each of them leads to null.
    auto* demo = components.demo;
    const auto program = demo ? demo->program() : nullptr;
    return program ? program->configuration() : nullptr;
}

// A capture without pixels counts as no capture. The data, width and height getters all go through
// this check, so for the same capture they agree: either a buffer with its size, or null with 0
// and 0.
std::shared_ptr<CaptureData> lastCapture(const AppComponents& components) {
    auto* demo = components.demo;
    auto capture = demo ? demo->snapshotData() : nullptr;
    return capture && capture->pixels && !capture->pixels->empty() ? capture : nullptr;
}

}  // namespace

// Without a demo component this does nothing, as do the other demo commands in this group.
void MainController_Bridge::demoIndexLoad(const std::string& path) {
    if (auto* demo = components_->demo)
        demo->loadIndex(path);
}

// Gives the upper bound for the `program` argument of the methods below; 0 stands for a missing
// index as well as an empty one.
std::int32_t MainController_Bridge::demoIndexNrOfProgram() {
    auto* demo = components_->demo;
    const auto index = demo ? demo->index() : nullptr;
    return index ? static_cast<std::int32_t>(index->programs().size()) : 0;
}

std::string MainController_Bridge::demoIndexProgramName(std::int32_t program) {
    const auto found = programAt(*components_, program);
    return found ? found->name : std::string();
}

std::string MainController_Bridge::demoIndexProgramFilename(std::int32_t program) {
    const auto found = programAt(*components_, program);
    return found ? found->filename : std::string();
}

std::int32_t MainController_Bridge::demoIndexNrOfConfigurations(std::int32_t program) {
    const auto found = programAt(*components_, program);
    return found ? static_cast<std::int32_t>(found->configurations.size()) : 0;
}

std::string MainController_Bridge::demoIndexConfigurationName(std::int32_t program,
                                                              std::int32_t configindex) {
    const auto found = programAt(*components_, program);
    // With two configurations, 0 and 1 pass; 2 and -1 give an empty name, as does an unknown
    // program.
    if (!found || configindex < 0 ||
        static_cast<std::size_t>(configindex) >= found->configurations.size())
        return {};
    const auto& configuration = found->configurations[static_cast<std::size_t>(configindex)];
    // The list holds pointers, so an entry within range can still be null.
    return configuration ? configuration->name : std::string();
}

// `configindex` goes to the demo controller as it came; unlike in demoIndexConfigurationName, no
// range is checked here.
void MainController_Bridge::demoProgramLoad(const std::string& path, std::int32_t configindex,
                                            const std::string& photospath,
                                            const std::string& language) {
    if (auto* demo = components_->demo)
        demo->loadProgram(path, configindex, photospath, language);
}

void MainController_Bridge::demoProgramRun(bool record, std::int32_t width, std::int32_t height) {
    if (auto* demo = components_->demo)
        demo->run(record, width, height);
}

// The names are returned as a copy, so the caller's list stays valid when another program is
// loaded. Without a loaded program it is empty.
std::vector<std::string> MainController_Bridge::demoProgramPrerequisitesAreas() {
    const auto configuration = loadedConfiguration(*components_);
    return configuration ? configuration->areas : std::vector<std::string>();
}

std::vector<std::string> MainController_Bridge::demoProgramPrerequisitesImages() {
    const auto configuration = loadedConfiguration(*components_);
    return configuration ? configuration->images : std::vector<std::string>();
}

bool MainController_Bridge::demoIsRunning() {
    auto* demo = components_->demo;
    return demo && demo->isRunning();
}

// The bytes remain the property of the capture, and the local pointer to it is released on return.
// The result is therefore good only while something else keeps that capture and its pixel buffer
// unchanged.
const std::uint8_t* MainController_Bridge::demoSnapshotImageData() {
    const auto capture = lastCapture(*components_);
    return capture ? capture->pixels->data() : nullptr;
}

std::int32_t MainController_Bridge::demoSnapshotWidth() {
    const auto capture = lastCapture(*components_);
    return capture ? capture->width : 0;
}

std::int32_t MainController_Bridge::demoSnapshotHeight() {
    const auto capture = lastCapture(*components_);
    return capture ? capture->height : 0;
}

void MainController_Bridge::demoTakeScreenshot(const std::string& name) {
    if (auto* demo = components_->demo)
        demo->takeScreenshot(name);
}

// Only reports the snapshot as handled to the demo controller; the getters above don't look at
// this flag.
void MainController_Bridge::demoSnapshotHandled() {
    if (auto* demo = components_->demo)
        demo->setSnapshotHandled(true);
}
