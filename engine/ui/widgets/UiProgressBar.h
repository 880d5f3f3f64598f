#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "ui/widgets/UiView.h"

/// A horizontal bar whose fill grows towards a target fraction: rising
/// values animate, falling values jump.
class UiProgressBar : public UiView {
public:
    UiProgressBar(PointF position, Anchor anchor, SizeF size, std::string name);

    /// Starts empty when shown from hidden.
    void show(float seconds) override;
    void update(double seconds) override;
    void drawSprites(Texture2dRenderer& renderer, void* pass) override;

    void setProgress(float value);
    /// True while the fill moves (inverted when the target differs from the
    /// fill's end value).
    bool isAnimating() const;

    UiAnimation fill;
    float target = 0;
};

/// Helpers of the engine's integer grid point (first, second).
using GridPoint = std::pair<std::int32_t, std::int32_t>;
/// |first| + |second|.
std::int32_t manhattanLength(const GridPoint& point);
/// sqrt(first² + second²) in float.
float gridPointLength(const GridPoint& point);
/// "second/first" (log lines).
std::string formatGridIndex(const GridPoint& point);
