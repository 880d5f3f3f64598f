/*
 * Creates a 2-D texture from bytes held in data_ or from a picture held in image_. The graphics
 * layer is given a reference to those bytes, not a copy, which is why the object keeps them.
 */
#include "ui/texture/Texture.h"

#include "ui/texture/BgFileReader.h"

Texture::Texture(Size size, gfx::TextureFormat::Enum format, std::uint64_t flags,
                 std::shared_ptr<std::vector<std::uint8_t>> data)
    : data_(std::move(data)), size_(size), format_(format) {
    // Null memory makes a texture without initial content, for example one to be filled or
    // rendered to later.
    const gfx::Memory* mem = nullptr;
    if (data_ && !data_->empty())
        mem = gfx::makeRef(data_->data(), static_cast<std::uint32_t>(data_->size()));
    handle_ = gfx::createTexture2D(static_cast<std::uint16_t>(size.width),
                                   static_cast<std::uint16_t>(size.height), false, 1, format,
                                   flags, mem);
}

Texture::Texture(BgFileReader& reader, const std::string& path, gfx::TextureFormat::Enum format,
                 bool deferUpload)
    : image_(BgfxUtils::loadImage(reader, path, format)), format_(format) {
    if (!image_)
        return;
    size_ = {image_->width, image_->height};
    // A deferred texture already has its size and decoded picture, but handle() stays invalid.
    if (!deferUpload)
        handle_ = gfx::createTexture2D(
            static_cast<std::uint16_t>(size_.width), static_cast<std::uint16_t>(size_.height),
            false, 1, image_->format, gfx::TEXTURE_NONE,
            gfx::makeRef(image_->data.data(), static_cast<std::uint32_t>(image_->data.size())));
}

Texture::~Texture() {
    if (gfx::isValid(handle_) && gfx::isInitialized())
        gfx::destroy(handle_);
}
