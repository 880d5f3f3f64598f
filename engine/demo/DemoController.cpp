/*
 * Drives one loaded demo program against the engine frame by frame and reports to the shell
 * through queued text commands. A run goes loadProgram, run, then update each frame until the
 * program reports Done, when the projection saved by run is put back. Captures take their own
 * path: takeScreenshot starts one with this object as receiver, and onCaptured stores the result,
 * which snapshotData copies out until the program ends.
 */
#include "demo/DemoController.h"

#include <spdlog/spdlog.h>

#include "demo/DemoEngine.h"
#include "demo/DemoProgram.h"

DemoController::DemoController(std::shared_ptr<DemoEngine> engine) : engine_(std::move(engine)) {}

DemoController::~DemoController() = default;

// The flag is a function-local static, so all controllers in the process share it; run sets it and
// update clears it.
bool& DemoController::running() {
    static bool flag = false;
    return flag;
}

void DemoController::loadIndex(const std::string& path) {
    spdlog::info("load index '{}", path);
    index_ = DemoProgramIndex::load(path);
    if (index_)
        spdlog::info("{}", index_->toString());
}

void DemoController::loadProgram(const std::string& path, std::int32_t configurationIndex,
                                 const std::string& photosPath, const std::string& language) {
    spdlog::info("load demo program '{}", path);
    program_ = DemoProgram::load(path, configurationIndex, language);
    if (!program_)
        engine_->queueCommand("alert error " + DemoProgram::lastLoadError());
    photosPath_ = photosPath;
}

void DemoController::run(bool record, std::int32_t width, std::int32_t height) {
    if (!program_)
        return;
    savedProjection_ = EngineSettings::projection.get();
    EngineSettings::projection.set(Projection::Perspective);
    // Both sides must be non-zero to replace the size, so 1920 by 0 leaves the earlier pair whole.
    if (width != 0 && height != 0) {
        captureWidth_ = width;
        captureHeight_ = height;
    }
    // A program without configuration has nothing to record; it finishes in
    // its first frame.
    if (auto configuration = program_->configuration())
        configuration->record = record;
    running() = true;
    spdlog::info("\n{}", program_->toString());
}

void DemoController::update(double seconds) {
    engine_->stepFrame(seconds);
    if (!running() || !program_)
        return;
    engine_->invalidate();
    if (program_->update(*this, seconds) != DemoCommandState::Done)
        return;
    running() = false;
    // From here on snapshotData gives null until another capture arrives.
    capture_.reset();
    spdlog::info("programm finished");
    EngineSettings::projection.set(savedProjection_);
    engine_->queueCommand("demo finished");
}

void DemoController::takeScreenshot(const std::string& name) {
    // The capture size goes into a local copy; unless both sides are positive, the display's own
    // dimensions are used.
    Display display = engine_->currentDisplay();
    if (captureWidth_ > 0 && captureHeight_ > 0)
        display.setDimensions(captureWidth_, captureHeight_);
    engine_->startCapture(this, name, display);
}

std::shared_ptr<CaptureData> DemoController::snapshotData() const {
    return capture_ ? std::make_shared<CaptureData>(*capture_) : nullptr;
}

void DemoController::onCaptured(std::shared_ptr<CaptureData> data) {
    const bool image = data && data->complete && data->pixels && !data->pixels->empty();
    spdlog::debug("democontroller: capture finished: {}", image ? "ok" : "error");
    // The shell shows and saves it as an image: rows top first.
    if (image)
        putRowsTopFirst(*data);
    // Stored even when the capture failed, so a bad one replaces an earlier good one and may leave
    // null here.
    capture_ = data;
    if (image) {
        engine_->queueCommand("demo screenshot " + data->name);
        return;
    }
    // Nobody will hand this capture back: the record commands waiting for
    // it go on, and the failure is on record.
    spdlog::error("democontroller: screenshot '{}' failed", data ? data->name : std::string());
    snapshotHandled_ = true;
}
