#pragma once

#include <string>

class MainApp;

/// The shell's part of the label glyph atlas: on "labeltexture redraw" with a
/// font size, draws the engine's label characters with the system fonts into
/// the graphics context's atlas. Returns whether the command was this one.
bool handleLabelAtlasCommand(MainApp& app, const std::string& command);
