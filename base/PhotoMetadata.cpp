#include "base/PhotoMetadata.h"

#include <libheif/heif.h>

#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace {

// exiv2 reports the problems of a damaged file on stderr by default; here
// they are an ordinary "no metadata". Its XMP parser must be set up once
// before threads use it. libheif's plugins are set up once for the whole
// program and never torn down: photos are read until the program ends.
void initialiseLibraries() {
    static std::once_flag once;
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        Exiv2::XmpParser::initialize();
        Exiv2::enableBMFF(true);
        heif_init(nullptr);
    });
}

bool looksLikeHeif(std::span<const std::uint8_t> head) {
    if (head.size() < 12)
        return false;
    const heif_filetype_result type = heif_check_filetype(head.data(), 12);
    return type == heif_filetype_yes_supported || type == heif_filetype_yes_unsupported;
}

struct ContextFree {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleRelease {
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
using HeifContext = std::unique_ptr<heif_context, ContextFree>;

/// The primary image's size and EXIF block (from its TIFF header on) of a
/// HEIF context libheif has read; false when it has no primary image.
bool readHeif(const HeifContext& context, PhotoMetadata& metadata) {
    heif_image_handle* primary = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &primary).code != heif_error_Ok)
        return false;
    const std::unique_ptr<heif_image_handle, HandleRelease> handle(primary);
    metadata.opened = true;
    metadata.width = heif_image_handle_get_width(handle.get());
    metadata.height = heif_image_handle_get_height(handle.get());
    const int count = heif_image_handle_get_number_of_metadata_blocks(handle.get(), "Exif");
    if (count <= 0)
        return true;
    std::vector<heif_item_id> ids(static_cast<std::size_t>(count));
    const int listed =
        heif_image_handle_get_list_of_metadata_block_IDs(handle.get(), "Exif", ids.data(), count);
    for (int i = 0; i < listed; ++i) {
        const std::size_t size = heif_image_handle_get_metadata_size(handle.get(), ids[i]);
        // The item starts with the distance (4 bytes, big-endian) from its
        // end to the TIFF header; some writers put "Exif\0\0" in between.
        if (size <= 4)
            continue;
        std::vector<std::uint8_t> item(size);
        if (heif_image_handle_get_metadata(handle.get(), ids[i], item.data()).code != heif_error_Ok)
            continue;
        const std::uint32_t offset = (std::uint32_t{item[0]} << 24) |
                                     (std::uint32_t{item[1]} << 16) |
                                     (std::uint32_t{item[2]} << 8) | item[3];
        if (offset >= size - 4)
            continue;
        Exiv2::ExifData exif;
        Exiv2::ExifParser::decode(exif, item.data() + 4 + offset,
                                  static_cast<std::uint32_t>(size - 4 - offset));
        if (!exif.empty()) {
            metadata.exif = std::move(exif);
            return true;
        }
    }
    return true;
}

/// What exiv2 reads of an image it opened, where libheif found no EXIF.
void readWithExiv2(Exiv2::Image* image, PhotoMetadata& metadata) {
    if (!image)
        return;
    image->readMetadata();
    metadata.opened = true;
    if (metadata.exif.empty())
        metadata.exif = image->exifData();
    if (metadata.width <= 0 || metadata.height <= 0) {
        metadata.width = image->pixelWidth();
        metadata.height = image->pixelHeight();
    }
}

/// Runs a reading step; any failure (Exiv2::Error for unknown or damaged
/// files, std::bad_alloc and the like for absurd sizes in a garbled block)
/// leaves what was read before it.
template <typename Step>
void guarded(PhotoMetadata& metadata, Step&& step) {
    try {
        step();
    } catch (...) {
        if (!metadata.opened)
            metadata = {};
    }
}

}  // namespace

PhotoMetadata readPhotoMetadata(std::span<const std::uint8_t> bytes) {
    PhotoMetadata metadata;
    if (bytes.empty())
        return metadata;
    initialiseLibraries();
    if (looksLikeHeif(bytes)) {
        guarded(metadata, [&] {
            const HeifContext context(heif_context_alloc());
            if (context && heif_context_read_from_memory_without_copy(context.get(), bytes.data(),
                                                                      bytes.size(), nullptr)
                                   .code == heif_error_Ok)
                readHeif(context, metadata);
        });
    }
    if (metadata.exif.empty())
        guarded(metadata, [&] {
            auto image = Exiv2::ImageFactory::open(bytes.data(), static_cast<long>(bytes.size()));
            readWithExiv2(image.get(), metadata);
        });
    return metadata;
}

PhotoMetadata readPhotoMetadata(const std::string& path) {
    PhotoMetadata metadata;
    initialiseLibraries();
    std::uint8_t head[12] = {};
    {
        std::ifstream in(path, std::ios::binary);
        in.read(reinterpret_cast<char*>(head), sizeof head);
        if (in.gcount() != static_cast<std::streamsize>(sizeof head))
            return metadata;
    }
    if (looksLikeHeif(head)) {
        guarded(metadata, [&] {
            const HeifContext context(heif_context_alloc());
            if (context && heif_context_read_from_file(context.get(), path.c_str(), nullptr).code ==
                               heif_error_Ok)
                readHeif(context, metadata);
        });
    }
    if (metadata.exif.empty())
        guarded(metadata, [&] {
            auto image = Exiv2::ImageFactory::open(path);
            readWithExiv2(image.get(), metadata);
        });
    return metadata;
}
