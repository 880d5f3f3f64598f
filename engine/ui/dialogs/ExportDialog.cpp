/*
 * Builds a dialog of option check boxes, format toggles and two action buttons, and turns their
 * checked states into an export configuration. The constructor creates the widgets at one shared
 * position, and prepareText later moves the option rows to their places from the current frame.
 * The format row depends on the screen's shape, so layout shows or hides it while fadeTo keeps it
 * invisible whenever the whole dialog fades. The widgets themselves hold the choices, and choice
 * reads them at the moment it is called.
 */
#include "ui/dialogs/ExportDialog.h"

#include <algorithm>
#include <numbers>

#include "core/Localization.h"
#include "ui/data/ThemePalette.h"
#include "ui/widgets/UiSprite.h"
#include "ui/widgets/WidgetMetrics.h"

namespace {

constexpr std::uint16_t kDialogViewId = 22;

// Width of an option label: the dialog's width, capped to the screen less 18 points, minus 82
// points for the margins. At density 2 a 600 pixel wide screen gives min(640, 564) - 164 = 400,
// and a 1000 pixel wide one gives 640 - 164 = 476.
float optionWidth() {
    const float d = widgets::density();
    return std::min(320 * d, widgets::screenWidth() - 18 * d) - 82 * d;
}

}  // namespace

// A value other than Share is named "Save", so an out-of-range number still gives a valid string.
const char* ExportConfig::actionName(Action action) {
    return action == Share ? "Share" : "Save";
}

const char* ExportConfig::formatName(Format format) {
    return format == F16_9 ? "F16_9" : "F4_3";
}

// The three flags share the last line and no newline ends the text. The defaults give "Save",
// "F4_3", then yes, no, yes.
std::string ExportConfig::toString() const {
    const auto yes = [](bool on) { return on ? "yes" : "no"; };
    return std::string("exportconfig: ") + actionName(action) + "\n- format: " +
           formatName(format) + "\n -labels:     " + yes(labels) + " -contours:   " +
           yes(contours) + " -viewpoint:  " + yes(viewpoint);
}

ExportDialog::ExportDialog(PointF position, Anchor anchor)
    : UiAlertDialog(position, anchor, SizeF{320 * widgets::density(), 260 * widgets::density()},
                    "exportdialog", true, true) {
    const float d = widgets::density();
    // The options are drawn in the dialog's own views, over its panel.
    const auto inDialog = [this](const auto& view) {
        view->setViewIds(kDialogViewId, kDialogViewId);
        addChild(view);
        return view;
    };
    const auto makeLabel = [&](const char* key) {
        auto made = std::make_shared<UiLabel>(position, anchor, SizeF{optionWidth(), 32 * d},
                                              "exportoptionformat", 0, 0);
        made->setText(localizedString(key));
        return inDialog(made);
    };
    labelsLabel = makeLabel("export_option_labels");
    contoursLabel = makeLabel("export_option_contours");
    viewpointLabel = makeLabel("export_option_viewpoint");
    formatLabel = makeLabel("export_option_imageformat");
    const auto makeBox = [&](const char* name) {
        return inDialog(std::make_shared<UiCheckBox>(position, anchor, SizeF{40 * d, 40 * d}, name));
    };
    labelsBox = makeBox("exportoptionlabel");
    contoursBox = makeBox("exportoptioncontours");
    viewpointBox = makeBox("exportoptionviewpoint");
    // Unlike makeBox, this does not add the button to the dialog. The format toggles are added
    // where they are stored, but save and share only in the loop below, once their text and
    // colours are set.
    const auto makeToggle = [&](const char* name) {
        auto made =
            std::make_shared<UiToggleButton>(position, anchor, SizeF{40 * d, 40 * d}, name, false);
        made->shape = 1;
        return made;
    };
    format4x3 = inDialog(makeToggle("format_4_3"));
    format16x9 = inDialog(makeToggle("format_16_9"));
    save = makeToggle("save");
    share = makeToggle("share");
    const auto& palette = themePalette();
    // The order of this list is the order in the button row's vector: save first, then share. The
    // pairs hold copies of the shared pointers, so the loop changes the very buttons stored in the
    // members.
    for (const auto& [button, key] : {std::pair{save, "save"}, std::pair{share, "share"}}) {
        // A dialog button: its icon with the text to its right.
        button->setText(localizedString(key));
        button->textPlacement = 2;
        // The button keeps the address of the colour and not a copy, so the palette object has to
        // outlive the button.
        button->color = &palette.accent;
        button->accentColor = &palette.accentPressed;
        inDialog(button);
        buttons.push_back(button);
    }
    // Enter saves; Escape closes the dialog as a tap beside it does.
    enterButton = save;
    if (title)
        title->setText(localizedString("export_photo"));
    if (icon)
        icon->spriteName = "export";
}

