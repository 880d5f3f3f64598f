#pragma once

#include "screens/SideMenuModel.h"
#include "shell/RegisterLocalizations.h"

/// Draws the side menu's rows into the side panel's window.
void drawSideMenu(SideMenuModel& menu, const LocalizedStrings& strings);
