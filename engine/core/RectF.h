#pragma once

#include "core/PointF.h"

/// Screen rectangle described by its centre and size, because layout code
/// places widgets by their centres. Edges are inclusive in every test.
class RectF final {
public:
    constexpr RectF() noexcept = default;
    constexpr RectF(PointF centre, SizeF size) noexcept : centre_(centre), size_(size) {}

    constexpr PointF centre() const noexcept { return centre_; }
    constexpr SizeF size() const noexcept { return size_; }
    constexpr float left() const noexcept { return centre_.second - size_.width / 2; }
    constexpr float right() const noexcept { return centre_.second + size_.width / 2; }
    constexpr float top() const noexcept { return centre_.first - size_.height / 2; }
    constexpr float bottom() const noexcept { return centre_.first + size_.height / 2; }

    /// True when the point (vertical, horizontal) lies inside or on an edge.
    bool contains(PointF point) const noexcept;
    /// True when one of the other rectangle's corners lies inside this one.
    /// Not symmetric: an enclosing rectangle has no corner inside.
    bool containsCornerOf(const RectF& other) const noexcept;

    friend constexpr bool operator==(const RectF&, const RectF&) noexcept = default;

private:
    bool inHorizontal(float x) const noexcept { return left() <= x && x <= right(); }
    bool inVertical(float y) const noexcept { return top() <= y && y <= bottom(); }

    PointF centre_;
    SizeF size_;
};
