#pragma once

#include "core/Display.h"
#include "core/EngineSettings.h"
#include "core/ScreenViews.h"

/// The display metrics every widget reads at each use (a running capture's
/// own metrics while it renders) and the text sizes of the label-size setting.
namespace widgets {

inline const Display& display() { return currentDisplay(); }
/// Pixels per point.
inline float density() { return currentDisplay().density; }
/// The extra text scale (1 on the screen).
inline float textScale() { return currentDisplay().scale; }
inline float screenWidth() { return float(currentDisplay().width); }
inline float screenHeight() { return float(currentDisplay().height); }

/// The label-size setting: 0, 1 or 2.
inline int fontSizeSetting() { return int(EngineSettings::fontSize.get()); }

/// Font size in points of a font-size family at a label-size setting:
/// family 1 12/12/14, 2 9/9/11, 3 17.5/17.5/19.5, any other the body text
/// size (`bodyTextSize`).
float fontSizeForStyle(int fontStyle, int setting);
inline float fontSizeForStyle(int fontStyle) { return fontSizeForStyle(fontStyle, fontSizeSetting()); }

/// The body text size of the label-size setting (`bodyTextSize`).
inline float bodyFontSize() { return fontSizeForStyle(0); }

}  // namespace widgets
