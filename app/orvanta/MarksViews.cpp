/*
 * Draws the list of saved marks and the editor of a single mark, rebuilding the widgets in each
 * frame from shared models. The screens themselves keep little more than the search text and the
 * refresh button's state. Commands such as save, delete or refresh are handed to controls::later
 * with the model captured, while the editor's text fields, group and colour choices write to the
 * model during drawing. marksList() and markEditor() create the screens, and both screens paint a
 * mark's symbol with groupIcon().
 */
#include "MarksViews.h"

#include <imgui.h>

#include <cmath>

#include "RowsInSight.h"
#include "ScreenControls.h"
#include "UiProbe.h"
#include "cloud/Validators.h"
#include "screens/ExportChoiceModel.h"
#include "shell/ShellUtilities.h"

namespace marksviews {
namespace {

using controls::ButtonStyle;

// The row's button, the clipper's step and the arrow's position all build on this height, so a
// change here moves them together.
constexpr float kRowHeight = 52.0f;
constexpr float kGotoSize = 28.0f;

// Looks the name up for the dark or light look in force at the call, so the result should not be
// kept across frames. The alpha is fixed at 1.
ImVec4 colourOf(const std::string& name) {
    const ShellColor colour = markColor(name, controls::darkLook());
    return ImVec4(colour.red, colour.green, colour.blue, 1.0f);
}

/// A section title row of the editor: the localized text, upper-cased.
void header(const LocalizedStrings& strings, const char* key, const char* fallback,
            const std::string& suffix = "") {
    ImGui::Dummy(ImVec2(0, 6));
    // The suffix is added after the upper-casing, so a unit in it keeps its own spelling.
    const std::string text = Validators::upper(strings.text(key, fallback)) + suffix;
    // The text goes through "%s" because a percent sign in a translation would otherwise be read
    // as a format.
    ImGui::TextDisabled("%s", text.c_str());
}

class MarksListScreen : public Screen {
public:
    MarksListScreen(std::shared_ptr<MarksListModel> model, std::shared_ptr<ExportChoice> choice,
                    const LocalizedStrings& strings)
        : model_(std::move(model)), choice_(std::move(choice)), strings_(strings) {}

    std::string title() const override { return strings_.text("mymarks", "My marks"); }
    bool busy() const override { return model_->refreshing(); }

    void draw() override {
        // The lambdas below capture this copy of the shared pointer and not the screen, so the
        // model stays alive for an action even if the screen is gone by then.
        auto model = model_;
        // The search bar: each change rebuilds the list with the text.
        if (controls::IconTextField{controls::IconTextField::kSearchImage, 0}.draw("##marksearch", strings_.text("search", "Search"), search_, 0,
                                                 260))
            controls::later([model, text = search_] { model->reload(text); });
        UiProbe::item("marks:search");
        ImGui::SameLine();
        if (controls::button("+##add", ButtonStyle::Primary, ImVec2(36, 0)))
            controls::later([model] { model->addMark(); });
        UiProbe::item("marks:add");
        ImGui::SameLine();
        if (controls::button(strings_.text("export", "Export") + "##export", ButtonStyle::Bordered))
            choice_->open = !choice_->open;
        UiProbe::item("marks:export");
        // Read while the export button is still ImGui's last item; after the next widget the
        // rectangle would be that widget's. The choice opens 4 points below the button's lower
        // left corner.
        const ImVec2 exportCorner(ImGui::GetItemRectMin().x, ImGui::GetItemRectMax().y + 4);
        ImGui::SameLine();
        refresh_.setTitle(strings_.text("refresh", "Refresh"));
        // The model decides whether a refresh is running; the button's state is only switched when
        // the two differ, not in each frame.
        if (model->refreshing() != refresh_.loading())
            model->refreshing() ? refresh_.showLoading() : refresh_.hideLoading();
        if (controls::loadingButton("refresh", refresh_, ButtonStyle::Text, ImVec2(90, 0)))
            controls::later([model] { model->refresh(); });
        UiProbe::item("marks:refresh");
        ImGui::Separator();
        drawRows();
        // Drawn after the rows' child window has ended, since the choice is a window of its own.
        if (choice_->open)
            drawExportChoice(exportCorner);
    }

private:
    void drawRows() {
        auto model = model_;
        ImGui::BeginChild("##markrows", ImVec2(0, 0), false);
        UiProbe::rect("marks:rows", ImGui::GetWindowPos().x, ImGui::GetWindowPos().y, ImGui::GetWindowSize().x,
                      ImGui::GetWindowSize().y);
        const auto& groups = model->visibleGroups();
        const auto& shown = model->shownMarks();
        if (groups.empty())
            ImGui::TextDisabled("%s", strings_.text("marks_none", "No marks").c_str());
        // The two lists run in parallel: shown[section] holds the rows of groups[section].
        // Checking both sizes keeps the index valid if one list is shorter.
        for (std::size_t section = 0; section < groups.size() && section < shown.size(); ++section) {
            ImGui::Dummy(ImVec2(0, 4));
            const std::string title = strings_.text("mark_group_" + groups[section]);
            ImGui::TextColored(controls::palette().accentText, "%s", title.c_str());
            UiProbe::item("marks-group:" + groups[section]);
            // Only the rows in sight are drawn: thousands of marks would
            // cost a frame each and overflow the frame's draw lists.
            ImGuiListClipper clipper;
            // The clipper works out positions from this fixed step, so it has to equal what
            // drawRow() really advances: the row height plus one item spacing. With a spacing of 4
            // that is 56, and row 100 starts 5600 below the first.
            clipper.Begin(static_cast<int>(shown[section].size()), kRowHeight + ImGui::GetStyle().ItemSpacing.y);
            while (controls::stepRowsInSight(clipper))
                for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row)
                    drawRow(section, static_cast<std::size_t>(row), shown[section][static_cast<std::size_t>(row)]);
        }
        ImGui::EndChild();
    }

