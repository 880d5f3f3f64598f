#include "map/util/FusedMultiplyAdd.h"

namespace map::util {

#if defined(__x86_64__) && !defined(__FMA__)
const bool cpuHasFma = [] {
    // Static initialisers may run before the library's own feature detection.
    __builtin_cpu_init();
    return __builtin_cpu_supports("fma") != 0;
}();
#endif

}  // namespace map::util
