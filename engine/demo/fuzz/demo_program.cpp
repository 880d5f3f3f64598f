// Demo program and index documents from outside: whatever the bytes, loading
// gives a message or a program, and running the program against an engine
// that does nothing, over a widget tree with a few named widgets, ends
// without a crash.
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "core/ViewPoint.h"
#include "demo/DemoController.h"
#include "demo/DemoEngine.h"
#include "demo/DemoProgram.h"
#include "demo/ViewTreeDemoWidgets.h"
#include "ui/overlays/UiGpsButton.h"
#include "ui/widgets/UiButton.h"
#include "ui/widgets/UiImageView.h"
#include "ui/widgets/UiViewController.h"

namespace {

/// A screen's tree with the buttons that programs usually name.
class FuzzTree : public UiViewController {
public:
    // The names are what programs look widgets up by, so a fuzzed line can hit a widget as well as
    // miss. All other names find nothing.
    FuzzTree() : UiViewController(nullptr) {
        for (const char* name : {"camera", "gps2", "info", "menu"})
            addView(std::make_shared<UiButton>(PointF{10, 10}, UiView::BottomRight,
                                               SizeF{40, 40}, name, true, 0.0f));
        // A class of its own among the plain buttons, so that a lookup by name also meets a more
        // specific widget type.
        addView(std::make_shared<UiGpsButton>(PointF{10, 10}, UiView::BottomLeft, SizeF{40, 40},
                                              "gps"));
        addView(std::make_shared<UiImageView>(PointF{10, 10}, UiView::TopRight, SizeF{40, 40},
                                              "thumbnail"));
    }
    void layout() override {}
};

/// Answers every question with "nothing there" and does nothing.
class NullDemoEngine : public DemoEngine {
public:
    void queueCommand(const std::string&) override {}
    // Load words wait while the engine is loading, so a constant false lets them finish instead of
    // using up the frame budget.
    bool isLoading(bool) override { return false; }
    void invalidate() override {}
    // Together with the next answer this fixes the screen: the show calls change nothing, so a
    // program sees the live view from start to end.
    bool isLiveActive() override { return true; }
    bool isSnapshotActive() override { return false; }
    void showLiveView(bool) override {}
    void showSnapshotView(bool) override {}
    void startLoadingSnapshot(const std::string&, const std::string&, int, float) override {}
    void loadLiveSnapshotFiles(const std::string&, const std::string&, int, float) override {}
    void loadViewpoint(std::shared_ptr<ViewPoint>, bool, float) override {}
    // A load word that names a peak by number gets no viewpoint here.
    std::shared_ptr<ViewPoint> viewpointAtVisiblePoi(std::int32_t) override { return nullptr; }
    void setCameraDemoMode(bool) override {}
    void setCameraViewBlend(float, float) override {}
    void startCameraCapture() override {}
    void stopCameraCapture() override {}
    void startShutterTimer() override {}
    PointF viewDirection() override { return {}; }
    PointF targetViewDirection() override { return {}; }
    void setViewDirection(PointF, float) override {}
    void setFieldOfView(float, float) override {}
    void setElevationOffset(float, float) override {}
    void setCenterOffset(PointF, float) override {}
    void setZoom(float, float) override {}
    void setRoll(float, float) override {}
    void setAzimuthCorrection(float, float) override {}
    void fadeSnapshot(bool, float) override {}
    std::string rendererStatusText() override { return {}; }
    std::string versionText() override { return {}; }
    void setAstroUseNow() override {}
    void setAstroDate(const JulianDate&) override {}
    std::optional<JulianDate> astroFixedDate() override { return std::nullopt; }
    Display currentDisplay() override { return Display(640, 480, 2.0f, 1.0f); }
    // Answers inside the call itself, before it returns, so the receiver must cope with a result
    // arriving while it is still making its request.
    void startCapture(CaptureCallback* receiver, const std::string& name,
                      const Display&) override {
        auto data = std::make_shared<CaptureData>();  // every capture fails
        data->name = name;
        receiver->onCaptured(data);
    }
    // Hands out a pointer to a member, valid as long as this engine lives.
    DemoWidgets* widgets() override { return &widgets_; }
    void stepFrame(double seconds) override { tree_.update(seconds); }

private:
    // Must stay declared before widgets_, whose callbacks return its address. Members are built in
    // this order and destroyed in reverse, so the tree outlives its user.
    FuzzTree tree_;
    ViewTreeDemoWidgets widgets_{
        DemoWidgetTrees{[this] { return &tree_; }, [this] { return &tree_; }, nullptr, nullptr}};
};

}  // namespace

// The same bytes are tried as an index, as a program and as a program file, with no early exit
// after the index.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietLogs();
    // The length is passed explicitly, so zero bytes inside the input survive and an empty input
    // gives an empty string.
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (auto index = DemoProgramIndex::parse(text))
        (void)index->toString();
    // The length picks the configuration index: 9 bytes ask for -1, 10 bytes for 1. This reaches
    // the fallback for an index out of range as well as the second entry.
    const auto program = DemoProgram::parse(text, size % 3 == 0 ? -1 : 1, "en");
    if (!program)
        return 0;
    (void)program->toString();
    DemoController demo(std::make_shared<NullDemoEngine>());
    // The controller reads from a path, so the bytes go to a file that has to exist until
    // loadProgram has read it.
    fuzz::TempFile file(data, size, ".json");
    demo.loadProgram(file.path(), 0, "/nonexistent", "en");
    demo.run(true, 0, 0);
    // A program may wait on a screenshot for its timeout; 4000 frames of
    // 0.05 s cover that and the documents' usual lengths.
    for (int frame = 0; frame < 4000 && demo.isRunning(); ++frame)
        demo.update(0.05);
    // The flag is static and outlives the controller. A program still running after the last frame
    // would otherwise leave it set for the next input in this process.
    DemoController::running() = false;
    return 0;
}