// Any non-zero value counts as portrait and turns both format icons by a quarter turn, pi/2 or
// about 1.57 radians. Only the icons change: choice still answers F4_3 for a photo that will be
// cut to 3:4.
void ExportDialog::setPortraitImage(int portrait) {
    portraitImage_ = portrait;
    const float rotation = portrait != 0 ? std::numbers::pi_v<float> / 2.0f : 0.0f;
    for (UiButton* format : {format4x3.get(), format16x9.get()}) {
        format->iconRotation = rotation;
        format->markDirty();
    }
}

// Computed from the current screen size at each call, so a rotation needs no stored state to be
// updated. A square screen still shows the row, because the comparison is strict.
bool ExportDialog::formatRowHidden() const {
    return widgets::screenWidth() < widgets::screenHeight();
}

ExportConfig ExportDialog::choice(ExportConfig::Action action) const {
    ExportConfig out;
    out.action = action;
    // The toggles decide even while their row is hidden. With neither checked the result is 16:9,
    // and with both checked 4:3 wins.
    out.format = format4x3->checked ? ExportConfig::F4_3 : ExportConfig::F16_9;
    out.labels = labelsBox->checked;
    out.contours = contoursBox->checked;
    out.viewpoint = viewpointBox->checked;
    return out;
}

// Save and share are toggles, so the one pressed last time would still look pressed when the
// dialog opens again. They are reset here before the fade-in. The option boxes and the format
// toggles are left alone, which is how the choices survive between two openings.
void ExportDialog::show(float seconds) {
    for (const auto& button : {share, save}) {
        if (button->checked) {
            button->checked = false;
            button->setState(0);
            button->markDirty();
        }
    }
    UiViewGroup::show(seconds);
}

void ExportDialog::fadeTo(bool force, float target, float seconds) {
    // The base fade has to come first. Run after the loop below, it could bring the format row
    // back into view.
    UiAlertDialog::fadeTo(force, target, seconds);
    // A fade of the whole dialog never reveals the hidden row.
    if (formatRowHidden())
        for (UiView* view : {static_cast<UiView*>(formatLabel.get()),
                             static_cast<UiView*>(format4x3.get()),
                             static_cast<UiView*>(format16x9.get())})
            view->UiView::fadeTo(true, 0.0f, 0.0f);
}

void ExportDialog::layout() {
    UiAlertDialog::layout();
    const bool hidden = formatRowHidden();
    // The casts give the braced list a single element type, which its deduction needs, as the
    // label and the toggles are of different classes.
    for (UiView* view : {static_cast<UiView*>(formatLabel.get()),
                         static_cast<UiView*>(format4x3.get()),
                         static_cast<UiView*>(format16x9.get())}) {
        if (hidden)
            view->hide(0.4f);
        else
            view->show(0.25f);
    }
}

// Points are (vertical, horizontal). The labels were created equally wide, so the centre computed
// from formatLabel lines up the left edges of all four at 64 points. With density 1, left 0 and a
// width of 320, a 238 wide label is centred at 64 + 119 = 183 and the boxes at 240.
void ExportDialog::prepareText(LabelTexture& labels, void* pass) {
    UiAlertDialog::prepareText(labels, pass);
    const float d = widgets::density();
    const float top = frame.top(), left = frame.left(), w = frame.size().width;
    const float labelX = left + 64 * d + formatLabel->frame.size().width / 2;
    const float control = left + 0.75f * w;
    const struct {
        UiView* label;
        UiView* control;
        float y;
    } rows[] = {{labelsLabel.get(), labelsBox.get(), 72},
                {contoursLabel.get(), contoursBox.get(), 108},
                {viewpointLabel.get(), viewpointBox.get(), 144}};
    for (const auto& row : rows) {
        row.label->setCentre({top + row.y * d, labelX});
        row.control->setCentre({top + row.y * d, control});
    }
    // The fourth row continues the 36 point spacing. Its two 40 point toggles sit 24 points either
    // side of the control column, which leaves 8 points between them. The row is placed even while
    // hidden, so it is in position when layout shows it.
    formatLabel->setCentre({top + 180 * d, labelX});
    format4x3->setCentre({top + 180 * d, control - 24 * d});
    format16x9->setCentre({top + 180 * d, control + 24 * d});
}
