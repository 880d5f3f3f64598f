#pragma once

#include <cmath>

namespace map::util {

#if defined(__x86_64__) && !defined(__FMA__)
/// Whether the processor has the fused multiply-add instructions; read once at start-up.
extern const bool cpuHasFma;
#endif

/// a * b + c with one rounding. The library is built for processors without fused
/// multiply-add, where std::fma is a call into the maths library; interpolations make one per
/// evaluation, so the instruction is issued here directly where the processor has it.
inline double fusedMultiplyAdd(double a, double b, double c) noexcept {
#if defined(__x86_64__) && !defined(__FMA__)
    if (cpuHasFma) {
        asm("vfmadd231sd %[b], %[a], %[c]" : [c] "+x"(c) : [a] "x"(a), [b] "x"(b));
        return c;
    }
#endif
    return std::fma(a, b, c);
}

}  // namespace map::util
