#include "PeakListViews.h"

#include <imgui.h>

#include <algorithm>
#include <cstring>

#include "RowsInSight.h"
#include "ScreenControls.h"
#include "UiProbe.h"
#include "screens/ExportChoiceModel.h"

namespace peaklistviews {
namespace {

constexpr float kRowHeight = 52.0f;
constexpr float kImageSize = 28.0f;

/// The text without the direction marks the engine puts around numbers
/// (ImGui lays text out left to right and would draw them as glyphs).
std::string withoutDirectionMarks(std::string text) {
    for (const char* mark : {"\u200e", "\u200f"})
        for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark))
            text.erase(at, std::strlen(mark));
    return text;
}

/// The rows of a list in a scrolling region. Each row: title and details,
/// the go-to image and the group image at the right; `foot`, when not
/// empty, stands under the last row. Answers the zone a click landed in,
/// with its row.
struct RowsResult {
    std::optional<std::size_t> row;
    PeakRowZone zone = PeakRowZone::None;
};

RowsResult drawRows(std::size_t count, const std::function<PeakRow(std::size_t)>& rowAt,
                    std::size_t& selected, bool& scrollToSelected, const std::string& foot = {}) {
    RowsResult result;
    ImGui::BeginChild("##rows", ImVec2(0, 0), true);
    UiProbe::rect("list:rows", ImGui::GetWindowPos().x, ImGui::GetWindowPos().y,
                  ImGui::GetWindowSize().x, ImGui::GetWindowSize().y);
    const float pitch = kRowHeight - 4 + ImGui::GetStyle().ItemSpacing.y;
    if (scrollToSelected && selected < count) {
        // Keeps the selected row in sight, in the middle when it can.
        const float top = pitch * static_cast<float>(selected);
        const float view = ImGui::GetWindowHeight();
        if (top < ImGui::GetScrollY() || top + pitch > ImGui::GetScrollY() + view)
            ImGui::SetScrollY(std::max(0.0f, top - view / 2));
        scrollToSelected = false;
    }
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(count), pitch);
    while (controls::stepRowsInSight(clipper)) {
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            const auto index = static_cast<std::size_t>(i);
            const PeakRow row = rowAt(index);
            ImGui::PushID(i);
            const ImVec2 origin = ImGui::GetCursorScreenPos();
            const float width = ImGui::GetContentRegionAvail().x;
            // No item overlaps the row (its images are drawn, not items):
            // an overlap flag would make a row hovered only from the frame
            // after the pointer came, and the first click would be lost.
            const bool clicked = ImGui::Selectable("##row", selected == index, 0,
                                                   ImVec2(width, kRowHeight - 4));
            UiProbe::item("row:" + (row.found ? row.name : std::to_string(i)));
            // The two images stand at the right end of the row.
            const RowRect gotoRect{width - 2 * kImageSize - 24, (kRowHeight - 4 - kImageSize) / 2,
                                   kImageSize, kImageSize};
            const RowRect groupRect{width - kImageSize - 4, gotoRect.y, kImageSize, kImageSize};
            ImDrawList* draw = ImGui::GetWindowDrawList();
            draw->AddText(ImVec2(origin.x + 6, origin.y + 4), ImGui::GetColorU32(ImGuiCol_Text),
                          withoutDirectionMarks(row.title).c_str());
            draw->AddText(ImVec2(origin.x + 6, origin.y + 26),
                          ImGui::GetColorU32(ImGuiCol_TextDisabled),
                          withoutDirectionMarks(row.details).c_str());
            if (row.found) {
                // Go-to: a pointer in a ring; group: a disc in the mark's colour.
                const ImVec2 g(origin.x + gotoRect.x + kImageSize / 2, origin.y + gotoRect.y + kImageSize / 2);
                draw->AddCircle(g, kImageSize / 2 - 2, IM_COL32(0, 193, 246, 255), 24, 2.0f);
                draw->AddTriangleFilled(ImVec2(g.x - 5, g.y - 7), ImVec2(g.x - 5, g.y + 7),
                                        ImVec2(g.x + 8, g.y), IM_COL32(0, 193, 246, 255));
                const ImVec2 m(origin.x + groupRect.x + kImageSize / 2, origin.y + groupRect.y + kImageSize / 2);
                const ImU32 colour = ImGui::ColorConvertFloat4ToU32(ImVec4(row.red, row.green, row.blue, 1));
                if (row.tinted)
                    draw->AddCircleFilled(m, kImageSize / 2 - 3, colour, 24);
                else
                    draw->AddCircle(m, kImageSize / 2 - 3, colour, 24, 2.0f);
                UiProbe::rect("goto:" + row.name, g.x - kImageSize / 2, g.y - kImageSize / 2, kImageSize, kImageSize);
                UiProbe::rect("group:" + row.name, m.x - kImageSize / 2, m.y - kImageSize / 2, kImageSize, kImageSize);
            }
            if (clicked) {
                selected = index;
                const ImVec2 mouse = ImGui::GetIO().MousePos;
                result.row = index;
                result.zone = peakRowZone(mouse.x - origin.x, mouse.y - origin.y, 0, gotoRect, groupRect);
            }
            ImGui::PopID();
        }
    }
    if (!foot.empty()) {
        ImGui::Spacing();
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextDisabled("%s", foot.c_str());
        ImGui::PopTextWrapPos();
        UiProbe::item("list:foot");
        ImGui::Spacing();
    }
    ImGui::EndChild();
    return result;
}