    // Lays one invisible button over the whole row and paints the content on top through the draw
    // list. A row whose mark is empty keeps its height, arrow, tap and menu, but shows no icon or
    // text.
    void drawRow(std::size_t section, std::size_t row, const std::optional<Mark>& mark) {
        auto model = model_;
        // Gives each row its own ids, and with them its own "##actions" popup. Section 2, row 15
        // becomes 200015; the numbers stay distinct while a section has fewer than 100000 rows.
        ImGui::PushID(static_cast<int>(section * 100000 + row));
        const ImVec2 origin = ImGui::GetCursorScreenPos();
        const float width = ImGui::GetContentRegionAvail().x;
        ImGui::InvisibleButton("##row", ImVec2(width, kRowHeight),
                               ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
        const bool hovered = ImGui::IsItemHovered();
        const std::string name = mark ? mark->displayName() : "";
        UiProbe::item("mark:" + name);
        // The go-to arrow at the row's right end, in cell coordinates.
        const CellRect gotoImage{width - kGotoSize - 12, (kRowHeight - kGotoSize) / 2, kGotoSize, kGotoSize};
        if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) {
            const ImVec2 mouse = ImGui::GetMousePos();
            // The click's place is worked out now, relative to the row, as pointer and scroll
            // position may differ when the action runs. tapRow() gets the arrow's rectangle in the
            // same coordinates, so it can compare the two. The action is not run here because
            // drawRows() still holds references to the model's lists.
            controls::later([model, section, row, gotoImage, x = mouse.x - origin.x, y = mouse.y - origin.y] {
                model->tapRow(section, row, gotoImage, x, y, 0.0f);
            });
        }
        // Opened inside the row's id scope, as BeginPopup() below is; with a different id stack
        // the names would not match and the menu would not appear.
        if (ImGui::IsItemClicked(ImGuiMouseButton_Right))
            ImGui::OpenPopup("##actions");
        ImDrawList* draw = ImGui::GetWindowDrawList();
        if (hovered)
            draw->AddRectFilled(origin, ImVec2(origin.x + width, origin.y + kRowHeight),
                                IM_COL32(255, 255, 255, 14), 6.0f);
        if (mark) {
            float red = 0, green = 0, blue = 0;
            MarksListModel::colourComponents(mark->colorhex, red, green, blue);
            // groupIcon() draws at the cursor, so the cursor is moved there first. The offset 15
            // centres the 22 high icon in the 52 high row.
            ImGui::SetCursorScreenPos(ImVec2(origin.x + 8, origin.y + 15));
            groupIcon(mark->group, red, green, blue, 22);
            draw->AddText(ImVec2(origin.x + 42, origin.y + 6), ImGui::GetColorU32(ImGuiCol_Text), name.c_str());
            draw->AddText(ImVec2(origin.x + 42, origin.y + 28), ImGui::GetColorU32(ImGuiCol_TextDisabled),
                          mark->latlngstr.c_str());
        }
        const ImVec2 g0(origin.x + gotoImage.x, origin.y + gotoImage.y);
        const ImVec2 g1(g0.x + kGotoSize, g0.y + kGotoSize);
        // A rounding of 14 is half the side of 28, which turns the square into a ring.
        draw->AddRect(g0, g1, ImGui::GetColorU32(controls::kAccent), 14.0f, 0, 2.0f);
        // The triangle points right: for a square from (360, 12) to (388, 40) its corners are
        // (370, 19), (370, 33) and (381, 26).
        draw->AddTriangleFilled(ImVec2(g0.x + 10, g0.y + 7), ImVec2(g0.x + 10, g1.y - 7),
                                ImVec2(g1.x - 7, (g0.y + g1.y) / 2), ImGui::GetColorU32(controls::kAccent));
        UiProbe::rect("mark-goto:" + name, g0.x, g0.y, kGotoSize, kGotoSize);
        // The icon moved the cursor, so it is set to the row's lower edge, and the empty item adds
        // the item spacing. Together they make the step the clipper counts on.
        ImGui::SetCursorScreenPos(ImVec2(origin.x, origin.y + kRowHeight));
        ImGui::Dummy(ImVec2(0, 0));
        if (ImGui::BeginPopup("##actions")) {
            if (controls::button(strings_.text("delete", "Delete") + "##delete", ButtonStyle::Destructive)) {
                controls::later([model, section, row] { model->deleteRow(section, row); });
                ImGui::CloseCurrentPopup();
            }
            UiProbe::item("mark-delete:" + name);
            if (controls::button(strings_.text("edit", "Edit") + "##edit", ButtonStyle::Text)) {
                controls::later([model, section, row] { model->editRow(section, row); });
                ImGui::CloseCurrentPopup();
            }
            UiProbe::item("mark-edit:" + name);
            ImGui::EndPopup();
        }
        ImGui::PopID();
    }

