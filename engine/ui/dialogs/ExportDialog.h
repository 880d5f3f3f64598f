#pragma once

#include <functional>
#include <memory>

#include "ui/widgets/UiAlertDialog.h"
#include "ui/widgets/UiButton.h"
#include "ui/widgets/UiLabel.h"

/// What the user chose in the export dialog, handed to the export.
struct ExportChoice {
    enum Action : int { Save = 0, Share = 1 };
    enum Format : int { F4_3 = 0, F16_9 = 1 };
    Action action = Save;
    Format format = F16_9;
    bool labels = false;
    bool contours = false;
    bool viewpoint = false;
};

/// The dialog in which the user chooses how a labelled photo is exported:
/// peak labels, contours and the viewpoint marker drawn into the image, the
/// crop format (only for a landscape photo on a landscape screen), and save
/// or share. It holds and shows the choices; the export flow previews and
/// performs them.
class ExportDialog : public UiAlertDialog {
public:
    ExportDialog(PointF position, Anchor anchor);

    void show(float seconds) override;
    void fadeTo(bool force, float alpha, float seconds) override;
    void layout() override;
    void prepareText(LabelTexture& labels, void* pass) override;

    void setPortraitImage(int portrait) { portraitImage_ = portrait; }
    /// The image-format row is hidden on a portrait screen or for a portrait
    /// photo.
    bool formatRowHidden() const;
    /// The current choices with the given action; 16:9 unless 4:3 is checked.
    ExportChoice choice(ExportChoice::Action action) const;

    std::shared_ptr<UiLabel> labelsLabel, contoursLabel, viewpointLabel, formatLabel;
    std::shared_ptr<UiCheckBox> labelsBox, contoursBox, viewpointBox;
    std::shared_ptr<UiToggleButton> format4x3, format16x9, save, share;

private:
    int portraitImage_ = 0;
};
