// A sprite atlas document: every sprite it yields has a finite, non-negative
// size and a finite centre, and a name never asked for stays unknown.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <nlohmann/json.hpp>

#include "FuzzSupport.h"
#include "ui/texture/SpritesTexture.h"

namespace {

bool sane(const Sprite& sprite) {
    return std::isfinite(sprite.centreX) && std::isfinite(sprite.centreY) &&
           std::isfinite(sprite.width) && std::isfinite(sprite.height) && sprite.width >= 0 &&
           sprite.height >= 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietLogs();
    const std::string text(reinterpret_cast<const char*>(data), size);
    SpritesTexture atlas;
    if (!atlas.addFrames(text)) {
        if (atlas.spriteCount() != 0)
            std::abort();  // a refused document added sprites
        return 0;
    }
    const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
    int names = 0;
    if (doc.is_object() && doc.contains("frames") && doc["frames"].is_object()) {
        for (const auto& [name, value] : doc["frames"].items()) {
            ++names;
            if (atlas.contains(name) && !sane(atlas.find(name)))
                std::abort();
        }
    }
    if (atlas.spriteCount() > names || !sane(atlas.find("\x01no such sprite")))
        std::abort();
    return 0;
}
