/*
 * Picks the decoder for a picture by its first bytes and, separately, loads a picture file into
 * memory. readImageSize and decodeImage both branch on imageFormatOf and gather the failure text
 * in a local string, which reaches the caller only when there is no result. readImageFile does not
 * look at the format; its bytes can be handed to either of them.
 */
#include "base/ImageDecoding.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/ImageDecoders.h"

ImageFormat imageFormatOf(std::span<const std::uint8_t> bytes) noexcept {
    static constexpr std::uint8_t kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // The length is tested before the bytes are touched, so short or empty input falls through to
    // Unknown.
    if (bytes.size() >= 3 && bytes[0] == 0xff && bytes[1] == 0xd8 && bytes[2] == 0xff)
        return ImageFormat::Jpeg;
    if (bytes.size() >= sizeof kPng && std::memcmp(bytes.data(), kPng, sizeof kPng) == 0)
        return ImageFormat::Png;
    return ImageFormat::Unknown;
}

std::optional<ImageSize> readImageSize(std::span<const std::uint8_t> bytes, std::string* error) {
    std::string problem;
    std::optional<ImageSize> size;
    switch (imageFormatOf(bytes)) {
        case ImageFormat::Jpeg: size = readJpegSize(bytes, problem); break;
        case ImageFormat::Png: size = readPngSize(bytes, problem); break;
        case ImageFormat::Unknown: problem = "no JPEG or PNG picture"; break;
    }
    if (!size && error)
        *error = problem;
    return size;
}

DecodedImage decodeImage(std::span<const std::uint8_t> bytes, const ImageDecodeOptions& options,
                         std::string* error) {
    std::string problem;
    DecodedImage image;
    switch (imageFormatOf(bytes)) {
        case ImageFormat::Jpeg: image = decodeJpegImage(bytes, options, problem); break;
        case ImageFormat::Png: image = decodePngImage(bytes, options, problem); break;
        case ImageFormat::Unknown: problem = "no JPEG or PNG picture"; break;
    }
    // Missing pixels decide that decoding failed, not the text, so a decoder that gives neither
    // still yields a message.
    if (image.empty() && error)
        *error = problem.empty() ? "the picture holds no pixels" : problem;
    return image;
}

std::vector<std::uint8_t> readImageFile(const std::string& path, std::string* error,
                                        std::uintmax_t maxBytes, ImageFileProblem* problem) {
    // Fills whichever outputs the caller gave and returns the empty vector, so each failing check
    // can return its result directly.
    auto fail = [&](const std::string& text, ImageFileProblem::Kind kind, int code = 0) {
        if (error)
            *error = text;
        if (problem)
            *problem = {kind, code, kind == ImageFileProblem::Kind::TooLarge ? maxBytes : 0};
        return std::vector<std::uint8_t>{};
    };
    auto failSystem = [&](const std::string& what) {
        // Saved before the message is built, since the work of building it may change errno.
        const int code = errno;
        return fail(what + " " + path + ": " + std::strerror(code), ImageFileProblem::Kind::System,
                    code);
    };
    // Not blocking: a named pipe in a photo's place must not hang the reader.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return failSystem("cannot open");
    // Closes the descriptor on every return below; it is declared after the open check, so it
    // never holds a negative one.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat status {};
    // Asks the open descriptor, not the path, so the checks hold for the very file that is read
    // even if the path is replaced meanwhile.
    if (::fstat(fd, &status) != 0)
        return failSystem("cannot read");
    if (!S_ISREG(status.st_mode))
        return fail(path + " is no file", ImageFileProblem::Kind::NotAFile);
    if (status.st_size == 0)
        return fail(path + " is empty", ImageFileProblem::Kind::Empty);
    // A file of exactly maxBytes passes. The shift turns bytes into whole MB for the text: 128 <<
    // 20 shows as 128.
    if (static_cast<std::uintmax_t>(status.st_size) > maxBytes)
        return fail(path + " is larger than " + std::to_string(maxBytes >> 20) + " MB",
                    ImageFileProblem::Kind::TooLarge);
    // No more than the size seen, even when the file grows meanwhile.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(status.st_size));
    std::size_t done = 0;
    // One read may deliver less than asked, so `done` marks where the next one continues; a read
    // interrupted by a signal is simply repeated.
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return failSystem("cannot read");
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    // A file that shrank after its size was taken ends early: with 1000 bytes expected and 600
    // read, the 400 unread zeros are cut off here.
    bytes.resize(done);
    if (bytes.empty())
        return fail(path + " is empty", ImageFileProblem::Kind::Empty);
    return bytes;
}
