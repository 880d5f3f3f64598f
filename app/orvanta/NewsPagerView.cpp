/*
 * Draws one page of a shared pager model each frame and turns keys, wheel and button into calls on
 * that model, which alone holds the current page. Construction presents the model and destruction
 * finishes it, so the view's lifetime brackets the presentation. Once the model is finished or has
 * no pages, drawing stops and the close callback runs.
 */
#include "NewsPagerView.h"

#include <imgui.h>

#include "UiProbe.h"

namespace {

class NewsPagerView final : public Screen {
public:
    NewsPagerView(std::shared_ptr<NewsPagerModel> model, const LocalizedStrings& strings,
                  std::function<void()> close)
        : model_(std::move(model)), strings_(strings), close_(std::move(close)) {
        model_->present();
    }
    // Also runs after a normal finish, so the model's finish() has to bear a second call.
    ~NewsPagerView() override { model_->finish(); }
    std::string title() const override { return strings_.text("app_news_title"); }

    bool key(Key key) override {
        if (key == Key::Enter)
            model_->showNextPage();
        else
            model_->swipe(key == Key::Down);
        return true;
    }

    void draw() override {
        if (model_->finished() || model_->pages().empty()) {
            // The flag is set before the call, so a frame drawn while the view still exists, or a
            // re-entrant one, cannot close twice.
            if (!closing_ && close_) {
                closing_ = true;
                close_();
            }
            return;
        }
        const auto& page = model_->pages()[model_->current()];
        const float wheel = ImGui::GetIO().MouseWheel;
        // ImGui reports scrolling down as a negative wheel, so it gives swipe(true), like the Down
        // key.
        if (wheel != 0 && ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows))
            model_->swipe(wheel < 0);
        ImGui::Dummy(ImVec2(0, 24));
        ImGui::SetWindowFontScale(1.4f);
        ImGui::TextWrapped("%s", strings_.text(page.titleKey).c_str());
        ImGui::SetWindowFontScale(1.0f);
        UiProbe::item("news:" + page.titleKey);
        ImGui::Spacing();
        ImGui::TextWrapped("%s", strings_.text(page.textKey).c_str());
        ImGui::Spacing();
        ImGui::TextDisabled("[%s]", page.image.c_str());
        ImGui::Dummy(ImVec2(0, 24));
        // The dots: one per news page, the current one filled.
        ImDrawList* draw = ImGui::GetWindowDrawList();
        const ImVec2 at = ImGui::GetCursorScreenPos();
        for (std::size_t i = 0; i < model_->presentationCount(); ++i) {
            // Centres lie 20 pixels apart: the third dot (i = 2) sits at at.x + 50.
            const ImVec2 centre(at.x + 10 + 20.0f * static_cast<float>(i), at.y + 8);
            if (i == model_->presentationIndex())
                draw->AddCircleFilled(centre, 5, IM_COL32(0, 193, 246, 255));
            else
                draw->AddCircle(centre, 5, IM_COL32(160, 160, 160, 255));
        }
        UiProbe::rect("news:dots" + std::to_string(model_->presentationCount()), at.x, at.y,
                      20.0f * static_cast<float>(model_->presentationCount()), 16);
        // Draw-list shapes take no layout space; this reserves the dots' row above the button.
        ImGui::Dummy(ImVec2(0, 24));
        if (ImGui::Button(strings_.text("next", "Next").c_str(), ImVec2(160, 36)))
            model_->showNextPage();
        UiProbe::item("news:next");
    }

private:
    std::shared_ptr<NewsPagerModel> model_;
    // Held by reference: the string table must outlive the view.
    const LocalizedStrings& strings_;
    std::function<void()> close_;
    bool closing_ = false;
};

}  // namespace

std::shared_ptr<Screen> newsPagerView(std::shared_ptr<NewsPagerModel> model,
                                      const LocalizedStrings& strings, std::function<void()> close) {
    return std::make_shared<NewsPagerView>(std::move(model), strings, std::move(close));
}
