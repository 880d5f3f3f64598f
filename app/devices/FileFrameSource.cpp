/*
 * Turns a settings string into a frame source and implements the file-based ones: a still image, a
 * looped folder of images and a looped raw NV12 stream. makeFrameSource() only picks and builds
 * the source; files are first read in open(), which must succeed before next() delivers frames.
 * Images go through loadImageAsNv12(), which decodes to RGBA and converts to NV12, while raw
 * frames are copied from the file without colour conversion. Failures come back as a null or false
 * result with the reason in the error string.
 */
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <fstream>
#include <regex>

#include "base/ImageDecoding.h"
#include "devices/FrameSource.h"
#include "devices/V4l2FrameSource.h"

namespace fs = std::filesystem;

std::shared_ptr<const Nv12Image> loadImageAsNv12(const std::string& path, std::string& error) {
    std::string problem;
    const std::vector<std::uint8_t> bytes = readImageFile(path, &problem);
    // Decoding is skipped when nothing was read, so the message of the failed read stays in
    // `problem`.
    const DecodedImage pixels = bytes.empty() ? DecodedImage{} : decodeImage(bytes, {}, &problem);
    if (pixels.empty()) {
        error = "cannot read the image " + path + ": " + problem;
        return nullptr;
    }
    auto image =
        std::make_shared<Nv12Image>(nv12FromRgba(pixels.rgba.data(), pixels.width, pixels.height));
    // The conversion cuts both sides to even numbers, so an image one pixel wide or high has
    // nothing left.
    if (image->empty()) {
        error = "the image " + path + " is too small";
        return nullptr;
    }
    return image;
}

namespace {

/// One still image, the same frame every time.
class StillImageSource final : public FrameSource {
public:
    explicit StillImageSource(std::string path) : path_(std::move(path)) {}
    bool open(std::string& error) override {
        // Decoded once here; next() then hands out the same shared, read-only image without
        // copying it.
        frame_ = loadImageAsNv12(path_, error);
        return frame_ != nullptr;
    }
    std::shared_ptr<const Nv12Image> next(std::string& error) override {
        if (!frame_)
            error = "the image is not open";
        return frame_;
    }

private:
    std::string path_;
    std::shared_ptr<const Nv12Image> frame_;
};

bool isImageName(const fs::path& path) {
    std::string extension = path.extension().string();
    // The cast to unsigned char is needed because tolower is undefined for negative char values,
    // which UTF-8 names can contain.
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".jpg" || extension == ".jpeg" || extension == ".png";
}

/// The images of a folder in name order, one a frame, looped; each image is
/// decoded when its turn comes.
class FolderSource final : public FrameSource {
public:
    explicit FolderSource(std::string folder) : folder_(std::move(folder)) {}
    bool open(std::string& error) override {
        std::error_code code;
        // With the error code, a folder that cannot be opened gives an empty range rather than an
        // exception, and ends up in the "no images" error below.
        for (const auto& entry : fs::directory_iterator(folder_, code))
            if (entry.is_regular_file(code) && isImageName(entry.path()))
                files_.push_back(entry.path().string());
        // The iterator has no defined order. Sorting compares characters, not numbers: "10.png"
        // comes before "2.png", so numbered files need leading zeros.
        std::sort(files_.begin(), files_.end());
        if (files_.empty()) {
            error = "no images in the folder " + folder_;
            return false;
        }
        return true;
    }
    std::shared_ptr<const Nv12Image> next(std::string& error) override {
        if (files_.empty()) {
            error = "the folder is not open";
            return nullptr;
        }
        // The index moves on before the file is loaded, so an unreadable image costs one failed
        // call and the following call takes the next file. With three files the indices 0, 1, 2, 3
        // give files 0, 1, 2, 0.
        const std::string& file = files_[index_++ % files_.size()];
        return loadImageAsNv12(file, error);
    }
    std::chrono::milliseconds frameInterval() const override {
        return std::chrono::milliseconds(500);
    }

private:
    std::string folder_;
    std::vector<std::string> files_;
    std::size_t index_ = 0;
};

/// Packed NV12 frames of a known size one after the other in a file; the
/// stream starts again at its end, and a cut last frame is left out.
class RawNv12Source final : public FrameSource {
public:
    RawNv12Source(std::string path, int width, int height)
        : path_(std::move(path)), width_(width), height_(height) {}
    bool open(std::string& error) override {
        // Chroma is stored once per 2x2 pixels, so an odd side would leave the packed frame
        // without a clear layout.
        if (width_ < 2 || height_ < 2 || width_ % 2 || height_ % 2) {
            error = "an NV12 stream needs an even width and height";
            return false;
        }
        file_.open(path_, std::ios::binary);
        std::error_code code;
        const auto size = fs::file_size(path_, code);
        // At least one whole frame must be there, or next() would rewind without ever filling its
        // buffer.
        if (!file_ || code || size < Nv12Image::frameBytes(width_, height_)) {
            error = "the NV12 stream " + path_ + " holds no whole frame";
            return false;
        }
        return true;
    }
    std::shared_ptr<const Nv12Image> next(std::string& error) override {
        const std::size_t bytes = Nv12Image::frameBytes(width_, height_);
        std::vector<std::uint8_t> buffer(bytes);
        for (int attempt = 0; attempt < 2; ++attempt) {
            // A short read at the end fails and its bytes are overwritten by the second attempt,
            // which starts from the beginning of the file. A second failure in the same call is a
            // real read error.
            if (file_.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(bytes)))
                break;
            // The fail bit of the short read must be cleared first, or seekg would do nothing.
            file_.clear();
            file_.seekg(0);
            if (attempt == 1) {
                error = "cannot read the NV12 stream " + path_;
                return nullptr;
            }
        }
        // The interleaved chroma follows directly after width times height luma bytes and has the
        // same row length.
        const std::size_t lumaBytes = static_cast<std::size_t>(width_) * height_;
        return std::make_shared<Nv12Image>(nv12FromPacked(buffer.data(), width_, height_, width_,
                                                          buffer.data() + lumaBytes, width_));
    }

private:
    std::string path_;
    int width_, height_;
    std::ifstream file_;
};

}  // namespace

