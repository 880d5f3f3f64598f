#pragma once

#include <memory>
#include <string>

#include "core/LatLng.h"
#include "ui/data/Color.h"

class POIMark;
class UiButton;
class UiView;

/// Small pieces the info sheets and their rows share.
namespace sheets {

/// The shell's layout values in pixels: the button size and the padding.
float buttonSize();
float buttonPadding();

/// Sets the alpha at once and stops a running fade, so that the next frame
/// cannot carry an older fade on.
void setAlphaNow(UiView& view, float alpha);

/// Assigns an icon or a colour only when it differs; an assignment marks the
/// button dirty.
void setIcon(UiButton& button, const std::string& icon);
void setColor(UiButton& button, const Color* colour);

/// The mark state on a sheet's mark button: the group icon and colour of an
/// active mark, else "flag_outlined" in the sheet's foreground colour.
/// Returns whether the mark is shown as active.
bool showMarkOnButton(UiButton& button, const std::shared_ptr<POIMark>& mark);

/// A position in the user's coordinate format; empty for an invalid one.
std::string coordinatesText(const LatLng& position);

}  // namespace sheets
