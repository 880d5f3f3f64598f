/*
 * Turns style JSON into source and layer objects, checking size and nesting before the reader
 * runs. Sources are converted one by one. Layers take several passes, since one may refer to
 * another that stands later in the array: elements are first indexed by id, then resolved
 * recursively, then moved out. A failure of the whole document is returned as an exception
 * pointer. The index points into the parsed document, so resolving has to finish while parse still
 * holds it.
 */
#include "map/style/Parser.h"

#include "map/style/conversion/Layer.h"
#include "map/style/conversion/Source.h"

#include <rapidjson/error/en.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <stdexcept>

namespace map::style {
namespace {

/// The byte offset at which the nesting of arrays and objects first exceeds the limit, or
/// none. Brackets inside strings do not count.
std::optional<std::size_t> tooDeepAt(std::string_view json) {
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < json.size(); ++i) {
        const char c = json[i];
        if (inString) {
            // An escape hides the next character, so an escaped quote does not end the string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // Level 512 still passes; the bracket that opens level 513 gives the reported offset.
            if (++depth > maxStyleDepth)
                return i;
        } else if ((c == ']' || c == '}') && depth > 0) {
            // Without the depth test, an unmatched closing bracket would wrap the unsigned depth
            // to a huge value. Such text is left for the reader to reject.
            --depth;
        }
    }
    return std::nullopt;
}

std::exception_ptr failure(const std::string& message) {
    return std::make_exception_ptr(std::runtime_error(message));
}

}  // namespace

std::exception_ptr Parser::parse(std::string_view json) {
    if (json.size() > maxStyleSize) {
        return failure("style is too large: " + std::to_string(json.size()) +
                       " bytes, at most " + std::to_string(maxStyleSize));
    }
    // The reader and the conversions recurse once per level: refuse deep documents first.
    if (const auto offset = tooDeepAt(json)) {
        return failure("style nesting is deeper than " + std::to_string(maxStyleDepth) +
                       " levels at offset " + std::to_string(*offset));
    }
    JSDocument document;
    // The size is passed because a string view need not end in a null character.
    document.Parse<rapidjson::kParseDefaultFlags>(json.data(), json.size());
    if (document.HasParseError()) {
        const auto code = document.GetParseError();
        const char* text = static_cast<unsigned>(code) <= 17 ? rapidjson::GetParseError_En(code)
                                                             : "Unknown error.";
        return failure(std::string(text) + " at offset " +
                       std::to_string(document.GetErrorOffset()));
    }
    if (!document.IsObject())
        return failure("style must be an object");
    // Constant iterators on both sides: clang finds the comparison of a
    // mutable member iterator with the end ambiguous in C++20.
    const JSValue& root = document;

    if (auto version = root.FindMember("version"); version != root.MemberEnd()) {
        const JSValue& v = version->value;
        // A missing version passes silently. Anything but the integer 8, even the string "8", only
        // warns, and parsing goes on.
        if (!(v.IsInt() && v.GetInt() == 8)) {
            spdlog::warn(
                "map.style: current renderer implementation only supports style spec version 8; "
                "using an outdated style will cause rendering errors");
        }
    }
    if (auto member = root.FindMember("name");
        member != root.MemberEnd() && member->value.IsString()) {
        name.assign(member->value.GetString(), member->value.GetStringLength());
    }
    if (auto member = root.FindMember("sources"); member != root.MemberEnd())
        parseSources(member->value);
    if (auto member = root.FindMember("layers"); member != root.MemberEnd())
        parseLayers(member->value);
    return nullptr;
}

void Parser::parseSources(const JSValue& value) {
    if (!value.IsObject()) {
        spdlog::warn("map.style: sources must be an object");
        return;
    }
    for (const auto& member : value.GetObject()) {
        const std::string id(member.name.GetString(), member.name.GetStringLength());
        conversion::Error error;
        auto source = conversion::convert<std::unique_ptr<Source>>(
            conversion::Convertible(member.value), error, id);
        // The reason is logged at debug level only, whereas a layer that fails to convert gives a
        // warning.
        if (!source) {
            spdlog::debug("map.style: {}", error.message);
            continue;
        }
        sources.push_back(std::move(*source));
    }
}

