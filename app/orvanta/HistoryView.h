#pragma once

#include <memory>

#include "screens/HistoryModel.h"
#include "shell/ScreenFramework.h"

/// The viewpoint history list drawn with Dear ImGui.
std::shared_ptr<Screen> historyScreen(std::shared_ptr<HistoryModel> model);
