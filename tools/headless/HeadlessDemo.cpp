#include "HeadlessDemo.h"

#include <spdlog/spdlog.h>

#include <filesystem>

#include "core/Main.h"
#include "demo/DemoController.h"
#include "demo/DemoPaths.h"

HeadlessDemo::HeadlessDemo(std::string programsDir, std::string name, std::string outDir,
                           PngWriter writer)
    : programsDir_(std::move(programsDir)),
      name_(std::move(name)),
      outDir_(std::move(outDir)),
      writer_(std::move(writer)) {}

bool HeadlessDemo::start(Main& app) {
    started_ = true;
    auto* demo = dynamic_cast<DemoController*>(app.demoController());
    const auto program = demoFilePath(programsDir_, name_ + ".json");
    if (!demo || !program) {
        spdlog::error("headless: no demo controller or a bad program name '{}'", name_);
        failed_ = finished_ = true;
        return false;
    }
    std::error_code error;
    std::filesystem::create_directories(outDir_, error);
    demo->loadProgram(*program, 0, programsDir_ + "/photos", "en");
    if (!demo->program()) {
        failed_ = finished_ = true;  // "alert error" is on the queue
        return false;
    }
    demo->run(true, 0, 0);
    return true;
}

bool HeadlessDemo::handle(Main& app, const std::string& command) {
    auto* demo = dynamic_cast<DemoController*>(app.demoController());
    if (!demo)
        return false;
    if (command == "demo finished") {
        finished_ = true;
        return true;
    }
    if (command.starts_with("alert error")) {
        spdlog::error("headless: {}", command);
        failed_ = finished_ = true;
        return true;
    }
    if (!command.starts_with("demo screenshot "))
        return command.starts_with("demo ");
    const auto data = demo->snapshotData();
    const std::string name = command.substr(16);
    // The name comes from the program: a plain file name or nothing.
    const auto path = demoFilePath(outDir_, name + ".png");
    if (data && data->pixels && path &&
        data->pixels->size() >= static_cast<std::size_t>(data->width) * data->height * 4 &&
        writer_(*path, data->width, data->height, data->pixels->data())) {
        spdlog::info("headless: demo screenshot {}", *path);
        ++screenshots_;
    } else {
        spdlog::error("headless: cannot write demo screenshot '{}'", name);
    }
    demo->setSnapshotHandled(true);
    return true;
}
