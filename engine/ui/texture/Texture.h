#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gfx/gfx.h"
#include "ui/texture/BgfxUtils.h"

class BgFileReader;

/// An image texture, made from bytes in memory or loaded from a file. The
/// bytes it was made from stay alive as long as the texture.
class Texture {
public:
    struct Size {
        std::int32_t width = 0;
        std::int32_t height = 0;
    };

    /// A texture of that size from the shared bytes (none: no initial data).
    Texture(Size size, gfx::TextureFormat::Enum format, std::uint64_t flags,
            std::shared_ptr<std::vector<std::uint8_t>> data);
    /// A texture from an image file, converted to the format; size 0 x 0 and no
    /// texture when the file cannot be loaded. deferUpload only decodes.
    Texture(BgFileReader& reader, const std::string& path, gfx::TextureFormat::Enum format,
            bool deferUpload = false);
    virtual ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    gfx::TextureHandle handle() const noexcept { return handle_; }
    Size size() const noexcept { return size_; }
    gfx::TextureFormat::Enum format() const noexcept { return format_; }
    const ImageContainer* image() const noexcept { return image_.get(); }

private:
    std::shared_ptr<std::vector<std::uint8_t>> data_;
    Size size_;
    std::unique_ptr<ImageContainer> image_;
    gfx::TextureHandle handle_;
    gfx::TextureFormat::Enum format_ = gfx::TextureFormat::Unknown;
};
