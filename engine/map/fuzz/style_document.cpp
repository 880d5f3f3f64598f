// A whole style document (the user can pick one): sources, layers with
// "ref" chains, filters and every paint and layout property. A document is
// read or refused with a message; a defective layer is left out.
#include <cstdint>
#include <exception>
#include <string_view>

#include "FuzzSupport.h"
#include "map/style/Parser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietLogs();
    if (size > 1 << 20)
        return 0;
    map::style::Parser parser;
    if (const std::exception_ptr failure =
            parser.parse(std::string_view(reinterpret_cast<const char*>(data), size))) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception&) {
        }
    }
    return 0;
}
