/*
 * Draws the side menu afresh each frame from the model's rows, skipping the hidden ones, and hands
 * the kinds it does not draw itself to a helper that sets a title beside its buttons. Presses
 * change nothing while drawing: each is queued with `controls::later` and reaches the model after
 * the frame. The queued actions hold the model by reference, so it must live until they have run.
 * Controls are also reported to the probe for the window tests.
 */
#include "SideMenuView.h"

#include <imgui.h>

#include "ScreenControls.h"
#include "UiProbe.h"

namespace {

using Kind = SideMenuModel::Kind;
using controls::ButtonStyle;

/// A small button beside a row's title, named for the window tests.
bool rowButton(const std::string& title, const std::string& probe, bool selected, bool enabled = true) {
    const bool pressed = controls::button(title + "##" + probe,
                                          selected ? ButtonStyle::Primary : ButtonStyle::Bordered,
                                          ImVec2(0, 0), enabled);
    // Must directly follow the button: the probe reads the rectangle of ImGui's last item.
    UiProbe::item("menu:" + probe);
    return pressed;
}

void settingsRow(SideMenuModel& menu, std::size_t index, const LocalizedStrings& strings,
                 const std::string& title) {
    const auto text = [&](const char* key, const char* fallback) { return strings.text(key, fallback); };
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(title.c_str());
    // The offset counts from the window's left edge, not from the title's end, so the controls of
    // the rows line up in a column.
    ImGui::SameLine(130);
    switch (SideMenuModel::rows()[index].kind) {
    case Kind::Theme: {
        if (rowButton("<", "theme-prev", false))
            controls::later([&menu] { menu.themePrev(); });
        ImGui::SameLine();
        const std::string shown = strings.text(menu.themeKey());
        ImGui::TextUnformatted(shown.c_str());
        // The key is part of the probe name, so a theme change alters the item list and the probe
        // writes a new report.
        UiProbe::item("menu:theme=" + menu.themeKey());
        ImGui::SameLine();
        if (rowButton(">", "theme-next", false))
            controls::later([&menu] { menu.themeNext(); });
        break;
    }
    case Kind::FontSize: {
        const bool enabled = menu.fontButtonsEnabled();
        if (rowButton("<", "font-prev", false, enabled))
            controls::later([&menu] { menu.fontPrev(); });
        ImGui::SameLine();
        // Only dims the text between the arrows; the arrows get the same flag through `rowButton`.
        ImGui::BeginDisabled(!enabled);
        ImGui::TextUnformatted(strings.text(menu.fontKey()).c_str());
        ImGui::EndDisabled();
        ImGui::SameLine();
        if (rowButton(">", "font-next", false, enabled))
            controls::later([&menu] { menu.fontNext(); });
        break;
    }
    // One flag picks both looks, so exactly one button is highlighted; a press passes the wanted
    // value instead of flipping it.
    case Kind::Units:
        if (rowButton(text("preferences_metric", "Metric"), "metric", menu.metricSelected()))
            controls::later([&menu] { menu.chooseUnits(true); });
        ImGui::SameLine();
        if (rowButton(text("preferences_imperial", "Imperial"), "imperial", !menu.metricSelected()))
            controls::later([&menu] { menu.chooseUnits(false); });
        break;
    case Kind::Coordinates:
        if (rowButton(text("preferences_degrees", "Degrees"), "degrees", menu.degreesSelected()))
            controls::later([&menu] { menu.chooseCoordinateFormat(true); });
        ImGui::SameLine();
        if (rowButton(text("preferences_decimal", "Decimal"), "decimal", !menu.degreesSelected()))
            controls::later([&menu] { menu.chooseCoordinateFormat(false); });
        break;
    case Kind::Elevation:
        if (rowButton(text("show", "Show"), "elevation-show", menu.elevationsShown()))
            controls::later([&menu] { menu.chooseElevations(true); });
        ImGui::SameLine();
        if (rowButton(text("hide", "Hide"), "elevation-hide", !menu.elevationsShown()))
            controls::later([&menu] { menu.chooseElevations(false); });
        break;
    // The label tells the present state, not what a press will do: a selected sun reads "On" in
    // the primary style.
    case Kind::Sun:
        if (rowButton(menu.sunSelected() ? text("on", "On") : text("off", "Off"), "sun", menu.sunSelected()))
            controls::later([&menu] { menu.toggleSun(); });
        break;
    case Kind::Moon:
        if (rowButton(menu.moonSelected() ? text("on", "On") : text("off", "Off"), "moon", menu.moonSelected()))
            controls::later([&menu] { menu.toggleMoon(); });
        break;
    case Kind::Grid:
        if (rowButton(menu.gridSelected() ? text("on", "On") : text("off", "Off"), "grid", menu.gridSelected()))
            controls::later([&menu] { menu.toggleGrid(); });
        break;
    // A kind with no case in either switch ends here and shows its title alone.
    default:
        break;
    }
}

}  // namespace

void drawSideMenu(SideMenuModel& menu, const LocalizedStrings& strings) {
    const auto& rows = SideMenuModel::rows();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!menu.rowVisible(i))
            continue;
        const SideMenuModel::Row& row = rows[i];
        const std::string title = strings.text(row.key, row.fallback);
        // The id is the index in the full list, not the place among visible rows: row 5 keeps id 5
        // when row 3 is hidden.
        ImGui::PushID(static_cast<int>(i));
        switch (row.kind) {
        case Kind::Account:
            ImGui::SetWindowFontScale(1.25f);
            if (ImGui::Selectable("Orvanta", false, 0, ImVec2(120, 0)))
                controls::later([&menu] { menu.logoTapped(); });
            // The scale stays with the window until changed, so it is reset before the account
            // button is drawn.
            ImGui::SetWindowFontScale(1.0f);
            UiProbe::item("menu:logo");
            // After the logo the cursor is already on the next line, so this is the full content
            // width: 300 puts the button at 210.
            ImGui::SameLine(ImGui::GetContentRegionAvail().x - 90);
            if (controls::button(title + "##account", ButtonStyle::Bordered, ImVec2(100, 0),
                                 menu.rowEnabled(i)))
                controls::later([&menu] { menu.accountPressed(); });
            UiProbe::item("menu:" + title);
            ImGui::Spacing();
            break;
        case Kind::Group: {
            ImGui::Separator();
            const bool open = menu.groupOpen(row.group);
            const std::string label = std::string(open ? "v  " : ">  ") + title;
            ImGui::PushStyleColor(ImGuiCol_Text, controls::palette().accentText);
            // `i` is captured by value because the action runs after this loop has ended.
            if (ImGui::Selectable(label.c_str()))
                controls::later([&menu, i] { menu.toggleSection(i); });
            ImGui::PopStyleColor();
            // Named by the title without the marker, so the tests find the group under one name,
            // open or closed.
            UiProbe::item("menu:" + title);
            break;
        }
        case Kind::Screen:
        case Kind::Update:
        case Kind::CompassCalibration:
        case Kind::Manual:
        case Kind::About:
            ImGui::Indent(12);
            ImGui::BeginDisabled(!menu.rowEnabled(i));
            if (ImGui::Selectable(title.c_str()))
                controls::later([&menu, i] { menu.selectRow(i); });
            // Ending the disabled block adds no item, so the probe below still reads the row's
            // rectangle.
            ImGui::EndDisabled();
            UiProbe::item("menu:" + title);
            ImGui::Unindent(12);
            break;
        default:
            ImGui::Indent(12);
            settingsRow(menu, i, strings, title);
            ImGui::Unindent(12);
            break;
        }
        ImGui::PopID();
    }
}
