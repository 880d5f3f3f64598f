#pragma once

#include <functional>
#include <memory>
#include <string>

#include "ui/widgets/UiAlertDialog.h"
#include "ui/widgets/UiButton.h"
#include "ui/widgets/UiLabel.h"

/// The export settings, remembered between exports and handed to the
/// snapshot export.
struct ExportConfig {
    enum Action : int { Save = 0, Share = 1 };
    enum Format : int { F4_3 = 0, F16_9 = 1 };
    Action action = Save;
    Format format = F4_3;
    bool labels = true;
    bool contours = false;
    bool viewpoint = true;

    static const char* actionName(Action action);
    static const char* formatName(Format format);
    /// Three lines: the action, the format, the three flags.
    std::string toString() const;
};

/// The dialog in which the user chooses how a labelled photo is exported:
/// peak labels, contours and the viewpoint marker drawn into the image, the
/// crop format (on a landscape screen; standing shapes for a standing
/// photo), and save or share. It holds and shows the choices; the export flow previews and
/// performs them.
class ExportDialog : public UiAlertDialog {
public:
    ExportDialog(PointF position, Anchor anchor);

    void show(float seconds) override;
    void fadeTo(bool force, float alpha, float seconds) override;
    void layout() override;
    void prepareText(LabelTexture& labels, void* pass) override;

    /// A standing photo is cut to standing shapes: the format icons stand
    /// too (3:4, 9:16).
    void setPortraitImage(int portrait);
    /// The image-format row is hidden on a portrait screen.
    bool formatRowHidden() const;
    /// The current choices with the given action; 16:9 unless 4:3 is checked.
    ExportConfig choice(ExportConfig::Action action) const;

    std::shared_ptr<UiLabel> labelsLabel, contoursLabel, viewpointLabel, formatLabel;
    std::shared_ptr<UiCheckBox> labelsBox, contoursBox, viewpointBox;
    std::shared_ptr<UiToggleButton> format4x3, format16x9, save, share;

private:
    int portraitImage_ = 0;
};
