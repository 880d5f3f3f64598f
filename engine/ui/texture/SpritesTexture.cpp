/*
 * Loads an atlas picture into a texture and fills a name table from the JSON beside it. load()
 * replaces the picture and passes the JSON text to addFrames(), which checks each entry and gives
 * the good ones to add(). Drawing code then asks find(), which answers an unknown name with the
 * first sprite added, so a caller needs no null check. Picture and table are independent: either
 * can fail to load while the other is used.
 */
#include "ui/texture/SpritesTexture.h"

#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

#include "ui/texture/BgFileReader.h"

SpritesTexture::~SpritesTexture() {
    if (gfx::isValid(texture_) && gfx::isInitialized())
        gfx::destroy(texture_);
}

std::string SpritesTexture::baseName(float scale, bool hints) {
    // The limits belong to the smaller atlas: a scale of 2.0 gives "100", while 2.5 gives "150".
    const char* suffix = scale <= 1.0f ? "050" : scale <= 2.0f ? "100" : "150";
    return std::string(hints ? "textureatlashints" : "textureatlas") + suffix;
}

void SpritesTexture::load(BgFileReader& reader, const std::string& jsonPath,
                          const std::string& imagePath, bool colour) {
    image_.reset();
    if (gfx::isValid(texture_))
        gfx::destroy(texture_);
    texture_ = {};
    const auto format = colour ? BgfxUtils::colorTextureFormat(gfx::SAMPLER_U_CLAMP |
                                                               gfx::SAMPLER_V_CLAMP)
                               : gfx::TextureFormat::R8;
    image_ = BgfxUtils::loadImage(reader, imagePath, format);
    if (image_)
        texture_ = gfx::createTexture2D(
            static_cast<std::uint16_t>(image_->width), static_cast<std::uint16_t>(image_->height),
            false, 1, image_->format, gfx::SAMPLER_U_CLAMP | gfx::SAMPLER_V_CLAMP,
            gfx::makeRef(image_->data.data(), static_cast<std::uint32_t>(image_->data.size())));

    // This open is just a probe that gives a missing file its own message; the reader is closed
    // again before loadFile() is given the path.
    if (!reader.open(jsonPath)) {
        spdlog::error("cannot open '{}'", jsonPath);
        return;
    }
    reader.close();
    auto bytes = BgfxUtils::loadFile(reader, jsonPath);
    // A failed read becomes an empty text, which does not parse and so ends in the error below.
    const std::string text = bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
    if (!addFrames(text))
        spdlog::error("cannot parse '{}'", jsonPath);
}

bool SpritesTexture::addFrames(const std::string& jsonText) {
    // Atlas files are application resources, but a broken one must not end
    // the program: it is reported like a document without frames.
    const nlohmann::json doc = nlohmann::json::parse(jsonText, nullptr, false);
    if (!doc.is_object() || !doc.contains("frames"))
        return false;
    for (const auto& [name, value] : doc["frames"].items()) {
        if (!value.is_object() || !value.contains("frame") || !value["frame"].is_object())
            continue;
        const auto& frame = value["frame"];
        bool numbers = true;
        for (const char* key : {"w", "h", "x", "y"})
            numbers = numbers && frame.contains(key) && frame[key].is_number();
        if (!numbers)
            continue;
        // A place or size far beyond any atlas (some beyond what a float
        // holds), or a negative size, would draw the picture across the
        // whole screen or inside out.
        const double x = frame["x"].get<double>(), y = frame["y"].get<double>();
        const double w = frame["w"].get<double>(), h = frame["h"].get<double>();
        const auto fits = [](double v) { return std::abs(v) <= 1e7; };
        if (!fits(x) || !fits(y) || !fits(w) || !fits(h) || w < 0 || h < 0) {
            spdlog::warn("sprites: frame '{}' has no usable size, left out", name);
            continue;
        }
        // The JSON gives the top-left corner, the sprite keeps the centre: x 10, y 20, w 32, h 16
        // become centre (26, 28). The index of 0 is a placeholder that add() replaces.
        const Sprite sprite{static_cast<float>(x + w * 0.5), static_cast<float>(y + h * 0.5),
                            static_cast<float>(w), static_cast<float>(h), 0};
        add(name, sprite);
    }
    return true;
}

void SpritesTexture::add(const std::string& name, const Sprite& sprite) {
    // The first sprite of a name wins, so a reload neither moves a known sprite nor uses up an
    // index.
    if (sprites_.contains(name))
        return;
    Sprite stored = sprite;
    stored.index = spriteCount_++;
    if (stored.index == 0)
        defaultSprite_ = stored;
    sprites_.emplace(name, stored);
}

// The reference points into the table or at the default sprite. The table's nodes do not move when
// it grows, so sprites added later leave earlier references valid.
const Sprite& SpritesTexture::find(const std::string& name) const {
    auto it = sprites_.find(name);
    if (it != sprites_.end())
        return it->second;
    // Before the atlas is loaded every name is missing: nothing to report.
    if (spriteCount_ > 0) {
        // The lock covers the list of misses, which this const method changes; the sprite table
        // itself is read without it.
        std::lock_guard lock(missingMutex_);
        if (std::find(missing_.begin(), missing_.end(), name) == missing_.end()) {
            missing_.push_back(name);
            spdlog::warn("sprites: no sprite named '{}', drawing the default one", name);
        }
    }
    return defaultSprite_;
}

std::vector<std::string> SpritesTexture::missingNames() const {
    std::lock_guard lock(missingMutex_);
    return missing_;
}
