#pragma once

#include <cmath>

namespace map::util {

/// Cubic Bezier easing from (0,0) to (1,1), stored as polynomial coefficients.
struct UnitBezier {
    constexpr UnitBezier(double p1x, double p1y, double p2x, double p2y)
        : cx(3.0 * p1x),
          bx(3.0 * (p2x - p1x) - cx),
          ax(1.0 - cx - bx),
          cy(3.0 * p1y),
          by(3.0 * (p2y - p1y) - cy),
          ay(1.0 - cy - by) {}

    double sampleCurveX(double t) const { return ((ax * t + bx) * t + cx) * t; }
    double sampleCurveY(double t) const { return ((ay * t + by) * t + cy) * t; }
    double sampleCurveDerivativeX(double t) const { return (3.0 * ax * t + 2.0 * bx) * t + cx; }

    /// Curve parameter whose x lies within epsilon of x: Newton steps first, then bisection.
    double solveCurveX(double x, double epsilon) const {
        double t0, t1, t2, x2, d2;
        t2 = x;
        for (int i = 0; i < 8; ++i) {
            x2 = sampleCurveX(t2) - x;
            if (std::fabs(x2) < epsilon)
                return t2;
            d2 = sampleCurveDerivativeX(t2);
            if (std::fabs(d2) < 1e-6)
                break;
            if (i == 7)
                break;
            t2 = t2 - x2 / d2;
        }
        t0 = 0.0;
        t1 = 1.0;
        t2 = x;
        if (t2 < t0)
            return t0;
        if (t2 > t1)
            return t1;
        while (t0 < t1) {
            x2 = sampleCurveX(t2);
            if (std::fabs(x2 - x) < epsilon)
                return t2;
            if (x > x2)
                t0 = t2;
            else
                t1 = t2;
            t2 = (t1 - t0) * 0.5 + t0;
        }
        return t2;
    }

    double solve(double x, double epsilon) const { return sampleCurveY(solveCurveX(x, epsilon)); }

    friend bool operator==(const UnitBezier&, const UnitBezier&) = default;

    double cx, bx, ax, cy, by, ay;
};

/// Blend factor of value between lower and upper for an exponential base, in single precision.
float interpolationFactor(float base, float lower, float upper, float value);

}  // namespace map::util