/// Arrows move the selected row (kept in sight); Enter acts on it as its
/// go-to image does. False for Enter without rows.
template <class Model>
bool listKey(Screen::Key key, Model& model, std::size_t& selected, bool& scroll) {
    const std::size_t count = model.rowCount();
    if (count == 0)
        return key != Screen::Key::Enter;
    if (selected >= count)
        selected = 0;
    if (key == Screen::Key::Enter) {
        model.tap(selected, PeakRowZone::GoTo);
        return true;
    }
    if (key == Screen::Key::Up && selected > 0)
        --selected;
    else if (key == Screen::Key::Down && selected + 1 < count)
        ++selected;
    scroll = true;
    return true;
}

class VisiblePeaksView final : public Screen {
public:
    VisiblePeaksView(std::shared_ptr<VisiblePeaksListModel> model, const LocalizedStrings& strings)
        : model_(std::move(model)), strings_(strings) {
        model_->viewWillAppear();
        search_ = model_->searchText();
    }
    std::string title() const override { return model_->title(); }

    bool key(Key key) override { return listKey(key, *model_, selected_, scroll_); }
    bool busy() const override { return model_->loading(); }

    void draw() override {
        if (controls::textField("##visiblesearch", strings_.text("search", "Search"), search_))
            model_->setSearchText(search_);
        UiProbe::item("field:search");
        if (model_->loading()) {
            ImGui::TextUnformatted("...");
            UiProbe::item("spinner");
        } else {
            if (ImGui::Button((strings_.text("sort", "Sort") + "##sort").c_str()))
                ImGui::OpenPopup("##sort");
            UiProbe::item("button:sort");
        }
        ImGui::SameLine();
        if (ImGui::Button((strings_.text("export", "Export") + "##export").c_str()))
            ImGui::OpenPopup("##export");
        UiProbe::item("button:export");
        drawSortPicker();
        drawExportChoice();
        const auto clicked = drawRows(
            model_->rowCount(), [this](std::size_t i) { return model_->row(i); }, selected_, scroll_);
        if (clicked.row)
            model_->tap(*clicked.row, clicked.zone);
    }

private:
    void drawSortPicker() {
        if (!ImGui::BeginPopup("##sort")) {
            picking_ = false;  // closed without "ok" (Escape, a click beside)
            return;
        }
        if (!picking_) {
            picking_ = true;
            pickerRow_ = model_->sortSelection();
        }
        ImGui::TextUnformatted(model_->sortHeading().c_str());
        const auto titles = model_->sortTitles();
        for (int i = 0; i < static_cast<int>(titles.size()); ++i) {
            if (ImGui::Selectable(titles[static_cast<std::size_t>(i)].c_str(), pickerRow_ == i,
                                  ImGuiSelectableFlags_DontClosePopups))
                pickerRow_ = i;
            UiProbe::item("sort:" + titles[static_cast<std::size_t>(i)]);
        }
        if (ImGui::Button((model_->sortConfirmTitle() + "##ok").c_str())) {
            model_->sortOrderSelected(pickerRow_);
            picking_ = false;
            ImGui::CloseCurrentPopup();
        }
        UiProbe::item("sort:ok");
        ImGui::EndPopup();
    }
    void drawExportChoice() {
        if (!ImGui::BeginPopup("##export"))
            return;
        // The marks list's choice: the same formats under the same titles.
        for (const ExportChoiceModel::Format& format : ExportChoiceModel::formats()) {
            const std::string title = strings_.text(format.titleKey, format.fallback);
            if (ImGui::Button((title + "##format").c_str(), ImVec2(120, 0))) {
                model_->exportGeometries(format.number);
                ImGui::CloseCurrentPopup();
            }
            UiProbe::item(std::string("export:") + format.fallback);
        }
        ImGui::EndPopup();
    }

