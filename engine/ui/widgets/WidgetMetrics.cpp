/*
 * Maps a font-size family and the label-size setting to a size in points, leaving families without
 * a case to `bodyTextSize`.
 */
#include "ui/widgets/WidgetMetrics.h"

#include "base/TextSizes.h"

namespace widgets {

float fontSizeForStyle(int fontStyle, int setting) {
    // Settings 0 and 1 give the same size in families 1 to 3; only 2 enlarges them.
    const bool large = setting == 2;
    switch (fontStyle) {
    case 1: return large ? 14.0f : 12.0f;
    case 2: return large ? 11.0f : 9.0f;
    case 3: return large ? 19.5f : 17.5f;
    default: return bodyTextSize(setting);
    }
}

}  // namespace widgets
