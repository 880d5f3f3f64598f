#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "core/Capture.h"
#include "core/EngineComponents.h"
#include "core/EngineSettings.h"

class DemoEngine;
class DemoProgram;
class DemoProgramIndex;

/// Plays a demo program inside the engine: loads the program index and one
/// program, runs it one step per frame, takes the screenshots the record
/// commands ask for and reports to the shell through the command queue
/// ("demo finished", "alert error <text>", "demo screenshot <name>").
class DemoController : public DemoControllerInterface {
public:
    explicit DemoController(std::shared_ptr<DemoEngine> engine);
    ~DemoController() override;

    void loadIndex(const std::string& path);
    void loadProgram(const std::string& path, std::int32_t configurationIndex,
                     const std::string& photosPath, const std::string& language);
    /// Starts the loaded program; a positive width and height set the size
    /// of screenshots (0 keeps the earlier size).
    void run(bool record, std::int32_t width, std::int32_t height);
    void takeScreenshot(const std::string& name);
    /// A copy of the last finished capture.
    std::shared_ptr<CaptureData> snapshotData() const;

    void update(double seconds) override;
    bool isRunning() const override { return running(); }
    void onCaptured(std::shared_ptr<CaptureData> data) override;

    /// The process-wide running flag, read by the bridge and the screens.
    static bool& running();

    DemoEngine& engine() { return *engine_; }
    std::shared_ptr<DemoProgramIndex> index() const { return index_; }
    std::shared_ptr<DemoProgram> program() const { return program_; }
    const std::string& photosPath() const { return photosPath_; }
    bool snapshotHandled() const { return snapshotHandled_; }
    void setSnapshotHandled(bool handled) { snapshotHandled_ = handled; }
    std::int32_t captureWidth() const { return captureWidth_; }
    std::int32_t captureHeight() const { return captureHeight_; }

private:
    std::shared_ptr<DemoEngine> engine_;
    Projection savedProjection_ = Projection::Perspective;
    std::shared_ptr<CaptureData> capture_;
    bool snapshotHandled_ = true;
    std::shared_ptr<DemoProgramIndex> index_;
    std::int32_t captureWidth_ = 0;
    std::int32_t captureHeight_ = 0;
    std::shared_ptr<DemoProgram> program_;
    std::string photosPath_;
};
