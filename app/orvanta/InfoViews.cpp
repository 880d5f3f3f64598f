/*
 * Draws a page of sectioned rows with Dear ImGui, rebuilding it from the InfoPageModel in each
 * frame. Every row names a cell kind, and that kind picks the widgets; texts pass through the
 * localized strings unless the model marks them as literal. A button press is not acted on in the
 * middle of the drawing code but handed to `controls::later`, together with the callback or model
 * it needs. Callers see only the factory at the end, since the class itself is local to this
 * source.
 */
#include "InfoViews.h"

#include <imgui.h>

#include "ScreenControls.h"
#include "UiProbe.h"
#include "app/Common/bridge/MainController_Bridge.h"

namespace {

using Cell = InfoPageModel::Cell;
using controls::ButtonStyle;

class InfoScreen : public Screen {
public:
    InfoScreen(std::shared_ptr<InfoPageModel> model, InfoPageActions actions, const LocalizedStrings& strings,
               std::shared_ptr<AtlasIcons> icons)
        : model_(std::move(model)), actions_(std::move(actions)), strings_(strings), icons_(std::move(icons)) {}

    std::string title() const override { return strings_.text(model_->titleKey()); }

    void draw() override {
        ImGui::BeginChild("##info");
        // The wrap position leaves 20 points free at the right edge. It stays in force until
        // popped, so the pop has to come before `EndChild`.
        ImGui::PushTextWrapPos(ImGui::GetContentRegionAvail().x - 20);
        for (int section = 0; section < model_->sections(); ++section) {
            const std::string heading = model_->sectionTitleLiteral(section)
                                            ? model_->sectionTitle(section)
                                            : strings_.text(model_->sectionTitle(section));
            if (!heading.empty()) {
                ImGui::Dummy(ImVec2(0, 8));
                ImGui::TextColored(controls::palette().accentText, "%s", heading.c_str());
            }
            for (int index = 0; index < model_->rows(section); ++index) {
                // ImGui tells widgets apart by ID, and two rows may carry the same button text.
                // Section 2, row 3 gets 2003, which stays unique while a section has fewer than
                // 1000 rows.
                ImGui::PushID(section * 1000 + index);
                const InfoPageModel::Row row = model_->row(section, index);
                // Without an atlas, or with an icon the atlas lacks, the row is drawn as plain
                // text instead of leaving a gap.
                if (!row.icon.empty() && icons_ && icons_->has(row.icon)) {
                    // The picture beside the row, its text in a column of its own.
                    ImGui::Dummy(ImVec2(0, 4));
                    icons_->draw(row.icon, kIconSide, ImGui::GetColorU32(controls::kAccent));
                    UiProbe::item("icon:" + row.icon);
                    ImGui::SameLine(0, 12);
                    // The group fixes the left edge for all lines of the row. Without it the
                    // second line of a two-line cell would start under the icon.
                    ImGui::BeginGroup();
                    drawRow(row, section);
                    ImGui::EndGroup();
                } else {
                    drawRow(row, section);
                }
                ImGui::PopID();
            }
        }
        ImGui::PopTextWrapPos();
        ImGui::EndChild();
    }

private:
    // An empty key is returned as it is, so an absent title stays empty whatever the string table
    // would answer.
    std::string text(const std::string& key, bool literal) const {
        return literal || key.empty() ? key : strings_.text(key);
    }

    void drawRow(const InfoPageModel::Row& row, int section) {
        // The queued actions capture this shared copy instead of `this`, so the model stays alive
        // for them even if the screen is gone when they run.
        auto model = model_;
        switch (row.cell) {
        case Cell::Label:
            ImGui::TextWrapped("%s", text(row.detailsKey, row.literal).c_str());
            break;
        case Cell::LabelLabel: {
            const std::string title = text(row.titleKey, row.literal);
            ImGui::TextUnformatted(title.c_str());
            UiProbe::item("info:" + title);
            // The credits row leads its details with the author's line.
            std::string details = text(row.detailsKey, row.literal);
            if (!row.button.empty())
                details = row.button + "\n" + details;
            ImGui::TextDisabled("%s", details.c_str());
            break;
        }
        case Cell::LabelLink:
            if (!row.titleKey.empty()) {
                ImGui::TextUnformatted(text(row.titleKey, row.literal).c_str());
                ImGui::SameLine();
            }
            // The section number decides both look and action: 4 toggles logging, 5 deletes the
            // local marks, any other opens the row's link. These numbers must follow the order of
            // the model's sections.
            if (controls::button(row.button + "##link", section >= 4 ? ButtonStyle::Bordered : ButtonStyle::Text)) {
                if (section == 4)
                    controls::later([model] { model->toggleLogging(); });
                else if (section == 5)
                    controls::later([model] { model->deleteLocalMarks(); });
                else
                    openLink(row.link);
            }
            UiProbe::item("info:" + row.button);
            break;
        case Cell::Feedback:
            // The button comes first in the condition, so it is drawn even when no callback is
            // set; a press then does nothing.
            if (controls::button(row.button + "##feedback", ButtonStyle::Primary) && actions_.feedback)
                controls::later(actions_.feedback);
            UiProbe::item("info:feedback");
            break;
        case Cell::Review:
            if (controls::button(strings_.text(row.button, "Write a review") + "##review", ButtonStyle::Primary) &&
                actions_.review)
                controls::later(actions_.review);
            UiProbe::item("info:review");
            break;
        case Cell::Plain:
            break;
        }
    }

    void openLink(const std::string& link) {
        MainController_Bridge::log_info("app: tapped " + link);
        // Only a web address is handed on (to the browser, by argv).
        if (link.rfind("https://", 0) == 0 && actions_.openUrl)
            controls::later([open = actions_.openUrl, link] { open(link); });
    }

    static constexpr float kIconSide = 32.0f;

    std::shared_ptr<InfoPageModel> model_;
    InfoPageActions actions_;
    // Held by reference: the string table must outlive the screen.
    const LocalizedStrings& strings_;
    std::shared_ptr<AtlasIcons> icons_;
};

}  // namespace

std::shared_ptr<Screen> infoScreen(std::shared_ptr<InfoPageModel> model, InfoPageActions actions,
                                   const LocalizedStrings& strings, std::shared_ptr<AtlasIcons> icons) {
    return std::make_shared<InfoScreen>(std::move(model), std::move(actions), strings, std::move(icons));
}
