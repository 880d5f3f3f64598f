#pragma once

#include <functional>
#include <memory>

#include "screens/NewsPagerModel.h"
#include "shell/RegisterLocalizations.h"
#include "shell/ScreenFramework.h"

/// The start-up news pages drawn with Dear ImGui: header, title, text and
/// the page's image name, dots for the news pages, a next button; the
/// arrows (or the wheel) turn the pages as a swipe does. `close` takes the
/// pager away once it finished; closed otherwise (Escape) it finishes too,
/// so the start-up always goes on.

std::shared_ptr<Screen> newsPagerView(std::shared_ptr<NewsPagerModel> model,
                                      const LocalizedStrings& strings, std::function<void()> close);