    void drawExportChoice(ImVec2 corner) {
        // Placed anew in each frame, so the choice stays under its button when the layout moves.
        ImGui::SetNextWindowPos(corner);
        ImGui::Begin("##exportchoice", nullptr,
                     ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_AlwaysAutoResize |
                         ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
        ImGui::TextUnformatted(strings_.text("export", "Export").c_str());
        auto model = model_;
        // This object lives for one frame only. The queued action therefore holds copies of the
        // model pointer, the number and the extension, and nothing that belongs to the object.
        ExportChoiceModel choice([model](int number, const std::string& extension) {
            controls::later([model, number, extension] { model->exportMarks(number, extension); });
        });
        const auto& formats = ExportChoiceModel::formats();
        for (std::size_t i = 0; i < formats.size(); ++i) {
            const std::string title = strings_.text(formats[i].titleKey, formats[i].fallback);
            if (controls::button(title + "##format", ButtonStyle::Bordered, ImVec2(120, 0)))
                choice.requestExport(i);
            UiProbe::item(std::string("export:") + formats[i].fallback);
        }
        ImGui::End();
    }

    std::shared_ptr<MarksListModel> model_;
    // Shared with whoever created the screen, so the open flag can be read or changed from
    // outside.
    std::shared_ptr<ExportChoice> choice_;
    // Only a reference: the strings have to outlive the screen.
    const LocalizedStrings& strings_;
    // The text field edits this in place; the reload action takes its own copy.
    std::string search_;
    LoadingButtonState refresh_;
};

// Edits the model directly: nameText() and elevationText() give the strings the fields write into,
// so the screen holds no second copy that could differ at saving.
class MarkEditorScreen : public Screen {
public:
    MarkEditorScreen(std::shared_ptr<MarkEditorModel> model, const LocalizedStrings& strings)
        : model_(std::move(model)), strings_(strings) {}

