#pragma once

#include <memory>
#include <optional>

#include "core/PointF.h"
#include "demo/DemoCommand.h"
#include "demo/DemoEngine.h"

/// The eased float animation of the elevation-offset word.
struct DemoAnimation {
    enum State : std::int32_t { Idle = 0, Starting = 1, Running = 2, Finished = 3 };
    float from = 0.0f;
    float to = 0.0f;
    float elapsed = 0.0f;
    float duration = 1.0f;
    float delay = 0.0f;
    float progress = 1.0f;
    std::int32_t state = Idle;

    /// Starts (or restarts, keeping the share already run) a move.
    void start(float fromValue, float toValue, float seconds);
    /// One frame; false when the animation is idle or finished.
    bool step(float seconds);
    /// The eased value at the current progress.
    float value() const;
};

/// "ui <word> [argument]": works the panorama's own interface the way a
/// presenter would (buttons, GPS and camera, hints, sheets, binoculars,
/// points of interest, marks, the export dialog) and lays demo visuals over
/// it. Every word has an end action that undoes what it showed; it runs at
/// the command's finish when it has a duration, else when its sequence ends.
class DemoCommandUi : public DemoCommand {
public:
    DemoCommandUi(std::string line, float startTime, float duration);

    static std::int32_t typeFromWord(const std::string& word);

    void sequenceEnded(DemoController& demo, DemoProgramConfiguration& configuration) override;
    void execute(DemoController& demo, DemoProgramConfiguration& configuration,
                 double seconds) override;
    DemoCommandState update(DemoController& demo, DemoProgramConfiguration& configuration,
                            double seconds) override;
    void finish(DemoController& demo, DemoProgramConfiguration& configuration,
                double seconds) override;
    void endAction(DemoController& demo);

    std::int32_t type() const { return type_; }
    const std::string& argument() const { return argument_; }
    std::shared_ptr<DemoVisual> visual() const { return visual_; }
    const DemoAnimation& offsetAnimation() const { return offsetAnimation_; }
    /// "<version> (<renderer status>) <argument>"
    std::string statusText(DemoController& demo) const;

private:
    // Controls, hints and sheets.
    void button(DemoController& demo, DemoWidgets& widgets);
    void buttonEnd(DemoController& demo, DemoWidgets& widgets);
    void elevationOffset(DemoWidgets& widgets);
    DemoCommandState stepElevationOffset(DemoController& demo, DemoWidgets& widgets,
                                         double seconds);
    void binoculars(DemoController& demo, DemoWidgets& widgets, bool translate);
    void peakPopup(DemoController& demo, DemoWidgets& widgets);
    void viewpointPopup(DemoWidgets& widgets);
    void poiWord(DemoController& demo, DemoWidgets& widgets);
    void controlWord(DemoController& demo, DemoWidgets* widgets);
    // Demo visuals.
    void screenVisual(DemoController& demo, DemoWidgets& widgets);
    void versionInfo(DemoController& demo, DemoWidgets& widgets);
    void arrow(DemoController& demo, DemoWidgets& widgets);
    void arrowTranslate(DemoController& demo, DemoWidgets& widgets);
    void tap(DemoController& demo, DemoWidgets& widgets);
    /// Places the visual at an anchor name or a "view_" target.
    void placeVisual(DemoWidgets& widgets, const std::string& target, PointF place,
                     bool logPlacement);
    std::shared_ptr<DemoVisual> createVisual(DemoWidgets& widgets, const std::string& name);

    /// The view a "view_" target names, with the screens' second names for
    /// the camera and GPS buttons; logs a missing view unless quiet.
    std::optional<std::string> findView(DemoWidgets& widgets, const std::string& target,
                                        const std::string& from, bool quiet) const;
    /// The visible POI whose id is the first run of digits of the argument.
    std::optional<DemoVisiblePoi> findPoi(DemoWidgets& widgets) const;
    /// A screen pair of the argument in pixels: the portrait alternative
    /// after "|" on a display higher than wide, times the display scale.
    static PointF scaledPlace(DemoController& demo, const std::string& landscape,
                              const std::string& portrait);

    std::int32_t type_ = 0;
    std::string argument_;
    std::shared_ptr<DemoVisual> visual_;
    DemoAnimation offsetAnimation_;
    /// An arrow's caption stays; other visuals show the status line.
    bool keepCaption_ = false;
    /// The button word's action ("check", "touch", ...).
    std::string action_;
};
