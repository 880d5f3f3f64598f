#pragma once

#include <memory>

#include "screens/DemoModeListModel.h"
#include "shell/RegisterLocalizations.h"
#include "shell/ScreenFramework.h"

/// The demo programs list drawn with Dear ImGui: a header per program, a
/// row per configuration with its record button; the wheel scrolls, the
/// arrows move the selected row, Enter starts it. `strings` outlive the screen.
std::shared_ptr<Screen> demoModeView(std::shared_ptr<DemoModeListModel> model,
                                     const LocalizedStrings& strings);