std::unique_ptr<FrameSource> makeFrameSource(const std::string& setting) {
    const auto after = [&](const std::string& prefix) -> std::optional<std::string> {
        // A prefix with nothing behind it does not count as a match; "image:" then falls through
        // to the colon test below and gives null.
        if (setting.rfind(prefix, 0) == 0 && setting.size() > prefix.size())
            return setting.substr(prefix.size());
        return std::nullopt;
    };
    if (auto device = after("v4l2:"))
        return std::make_unique<V4l2FrameSource>(*device);
    if (auto image = after("image:"))
        return std::make_unique<StillImageSource>(*image);
    if (auto folder = after("folder:"))
        return std::make_unique<FolderSource>(*folder);
    if (auto raw = after("nv12:")) {
        // For "nv12:640x480:/tmp/a:b" the groups are 640, 480 and "/tmp/a:b", so the path may hold
        // colons. Five digits at most keep std::stoi within the range of int; odd or tiny sizes
        // are refused later by open().
        static const std::regex pattern(R"(^(\d{1,5})x(\d{1,5}):(.+)$)");
        std::smatch match;
        // The matcher recurses per character: no path is longer than this.
        if (raw->size() > 4096 || !std::regex_match(*raw, match, pattern))
            return nullptr;
        return std::make_unique<RawNv12Source>(match[3].str(), std::stoi(match[1].str()),
                                               std::stoi(match[2].str()));
    }
    // A bare path with a colon is refused, as it may be a mistyped prefix; such a file can still
    // be named with "image:" or "folder:".
    if (setting.empty() || setting.find(':') != std::string::npos)
        return nullptr;
    std::error_code code;
    // A path that does not exist is no directory either, so it becomes a still image whose open()
    // reports the error.
    if (fs::is_directory(setting, code))
        return std::make_unique<FolderSource>(setting);
    return std::make_unique<StillImageSource>(setting);
}