    std::shared_ptr<VisiblePeaksListModel> model_;
    const LocalizedStrings& strings_;
    std::string search_;
    std::size_t selected_ = 0;
    bool scroll_ = false;
    bool picking_ = false;
    int pickerRow_ = 0;
};

class PeakDirectoryView final : public Screen {
public:
    PeakDirectoryView(std::shared_ptr<PeakDirectoryModel> model, const LocalizedStrings& strings)
        : model_(std::move(model)), strings_(strings) {}
    ~PeakDirectoryView() override {
        if (alert_)
            alert_->dismiss();
    }
    std::string title() const override { return model_->title(); }

    bool key(Key key) override { return listKey(key, *model_, selected_, scroll_); }
    bool busy() const override { return !appeared_ || model_->progress().alertShown; }

    void draw() override {
        if (!appeared_) {
            // Appearing: after the screen is in front.
            appeared_ = true;
            model_->viewDidAppear();
        }
        if (controls::textField("##directorysearch", strings_.text("search", "Search"), search_))
            model_->setSearchText(search_);
        UiProbe::item("field:search");
        // A list cut at the search's limit says so under its last row,
        // where scrolling ends.
        const auto clicked = drawRows(
            model_->rowCount(), [this](std::size_t i) { return model_->row(i); }, selected_, scroll_,
            model_->cutNote());
        if (clicked.row)
            model_->tap(*clicked.row, clicked.zone);
        drawProgress();
    }

private:
    /// The shared progress alert while the search database is built (no
    /// cancel): presented when the build shows it, its bar following the
    /// build, dismissed when the build hides it.
    void drawProgress() {
        const auto progress = model_->progress();
        if (progress.alertShown && !alert_) {
            alert_ = std::make_shared<controls::ProgressAlert>(
                ProgressAlertModel(model_->progressTitle(), "", true));
            alert_->present();
        }
        if (!alert_)
            return;
        if (progress.alertShown) {
            alert_->model().setProgress(static_cast<float>(progress.progress));
        } else {
            alert_->dismiss();
            alert_.reset();
        }
    }

    std::shared_ptr<PeakDirectoryModel> model_;
    const LocalizedStrings& strings_;
    std::string search_;
    std::size_t selected_ = 0;
    bool scroll_ = false;
    bool appeared_ = false;
    std::shared_ptr<controls::ProgressAlert> alert_;
};

}  // namespace

std::shared_ptr<Screen> visiblePeaks(std::shared_ptr<VisiblePeaksListModel> model,
                                     const LocalizedStrings& strings) {
    return std::make_shared<VisiblePeaksView>(std::move(model), strings);
}

std::shared_ptr<Screen> peakDirectory(std::shared_ptr<PeakDirectoryModel> model,
                                      const LocalizedStrings& strings) {
    return std::make_shared<PeakDirectoryView>(std::move(model), strings);
}

}  // namespace peaklistviews
