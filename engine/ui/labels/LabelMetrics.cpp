#include "ui/labels/LabelMetrics.h"

#include <algorithm>

#include "base/TextSizes.h"
#include "core/EngineSettings.h"
#include "core/ScreenViews.h"

LabelMetrics LabelMetrics::current() {
    const Display& display = currentDisplay();
    LabelMetrics m;
    m.width = static_cast<float>(std::max(display.width, 1));
    m.height = static_cast<float>(std::max(display.height, 1));
    m.scale = display.density > 0.0f ? display.density : 1.0f;
    // 1 on the screen; a capture larger or smaller than the screen scales
    // the labels with it, so a saved picture holds them as the window does.
    m.textScale = display.scale > 0.0f ? display.scale : 1.0f;
    const auto setting = static_cast<int32_t>(EngineSettings::fontSize.get());
    m.fontSize = labelFontSize(setting);
    m.elevationFontSize = elevationFontSizeFor(setting);
    return m;
}

float LabelMetrics::labelFontSize(int32_t setting) noexcept {
    return bodyTextSize(setting);
}

float LabelMetrics::elevationFontSizeFor(int32_t setting) noexcept {
    return setting <= 0 ? 11.6f : (setting == 1 ? 13.2f : 14.8f);
}

int32_t peakLabelLanes(float extent, float t, float scale, int32_t fontSizeSetting) {
    const float font = LabelMetrics::labelFontSize(fontSizeSetting);
    const float spacing =
        scale * font * ((1.0f - t) * 1.0499999523162842f + t * 1.45f) * 1.414f;
    if (!(spacing > 0.0f))
        return 1;
    // A display too narrow for one lane still gets one column of labels.
    return std::max(1, static_cast<int32_t>(extent / spacing));
}

int32_t peakLabelLanes(float extent, float t) {
    const Display& display = currentDisplay();
    const float scale = display.density > 0.0f ? display.density : 1.0f;
    return peakLabelLanes(extent, t, scale, static_cast<int32_t>(EngineSettings::fontSize.get()));
}
