#pragma once

#include <imgui.h>
#include <imgui_internal.h>

namespace controls {

// Steps a list clipper to the rows in sight. The window tests' text report
// gathers what is drawn through ImGui's log, and while it logs the clipper
// hands out every row: a list of thousands would be drawn whole in every
// probed frame, unlike the list a person sees.
inline bool stepRowsInSight(ImGuiListClipper& clipper) {
    ImGuiContext& context = *ImGui::GetCurrentContext();
    const bool logging = context.LogEnabled;
    context.LogEnabled = false;
    const bool more = clipper.Step();
    context.LogEnabled = logging;
    return more;
}

} // namespace controls
