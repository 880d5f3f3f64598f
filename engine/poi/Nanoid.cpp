/*
 * Turns random bytes from the kernel into a short text id.
 */
#include "poi/Nanoid.h"

#include <sys/random.h>

#include <cerrno>
#include <stdexcept>
#include <vector>

std::string nanoid(std::size_t length) {
    std::vector<unsigned char> bytes(length);
    std::size_t filled = 0;
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop goes
    // on from `filled`.
    while (filled < length) {
        const ssize_t n = getrandom(bytes.data() + filled, length - filled, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw std::runtime_error("nanoid: no random bytes");
        }
        filled += static_cast<std::size_t>(n);
    }
    std::string id;
    id.reserve(length);
    for (unsigned char b : bytes)
        id += kNanoidAlphabet[b & 63];
    return id;
}