    std::string title() const override { return strings_.text("mark", "Mark"); }
    /// Enter saves (after the frame, as the window runs pending actions).
    bool confirm() override {
        model_->save();
        return true;
    }

    void draw() override {
        auto model = model_;
        const auto& groups = markGroupNames();
        // The title bar: Cancel, the group icon in the colour, Save.
        if (controls::button(strings_.text("cancel", "Cancel") + "##cancel", ButtonStyle::Text))
            controls::later([model] { model->cancel(); });
        UiProbe::item("editor:cancel");
        ImGui::SameLine();
        // Without a group there is no symbol, and the SameLine() is left out with it so that the
        // title follows Cancel directly.
        if (!model->titleGroup().empty()) {
            const ImVec4 colour = colourOf(model->titleColour());
            groupIcon(model->titleGroup(), colour.x, colour.y, colour.z, 20);
            ImGui::SameLine();
        }
        ImGui::TextUnformatted(title().c_str());
        ImGui::SameLine();
        if (controls::button(strings_.text("save", "Save") + "##save", ButtonStyle::Text))
            controls::later([model] { model->save(); });
        UiProbe::item("editor:save");
        ImGui::Separator();
        ImGui::BeginChild("##editorrows");
        header(strings_, "mark_name", "Name");
        controls::textField("##name", "", model->nameText(), 0, 420);
        UiProbe::item("editor:name");
        header(strings_, "mark_group", "Group");
        for (std::size_t i = 0; i < groups.size(); ++i) {
            ImGui::PushID(static_cast<int>(i));
            // Read before the radio button, so after a click the bold title moves with the next
            // frame.
            const bool selected = model->groups().selected(i);
            // Each group's icon takes the mark's current colour, so a colour picked further down
            // shows on all of them.
            const ImVec4 colour = colourOf(model->currentColour());
            groupIcon(groups[i], colour.x, colour.y, colour.z, 18);
            ImGui::SameLine();
            // The chosen group's title is bold (drawn twice, a pixel apart).
            const std::string label = strings_.text("mark_group_" + groups[i]);
            if (ImGui::RadioButton(label.c_str(), selected))
                model->selectGroup(i);
            if (selected) {
                const ImVec2 at = ImGui::GetItemRectMin();
                // ImGui puts a radio button's label one frame height plus the inner spacing after
                // its left edge; the added 1 is the shift that makes it bold. With a height of 20
                // and a spacing of 4 the second copy starts at 25.
                const float offset = ImGui::GetFrameHeight() + ImGui::GetStyle().ItemInnerSpacing.x + 1;
                ImGui::GetWindowDrawList()->AddText(ImVec2(at.x + offset, at.y + ImGui::GetStyle().FramePadding.y),
                                                    ImGui::GetColorU32(ImGuiCol_Text), label.c_str());
            }
            UiProbe::item("editor:group:" + groups[i]);
            ImGui::PopID();
        }
        header(strings_, "mark_color", "Colour");
        const auto& buttons = model->colours().buttons();
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            // The swatches have just "o" or a blank as their label, so their ids must come from
            // the index. Starting at 100 keeps them apart from the group rows, which count from 0
            // in the same child window.
            ImGui::PushID(static_cast<int>(100 + i));
            const std::string name = ColourPicker::colorForTag(buttons.tag(i));
            const ImVec4 colour = colourOf(name);
            ImGui::PushStyleColor(ImGuiCol_Button, colour);
            // The same colour as at rest, so a swatch does not change its shade under the pointer.
            ImGui::PushStyleColor(ImGuiCol_ButtonHovered, colour);
            // Half of the 32 point side, which makes the swatch round.
            ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 16.0f);
            ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, buttons.selected(i) ? 3.0f : 0.0f);
            if (ImGui::Button(buttons.selected(i) ? "o" : " ", ImVec2(32, 32)))
                model->colours().tap(i);
            // The counts must match the two variables and two colours pushed above, or the style
            // would carry over to later widgets.
            ImGui::PopStyleVar(2);
            ImGui::PopStyleColor(2);
            UiProbe::item("editor:color:" + name);
            ImGui::SameLine();
            ImGui::PopID();
        }
        // Ends the line that the SameLine() after the last swatch left open; otherwise the next
        // header would start beside it.
        ImGui::NewLine();
        header(strings_, "elevation_above_ground", "Elevation above ground", model->elevationUnitSuffix());
        // A copy, not a reference, because the field changes the model's text in place. If
        // allowElevationEdit() refuses the step from the old text to the new one, this copy is
        // written back.
        const std::string before = model->elevationText();
        if (controls::textField("##elevation", "", model->elevationText(), 0, 160) &&
            !MarkEditorModel::allowElevationEdit(before, model->elevationText()))
            model->elevationText() = before;
        UiProbe::item("editor:elevation");
        header(strings_, "mark_actions", "Actions");
        if (controls::button(strings_.text("delete", "Delete") + "##delete", ButtonStyle::Destructive,
                             ImVec2(0, 0), model->deleteEnabled()))
            controls::later([model] { model->confirmDelete(); });
        UiProbe::item("editor:delete");
        ImGui::EndChild();
    }

