/*
 * Orders two texts byte by byte, folding ASCII capitals to small letters first when the collator
 * ignores case, and returns -1, 0 or 1.
 */
#include "map/style/expression/Collator.h"

namespace map::style::expression {

int Collator::compare(const std::string& lhs, const std::string& rhs) const {
    // Each text ends at its first zero byte, like a C string.
    const char* a = lhs.c_str();
    const char* b = rhs.c_str();
    for (;; ++a, ++b) {
        unsigned char ca = static_cast<unsigned char>(*a);
        unsigned char cb = static_cast<unsigned char>(*b);
        if (!caseSensitive_) {
            if (ca >= 'A' && ca <= 'Z')
                ca = static_cast<unsigned char>(ca + ('a' - 'A'));
            if (cb >= 'A' && cb <= 'Z')
                cb = static_cast<unsigned char>(cb + ('a' - 'A'));
        }
        // The end byte 0 sorts below all others, so "ab" against "abc" gives -1.
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (ca == 0)
            return 0;
    }
}

}  // namespace map::style::expression
