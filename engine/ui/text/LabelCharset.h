#pragma once

#include <string>
#include <string_view>

class CommandQueue;
class GlyphSet;

/// Asking the shell to redraw the label atlas. The engine never rasterises
/// glyphs itself: it queues "labeltexture redraw <font size>" and the shell
/// answers through the bridge, which runs the glyph drawer.
namespace labelcharset {

/// The command argument: the font size with six decimals ("24.000000").
std::string fontSizeText(float fontSize);

/// After a viewpoint change: `wanted` holds the characters the view needs.
/// When the context's set already has them all, logs the skip and returns
/// false. Otherwise resets the context's set with the defaults first when it
/// would grow beyond 1024 characters, adds the wanted characters and queues
/// the unique redraw command with the chosen font size. `suffix` ends the log
/// line (" (provider not attached) " when no names could be collected).
bool requestRedraw(GlyphSet& contextSet, const GlyphSet& wanted, CommandQueue& commands,
                   std::string_view suffix = {});

/// After the localized texts changed: adds their characters and queues the
/// redraw.
void requestReload(GlyphSet& contextSet, std::string_view charsetText, CommandQueue& commands);

/// The high-resolution atlas of a snapshot export: the set is rebuilt from
/// the defaults and the label texts and the (not unique) hi-res command queued.
void requestHiresRedraw(GlyphSet& snapshotSet, std::string_view labelTexts,
                        CommandQueue& commands);

}  // namespace labelcharset