private:
    std::shared_ptr<MarkEditorModel> model_;
    const LocalizedStrings& strings_;
};

}  // namespace

// Paints the symbol at the cursor with colour parts from 0 to 1 and takes up a square of the given
// size in the layout. A group without a shape of its own gets the disc.
void groupIcon(const std::string& group, float red, float green, float blue, float size) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 centre(at.x + size / 2, at.y + size / 2);
    const ImU32 colour = ImGui::GetColorU32(ImVec4(red, green, blue, 1));
    // The groups' shapes: a heart-ish disc, a star, a flag, a house.
    if (group == "star") {
        ImVec2 points[10];
        // Ten corners, 36 degrees apart, alternate between an outer and an inner radius: 10 and
        // 4.4 at size 20. The first angle is -90 degrees, which is straight up because y grows
        // downwards.
        for (int i = 0; i < 10; ++i) {
            const float radius = (i % 2 == 0 ? 0.5f : 0.22f) * size;
            const float angle = -1.5707963f + i * 0.6283185f;
            points[i] = ImVec2(centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle));
        }
        // A star is not convex, so it is filled as triangles around the centre. The modulo joins
        // the last corner to the first.
        for (int i = 0; i < 10; ++i)
            draw->AddTriangleFilled(centre, points[i], points[(i + 1) % 10], colour);
    } else if (group == "bookmark") {
        draw->AddRectFilled(ImVec2(at.x + size * 0.2f, at.y), ImVec2(at.x + size * 0.8f, at.y + size), colour);
        // Cuts the notch by painting over the ribbon in the window's background colour. At size 20
        // the ribbon runs from x 4 to 16 and the notch reaches from the lower edge up to y 14.
        draw->AddTriangleFilled(ImVec2(at.x + size * 0.2f, at.y + size), ImVec2(at.x + size * 0.8f, at.y + size),
                                ImVec2(centre.x, at.y + size * 0.7f), ImGui::GetColorU32(ImGuiCol_WindowBg));
    } else if (group == "home") {
        draw->AddTriangleFilled(ImVec2(at.x, centre.y), ImVec2(at.x + size, centre.y), ImVec2(centre.x, at.y),
                                colour);
        draw->AddRectFilled(ImVec2(at.x + size * 0.18f, centre.y), ImVec2(at.x + size * 0.82f, at.y + size),
                            colour);
    } else {
        draw->AddCircleFilled(centre, size / 2, colour);
    }
    // Draw list shapes do not move ImGui's cursor, so this item reserves their space and lets
    // SameLine() continue beside the icon.
    ImGui::Dummy(ImVec2(size, size));
}

std::shared_ptr<Screen> marksList(std::shared_ptr<MarksListModel> model, std::shared_ptr<ExportChoice> choice,
                                  const LocalizedStrings& strings) {
    return std::make_shared<MarksListScreen>(std::move(model), std::move(choice), strings);
}

std::shared_ptr<Screen> markEditor(std::shared_ptr<MarkEditorModel> model, const LocalizedStrings& strings) {
    return std::make_shared<MarkEditorScreen>(std::move(model), strings);
}

}  // namespace marksviews
