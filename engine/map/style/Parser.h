#pragma once

#include "map/style/Layer.h"
#include "map/style/Source.h"
#include "map/util/Rapidjson.h"

#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace map::style {

/// Deepest nesting of arrays and objects a style document may have.
constexpr std::size_t maxStyleDepth = 512;
/// Largest style document accepted, in bytes.
constexpr std::size_t maxStyleSize = 64u << 20;
/// Longest chain of "ref" references followed.
constexpr std::size_t maxRefDepth = 256;

/// Reads one style document into sources, layers and a name; forgiving: a defective source
/// or layer is logged and left out.
class Parser {
public:
    /// Empty on success; else the failure, whose message says why.
    std::exception_ptr parse(std::string_view json);

    std::vector<std::unique_ptr<Source>> sources;
    std::vector<std::unique_ptr<Layer>> layers;
    std::string name;

private:
    struct LayerEntry {
        const JSValue* json;
        std::unique_ptr<Layer> layer;
    };

    void parseSources(const JSValue& value);
    void parseLayers(const JSValue& value);
    void parseLayer(const std::string& id, const JSValue& json, std::unique_ptr<Layer>& layer);

    std::unordered_map<std::string, LayerEntry> layersMap;
    std::vector<std::string> stack;
};

}  // namespace map::style
