#pragma once

#include <string>

class MainApp;

/// Graphics set-up of the headless driver: the graphics context from the
/// resource directory, then the time-zone database. A resource directory
/// without one falls back to the database this build made, so local times
/// are not shown as UTC.
void initHeadlessGraphics(MainApp& app, const std::string& resourceDir);
