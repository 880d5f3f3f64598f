// orvanta-share PHOTO: hands a photo from a file manager ("Open with
// Orvanta") to the application with its capture date, position and
// direction.
#include <exiv2/exiv2.hpp>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "shell/FileNames.h"
#include "share/PhotoHandOver.h"

namespace {

/// The application beside this program when it is there (an installed or a
/// built tree), else the one on the PATH; ORVANTA_PROGRAM names another.
std::string applicationProgram() {
    if (const char* chosen = std::getenv("ORVANTA_PROGRAM"); chosen && *chosen)
        return chosen;
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        self[n] = '\0';
        for (const char* relative : {"orvanta", "../orvanta/orvanta"}) {
            const auto candidate = std::filesystem::path(self).parent_path() / relative;
            if (::access(candidate.c_str(), X_OK) == 0)
                return std::filesystem::weakly_canonical(candidate).string();
        }
    }
    return "orvanta";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || argv[1][0] == '\0') {
        std::cerr << "usage: orvanta-share PHOTO\n";
        return 2;
    }
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    PhotoHandOver handOver;
    handOver.containerDirectory = FileNames::sharedContainerDirectory();
    handOver.program = applicationProgram();
    return handOver.share(argv[1], std::cout);
}
