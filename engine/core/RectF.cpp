/*
 * Tests a point, or the corners of another rectangle, against this one's edges.
 */
#include "core/RectF.h"

#include <initializer_list>

bool RectF::contains(PointF point) const noexcept {
    return inHorizontal(point.second) && inVertical(point.first);
}

bool RectF::containsCornerOf(const RectF& other) const noexcept {
    for (float x : {other.left(), other.right()}) {
        // An x outside rules out both corners on that side.
        if (!inHorizontal(x)) {
            continue;
        }
        if (inVertical(other.top()) || inVertical(other.bottom())) {
            return true;
        }
    }
    return false;
}
