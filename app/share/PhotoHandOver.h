#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

/// The share hand-over from a file manager to the application: the photo's
/// bytes are copied unchanged to "ovshareimage.data" in the shared folder
/// (replacing the last shared photo, readable by the owner only), its
/// metadata becomes an orvanta:// link, and the application is started with
/// that link as its argument (a running window takes it over from the new
/// process).
class PhotoHandOver {
public:
    static constexpr const char* kSharedFileName = "ovshareimage.data";
    /// The application's limits for a photo (its decoder refuses more): a
    /// larger file or picture is refused here before anything is copied.
    static constexpr std::uintmax_t kMaxPhotoBytes = std::uintmax_t{128} << 20;
    static constexpr std::int64_t kMaxPhotoPixels = std::int64_t{200} * 1000 * 1000;

    /// The shared folder the application reads the photo from.
    std::string containerDirectory;
    /// The program started with the link, by argv (never a shell).
    std::string program = "orvanta";

    /// Runs the hand-over for one photo file; messages go to `console`.
    /// 0 when the application was started; 1 when the photo cannot be read,
    /// holds no image or is beyond the limits, when the copy fails (the
    /// application is then not started) or when the program cannot be started.
    int share(const std::string& photoPath, std::ostream& console) const;
};
