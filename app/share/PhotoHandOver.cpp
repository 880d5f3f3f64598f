/*
 * Runs one hand-over as a chain of steps; a step that fails prints its error and returns 1, so the
 * later ones do not run. The photo is read into memory once, and both the metadata and the copy
 * come from those bytes, so the link describes exactly what was copied. The copy is written before
 * the program starts, because the link names no file.
 */
#include "share/PhotoHandOver.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "base/DurableFile.h"
#include "share/HandOverLink.h"
#include "shell/ProcessStarter.h"
#include "share/SharedPhoto.h"

namespace fs = std::filesystem;

int PhotoHandOver::share(const std::string& photoPath, std::ostream& console) const {
    // The size first: a file beyond the limit is not read at all.
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(photoPath, ec);
    if (ec) {
        console << "Error: cannot read " << photoPath << "\n";
        return 1;
    }
    if (size > kMaxPhotoBytes) {
        console << "Error: " << photoPath << " is larger than " << (kMaxPhotoBytes >> 20) << " MB\n";
        return 1;
    }
    std::ifstream in(photoPath, std::ios::binary);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // The file may have become shorter since its size was taken; only the bytes really read are
    // kept. An empty file gets past the checks here and is refused below as no image.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    if (!in.is_open() || in.bad()) {
        console << "Error: cannot read " << photoPath << "\n";
        return 1;
    }
    const SharedPhotoInfo info = readSharedPhotoInfo(bytes);
    if (!info.readable) {
        console << "Error: " << photoPath << " is no image\n";
        return 1;
    }
    // Widened before multiplying: 50000 x 50000 is 2,500,000,000, more than a 32-bit int holds. An
    // unknown size of 0 passes.
    if (static_cast<std::int64_t>(info.width) * info.height > kMaxPhotoPixels) {
        console << "Error: " << photoPath << " is too large (" << info.width << "x" << info.height
                << " pixels)\n";
        return 1;
    }
    // Owner-only whatever the source's mode; the application never reads
    // half a photo, and a failed write leaves the last shared photo.
    std::string error;
    if (!writeFileDurably((fs::path(containerDirectory) / kSharedFileName).string(),
                          {reinterpret_cast<const char*>(bytes.data()), bytes.size()}, &error,
                          {.ownerOnly = true, .createFolders = true})) {
        console << "Error: " << error << "\n";
        return 1;
    }
    const std::string link = handOverLink(info);
    if (!process::startDetached({program, link})) {
        console << "Error: cannot start " << program << ": " << std::strerror(errno) << "\n";
        return 1;
    }
    return 0;
}
