#pragma once

#include <string>

class MainApp;

/// The shell's part of the label glyph atlas: on "labeltexture redraw" with a
/// font size, draws the engine's label characters with the system fonts into
/// the graphics context's atlas. Returns whether the command was this one.
bool handleLabelAtlasCommand(MainApp& app, const std::string& command);

class GlyphSet;

/// The shell's part of the export's label atlas ("labelhirestexture redraw"
/// with a font size): draws the set's characters into the graphics
/// context's high-resolution atlas, made when there is none yet.
void drawHiresLabelAtlas(MainApp& app, const GlyphSet& glyphs, const std::string& fontSizeText);

/// Hands the developer dialog the shell's font files (its text, monospace
/// and icon faces), as the platform layer does once at start.
void installDeveloperDialogFonts();
