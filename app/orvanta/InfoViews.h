#pragma once

#include <functional>
#include <memory>
#include <string>

#include "AtlasIcons.h"
#include "screens/InfoPageModel.h"
#include "shell/RegisterLocalizations.h"
#include "shell/ScreenFramework.h"

/// What the info page's buttons do beyond its model.
struct InfoPageActions {
    std::function<void(const std::string& url)> openUrl;
    std::function<void()> feedback;
    /// Closes the menu, then opens the store's review page.
    std::function<void()> review;
};

/// The about page or the offline manual drawn with Dear ImGui; a row that
/// names an icon shows it from `icons` at its start.
std::shared_ptr<Screen> infoScreen(std::shared_ptr<InfoPageModel> model, InfoPageActions actions,
                                   const LocalizedStrings& strings, std::shared_ptr<AtlasIcons> icons);
