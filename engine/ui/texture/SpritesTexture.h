#pragma once

#include <absl/container/node_hash_map.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "gfx/gfx.h"
#include "ui/texture/BgfxUtils.h"

class BgFileReader;

/// Where a picture lies in a sprite atlas: centre and size in atlas pixels
/// (origin top-left) and the order it was added in.
struct Sprite {
    float centreX = 0;
    float centreY = 0;
    float width = 0;
    float height = 0;
    int index = 0;
};

/// A sprite atlas: one image of many named pictures and the JSON saying where
/// each lies ({"frames": {name: {"frame": {"x","y","w","h"}}}}). The main atlas
/// is a one-channel mask the renderers tint; the hint atlas is in colour.
class SpritesTexture {
public:
    SpritesTexture() = default;
    virtual ~SpritesTexture();
    SpritesTexture(const SpritesTexture&) = delete;
    SpritesTexture& operator=(const SpritesTexture&) = delete;

    /// Loads image and JSON; a reload replaces the picture and keeps the
    /// sprites already known. Errors are logged, never thrown.
    void load(BgFileReader& reader, const std::string& jsonPath, const std::string& imagePath,
              bool colour);
    /// Adds the sprites of a parsed atlas document; false when it is not an
    /// object with "frames".
    bool addFrames(const std::string& jsonText);
    /// The sprite of that name, or the default (the first added; zero size
    /// before any). A name the loaded atlas lacks is logged once and kept
    /// in `missingNames`.
    const Sprite& find(const std::string& name) const;
    /// Whether the atlas holds a sprite of that name (nothing is recorded).
    bool contains(const std::string& name) const { return sprites_.contains(name); }
    /// The names `find` was asked for that the atlas lacks, in the order
    /// first asked: whoever drew them got the default sprite instead.
    std::vector<std::string> missingNames() const;

    gfx::TextureHandle texture() const noexcept { return texture_; }
    /// The picture as loaded (kept: the texture was made from it); null
    /// before a load and when the picture could not be read.
    const ImageContainer* image() const noexcept { return image_.get(); }
    /// Every sprite with its name, in no particular order.
    std::vector<std::pair<std::string, Sprite>> sprites() const {
        return {sprites_.begin(), sprites_.end()};
    }
    int width() const noexcept { return image_ ? image_->width : 0; }
    int height() const noexcept { return image_ ? image_->height : 0; }
    int spriteCount() const noexcept { return spriteCount_; }

    /// The atlas base name for a screen scale: "textureatlas050" up to 1,
    /// "...100" up to 2, "...150" above (hints: "textureatlashints...").
    static std::string baseName(float scale, bool hints);

private:
    void add(const std::string& name, const Sprite& sprite);

    std::unique_ptr<ImageContainer> image_;
    gfx::TextureHandle texture_;
    absl::node_hash_map<std::string, Sprite> sprites_;
    int spriteCount_ = 0;
    Sprite defaultSprite_;
    // Widgets look sprites up on the drawing thread, tests read the misses
    // on theirs.
    mutable std::mutex missingMutex_;
    mutable std::vector<std::string> missing_;
};
