/*
 * Turns numbers and captured exceptions into text; numbers go through RapidJSON's writer, so they
 * read as in JSON output.
 */
#include "map/util/StringUtil.h"

#include "map/util/Rapidjson.h"

#include <cmath>
#include <stdexcept>

namespace map::util {

std::string toString(uint64_t value) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.Uint64(value);
    return buffer.GetString();
}

std::string toString(double value, bool decimal) {
    // JSON has no form for NaN or infinity.
    if (!std::isfinite(value))
        return {};
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.Double(value);
    std::string text = buffer.GetString();
    // 5.0 is written as "5.0" and shortened to "5"; 0.5 stays as it is.
    if (!decimal && text.size() >= 3 && text.compare(text.size() - 2, 2, ".0") == 0) {
        text.resize(text.size() - 2);
    }
    return text;
}

std::string toStringDouble(double value) {
    return toString(value, false);
}

std::string toStringException(const std::exception_ptr& error) {
    // Rethrowing a null exception_ptr is undefined, so this check comes first.
    if (!error)
        return "(null)";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown exception type";
    }
}

}  // namespace map::util
