#include "share/PhotoHandOver.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "share/HandOverLink.h"
#include "shell/ProcessStarter.h"
#include "share/SharedPhoto.h"

namespace fs = std::filesystem;

namespace {

/// Writes the bytes to a new file beside the target and renames it over the
/// target, so the application never reads half a photo and a failed write
/// leaves the last shared photo as it was.
bool writeWhole(const fs::path& target, const std::vector<std::uint8_t>& bytes, std::string& error) {
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    std::string temp = (target.parent_path() / ".ovshareimage.XXXXXX").string();
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = std::strerror(errno);
            ::close(fd);
            ::unlink(temp.c_str());
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        error = std::strerror(errno);
        ::unlink(temp.c_str());
        return false;
    }
    // mkstemp made it owner-only, whatever the source's mode: it stays so.
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        error = std::strerror(errno);
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace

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
    if (static_cast<std::int64_t>(info.width) * info.height > kMaxPhotoPixels) {
        console << "Error: " << photoPath << " is too large (" << info.width << "x" << info.height
                << " pixels)\n";
        return 1;
    }
    std::string error;
    if (!writeWhole(fs::path(containerDirectory) / kSharedFileName, bytes, error)) {
        console << error << "\n";
        return 1;
    }
    const std::string link = handOverLink(info);
    if (!process::startDetached({program, link})) {
        console << "Error: cannot start " << program << ": " << std::strerror(errno) << "\n";
        return 1;
    }
    return 0;
}
