#pragma once

#include <functional>
#include <memory>
#include <string>

#include "screens/MarkEditorModel.h"
#include "screens/MarksListModel.h"
#include "shell/RegisterLocalizations.h"
#include "shell/ScreenFramework.h"

/// The marks screens drawn with Dear ImGui over their models.
namespace marksviews {

/// The export choice of a list (KML, GPX, GeoJSON), shown as a pop-over.
struct ExportChoice {
    bool open = false;
};

/// "My marks": search, add, export, refresh, and the rows (a click on the
/// go-to arrow jumps, elsewhere edits; the right button offers Delete and
/// Edit, as the phone's swipe does).
std::shared_ptr<Screen> marksList(std::shared_ptr<MarksListModel> model,
                                  std::shared_ptr<ExportChoice> exportChoice,
                                  const LocalizedStrings& strings);
/// The mark editor sheet; Enter saves, Escape cancels.
std::shared_ptr<Screen> markEditor(std::shared_ptr<MarkEditorModel> model, const LocalizedStrings& strings);

/// Draws a mark's group icon (a filled disc with the group's letter) in its colour.
void groupIcon(const std::string& group, float red, float green, float blue, float size = 18);

}  // namespace marksviews
