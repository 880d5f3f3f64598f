#pragma once

#include <ostream>
#include <string>
#include <vector>

/// The share hand-over from a file manager to the application: the photo's
/// bytes are copied unchanged to "ovshareimage.data" in the shared folder
/// (replacing the last shared photo), its metadata becomes an orvanta://
/// link, and the application is started with that link as its argument (a
/// running window takes it over from the new process).
class PhotoHandOver {
public:
    static constexpr const char* kSharedFileName = "ovshareimage.data";

    /// The shared folder the application reads the photo from.
    std::string containerDirectory;
    /// The program started with the link, by argv (never a shell).
    std::string program = "orvanta";

    /// Runs the hand-over for one photo file; messages go to `console`.
    /// 0 when the application was started; 1 when the photo cannot be read
    /// or holds no image, when the copy fails (the application is then not
    /// started) or when the program cannot be started.
    int share(const std::string& photoPath, std::ostream& console) const;

    /// Starts the program with the arguments, not waiting for it; false
    /// (errno kept) when it cannot be started.
    static bool spawn(const std::vector<std::string>& argv);
};
