/*
 * Draws the viewpoint history as a scrolling list of selectable rows, read from the model at each
 * frame, and passes a click back to the model as the row's index.
 */
#include "HistoryView.h"

#include <imgui.h>

#include "ScreenControls.h"
#include "UiProbe.h"

namespace {

class HistoryScreen : public Screen {
public:
    explicit HistoryScreen(std::shared_ptr<HistoryModel> model) : model_(std::move(model)) {}
    std::string title() const override { return HistoryModel::kTitle; }
    void draw() override {
        ImGui::BeginChild("##history");
        const auto& history = model_->history();
        for (std::size_t i = 0; i < history.size(); ++i) {
            // Two entries may share a name, and the index keeps their ImGui ids apart.
            ImGui::PushID(static_cast<int>(i));
            const std::string& name = history[i].name;
            // An empty label would leave nothing visible to click.
            if (ImGui::Selectable(name.empty() ? "-" : name.c_str(), false, 0, ImVec2(0, 28)))
                controls::later([model = model_, i] { model->select(i); });
            UiProbe::item("history:" + name);
            ImGui::PopID();
        }
        ImGui::EndChild();
    }

private:
    std::shared_ptr<HistoryModel> model_;
};

}  // namespace

std::shared_ptr<Screen> historyScreen(std::shared_ptr<HistoryModel> model) {
    return std::make_shared<HistoryScreen>(std::move(model));
}
