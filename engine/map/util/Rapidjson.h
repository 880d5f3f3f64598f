#pragma once

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

namespace map {

/// JSON values of the style document. The CRT allocator lets a value be built
/// and freed on its own, outside a document's memory pool.
using JSAllocator = rapidjson::CrtAllocator;
using JSValue = rapidjson::GenericValue<rapidjson::UTF8<>, JSAllocator>;
using JSDocument = rapidjson::GenericDocument<rapidjson::UTF8<>, JSAllocator>;

}  // namespace map
