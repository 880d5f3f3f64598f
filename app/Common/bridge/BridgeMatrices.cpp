/*
 * Turns the shell's rotation values into the 16-float arrays the engine takes; both functions only
 * compute from their argument and keep no state.
 */
#include "app/Common/bridge/BridgeMatrices.h"

namespace bridge {

std::array<float, 16> motionMatrix(const BridgeRotationMatrix& m) {
    const auto f = [](double value) { return static_cast<float>(value); };
    return {f(m.m11), f(m.m12), f(m.m13), 0.0f,  //
            f(m.m21), f(m.m22), f(m.m23), 0.0f,  //
            f(m.m31), f(m.m32), f(m.m33), 0.0f,  //
            0.0f,     0.0f,     0.0f,     1.0f};
}

std::array<float, 16> arTrackingMatrix(const BridgeTransform& t) {
    enum { X = 0, Y = 1, Z = 2 };
    const auto& c0 = t.columns[0];
    const auto& c1 = t.columns[1];
    const auto& c2 = t.columns[2];
    // Identity columns give the rows (0, 0, 1, 0), (0, 1, 0, 0), (-1, 0, 0, 0), (0, 0, 0, 1).
    return {-c1[Z], -c1[X], c1[Y],  0.0f,  //
            c0[Z],  c0[X],  -c0[Y], 0.0f,  //
            -c2[Z], -c2[X], c2[Y],  0.0f,  //
            0.0f,   0.0f,   0.0f,   1.0f};
}

}  // namespace bridge
