/*
 * Pulls the EXIF bytes out of a HEIF photo. The first 12 bytes of the path are checked before
 * anything else, so other files leave before libheif is set up. Then the file is read into a
 * context, its primary image handle is taken and the "Exif" blocks are tried in order. The first
 * block whose header offset fits gives the result; a failure at file level ends in nullopt, while
 * an unusable block is only passed over.
 */
#include "core/HeifExif.h"

#include <libheif/heif.h>

#include <fstream>
#include <memory>
#include <mutex>

namespace {

// libheif's plugins are set up once for the whole program and never torn
// down: photos are read until the program ends.
void initialiseLibheif() {
    static std::once_flag once;
    std::call_once(once, [] { heif_init(nullptr); });
}

bool looksLikeHeif(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::uint8_t head[12] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    if (in.gcount() != static_cast<std::streamsize>(sizeof head)) {
        return false;
    }
    const heif_filetype_result type = heif_check_filetype(head, sizeof head);
    // An unsupported brand still counts as HEIF, since only metadata is read here and no image is
    // decoded.
    return type == heif_filetype_yes_supported || type == heif_filetype_yes_unsupported;
}

struct ContextFree {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleRelease {
    void operator()(heif_image_handle* handle) const { heif_image_handle_release(handle); }
};

}  // namespace

std::optional<std::vector<std::uint8_t>> readHeifExif(const std::string& path) {
    if (!looksLikeHeif(path)) {
        return std::nullopt;
    }
    initialiseLibheif();
    const std::unique_ptr<heif_context, ContextFree> context(heif_context_alloc());
    if (!context || heif_context_read_from_file(context.get(), path.c_str(), nullptr).code !=
                        heif_error_Ok) {
        return std::nullopt;
    }
    heif_image_handle* primary = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &primary).code != heif_error_Ok) {
        return std::nullopt;
    }
    // Declared after the context, so the handle is released before the context is freed.
    const std::unique_ptr<heif_image_handle, HandleRelease> handle(primary);
    const int count = heif_image_handle_get_number_of_metadata_blocks(handle.get(), "Exif");
    if (count <= 0) {
        return std::nullopt;
    }
    std::vector<heif_item_id> ids(static_cast<std::size_t>(count));
    const int listed =
        heif_image_handle_get_list_of_metadata_block_IDs(handle.get(), "Exif", ids.data(), count);
    for (int i = 0; i < listed; ++i) {
        const std::size_t size = heif_image_handle_get_metadata_size(handle.get(), ids[i]);
        // The item starts with the distance (4 bytes, big-endian) from its
        // end to the TIFF header; some writers put "Exif\0\0" in between.
        if (size <= 4) {
            continue;
        }
        std::vector<std::uint8_t> item(size);
        if (heif_image_handle_get_metadata(handle.get(), ids[i], item.data()).code !=
            heif_error_Ok) {
            continue;
        }
        const std::uint32_t offset = (std::uint32_t{item[0]} << 24) | (std::uint32_t{item[1]} << 16) |
                                     (std::uint32_t{item[2]} << 8) | item[3];
        // Compared with size - 4, which cannot wrap because size is above 4, and which leaves at
        // least one byte. With size 100 and offset 6, 10 bytes are erased and 90 returned.
        if (offset >= size - 4) {
            continue;
        }
        item.erase(item.begin(), item.begin() + 4 + offset);
        return item;
    }
    return std::nullopt;
}