void Parser::parseLayers(const JSValue& value) {
    if (!value.IsArray()) {
        spdlog::warn("map.style: layers must be an array");
        return;
    }
    // The map has no order of its own; ids keeps the document's order, in which the layers are
    // handed out.
    std::vector<std::string> ids;
    for (const auto& element : value.GetArray()) {
        if (!element.IsObject()) {
            spdlog::warn("map.style: layer must be an object");
            continue;
        }
        const auto idMember = element.FindMember("id");
        if (idMember == element.MemberEnd()) {
            spdlog::warn("map.style: layer must have an id");
            continue;
        }
        if (!idMember->value.IsString()) {
            spdlog::warn("map.style: layer id must be a string");
            continue;
        }
        std::string id(idMember->value.GetString(), idMember->value.GetStringLength());
        // The first layer with an id wins; later ones are dropped even if the first then fails to
        // convert.
        if (layersMap.count(id)) {
            spdlog::warn("map.style: duplicate layer id {}", id);
            continue;
        }
        layersMap.emplace(id, LayerEntry{&element, nullptr});
        ids.push_back(std::move(id));
    }
    // Starts only when every usable id is indexed, so a ref may point forward. A layer already
    // built as the base of an earlier one returns at once from parseLayer.
    for (const auto& id : ids) {
        auto& entry = layersMap.at(id);
        parseLayer(id, *entry.json, entry.layer);
    }
    // Needs its own loop: moving a layer out empties its entry, and a later layer may still have
    // to clone it as its base.
    for (const auto& id : ids) {
        auto& layer = layersMap.at(id).layer;
        if (layer)
            layers.push_back(std::move(layer));
    }
}

void Parser::parseLayer(const std::string& id, const JSValue& json, std::unique_ptr<Layer>& layer) {
    if (layer)
        return;
    // The stack holds the ids whose references are being followed. With a referring to b and b to
    // a, the second visit to a stops here, so b and then a find no base and stay null.
    if (std::find(stack.begin(), stack.end(), id) != stack.end()) {
        spdlog::warn("map.style: layer reference of '{}' is circular", id);
        return;
    }
    const auto ref = json.FindMember("ref");
    if (ref == json.MemberEnd()) {
        conversion::Error error;
        auto converted =
            conversion::convert<std::unique_ptr<Layer>>(conversion::Convertible(json), error);
        if (!converted) {
            spdlog::warn("map.style: {}", error.message);
            return;
        }
        layer = std::move(*converted);
        return;
    }
    if (!ref->value.IsString()) {
        spdlog::warn("map.style: layer ref of '{}' must be a string", id);
        return;
    }
    const std::string refId(ref->value.GetString(), ref->value.GetStringLength());
    const auto referenced = layersMap.find(refId);
    if (referenced == layersMap.end()) {
        spdlog::warn("map.style: layer '{}' references unknown layer '{}'", id, refId);
        return;
    }
    // Each reference nests one call: a chain longer than the limit would only exhaust the stack.
    if (stack.size() >= maxRefDepth) {
        spdlog::warn("map.style: layer reference chain of '{}' is too long", id);
        return;
    }
    stack.push_back(id);
    // Builds the base in its own map entry, so once it succeeds, other layers that refer to it
    // reuse it.
    parseLayer(refId, *referenced->second.json, referenced->second.layer);
    stack.pop_back();

    // The failed call has already logged its reason, so the dependent layer is left out without
    // another message.
    const auto& base = referenced->second.layer;
    if (!base)
        return;
    // Only the paint properties are then taken from this layer's own JSON; the rest comes from the
    // clone.
    layer = base->cloneRef(id);
    // A failing paint member leaves the properties set before it.
    conversion::setPaintProperties(*layer, conversion::Convertible(json));
}

}  // namespace map::style
