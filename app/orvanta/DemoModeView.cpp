/*
 * Draws the demo list and turns clicks and keys into calls on its model. Mouse and keys share one
 * selection, kept as a flat row number across all sections: drawing counts rows as it goes, while
 * a key press rebuilds the section and row pairs to look that number up. Both must therefore walk
 * the sections in the same order.
 */
#include "DemoModeView.h"

#include <imgui.h>

#include <vector>

#include "ScreenControls.h"
#include "UiProbe.h"

namespace {

class DemoModeView final : public Screen {
public:
    DemoModeView(std::shared_ptr<DemoModeListModel> model, const LocalizedStrings& strings)
        : model_(std::move(model)), strings_(strings) {
        // The parameter has been moved from by now, so the member is used.
        model_->viewDidLoad();
    }
    std::string title() const override { return strings_.text("demo_mode", model_->title()); }

    bool key(Key key) override {
        const auto rows = positions();
        // With no rows Enter is reported as not handled, while other keys still count as taken.
        if (rows.empty())
            return key != Key::Enter;
        // The rows are asked for anew on each key; a number past their end falls back to the
        // first.
        if (selected_ >= rows.size())
            selected_ = 0;
        if (key == Key::Enter) {
            model_->start(rows[selected_].first, rows[selected_].second, false);
            return true;
        }
        if (key == Key::Up && selected_ > 0)
            --selected_;
        else if (key == Key::Down && selected_ + 1 < rows.size())
            ++selected_;
        // Arrows stop at either end without wrapping, and keys without a use here also count as
        // handled.
        return true;
    }

    void draw() override {
        if (model_->starting())
            ImGui::TextUnformatted("...");
        ImGui::BeginChild("##programs", ImVec2(0, 0), true);
        UiProbe::rect("list:rows", ImGui::GetWindowPos().x, ImGui::GetWindowPos().y,
                      ImGui::GetWindowSize().x, ImGui::GetWindowSize().y);
        std::size_t flat = 0;
        const int sections = model_->sections();
        for (int s = 0; s < sections; ++s) {
            const auto header = model_->sectionTitle(s);
            ImGui::Spacing();
            ImGui::PushStyleColor(ImGuiCol_Text, controls::palette().accentText);
            ImGui::TextUnformatted(header.value_or("").c_str());
            ImGui::PopStyleColor();
            ImGui::Separator();
            const int rows = model_->rows(s);
            for (int r = 0; r < rows; ++r, ++flat) {
                // The record buttons share one label, so ids come from the position: section 2,
                // row 3 gives 2003. They stay distinct while a section has at most 1000 rows.
                ImGui::PushID(s * 1000 + r);
                const std::string name = model_->rowTitle(s, r);
                const float width = ImGui::GetContentRegionAvail().x;
                if (ImGui::Selectable(name.c_str(), selected_ == flat,
                                      ImGuiSelectableFlags_AllowItemOverlap, ImVec2(width - 90, 36))) {
                    // A click moves the selection too, so the arrows go on from this row.
                    selected_ = flat;
                    model_->start(s, r, false);
                }
                UiProbe::item("row:" + header.value_or("") + "/" + name);
                ImGui::SameLine(width - 80);
                if (ImGui::Button(strings_.text("record", "Record").c_str(), ImVec2(80, 36)))
                    model_->recordButtonPressed(std::make_pair(s, r));
                UiProbe::item("record:" + header.value_or("") + "/" + name);
                ImGui::PopID();
            }
        }
        ImGui::EndChild();
    }

private:
    // The index in this list is the flat row number: with sections of 2 and 3 rows, number 3 is
    // the pair (1, 1).
    std::vector<std::pair<int, int>> positions() {
        std::vector<std::pair<int, int>> all;
        for (int s = 0; s < model_->sections(); ++s)
            for (int r = 0; r < model_->rows(s); ++r)
                all.emplace_back(s, r);
        return all;
    }

    std::shared_ptr<DemoModeListModel> model_;
    const LocalizedStrings& strings_;
    std::size_t selected_ = 0;
};

}  // namespace

std::shared_ptr<Screen> demoModeView(std::shared_ptr<DemoModeListModel> model,
                                     const LocalizedStrings& strings) {
    return std::make_shared<DemoModeView>(std::move(model), strings);
}
