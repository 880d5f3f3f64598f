#pragma once

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace map {

/// Text from outside (style documents, GeoJSON) is parsed without
/// rapidjson::kParseFullPrecisionFlag: that path of Debian's RapidJSON 1.1.0
/// has undefined behaviour for some numbers (the fuzz harness of expressions
/// keeps two such inputs among its regressions). Use kParseIterativeFlag, so
/// that deep nesting cannot exhaust the stack while parsing.
///
/// JSON values of the style document. The CRT allocator lets a value be built
/// and freed on its own, outside a document's memory pool.
using JSAllocator = rapidjson::CrtAllocator;
using JSValue = rapidjson::GenericValue<rapidjson::UTF8<>, JSAllocator>;
using JSDocument = rapidjson::GenericDocument<rapidjson::UTF8<>, JSAllocator>;

}  // namespace map
