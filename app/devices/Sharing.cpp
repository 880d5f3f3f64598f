/*
 * Works out where exported pictures go, builds mail links and splits the argument of an export
 * action. The functions only handle text and hold no state; the one file read is user-dirs.dirs.
 */
#include "devices/Sharing.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "shell/XdgDirectories.h"

namespace fs = std::filesystem;

// A later valid line replaces an earlier one, and lines that are relative or not closed by a quote
// are passed over.
std::string picturesDirectory(const std::string& userDirs, const std::string& home) {
    std::istringstream lines(userDirs);
    std::string line, folder;
    while (std::getline(lines, line)) {
        const std::string key = "XDG_PICTURES_DIR=\"";
        const auto at = line.find(key);
        // Testing the position first also guarantees a line that is not empty before back() is
        // called.
        if (at != 0 || line.back() != '"')
            continue;
        std::string value = line.substr(key.size(), line.size() - key.size() - 1);
        // "$HOME/Photos" with home "/home/a" becomes "/home/a/Photos"; 5 is the length of "$HOME".
        if (value.rfind("$HOME", 0) == 0)
            value = home + value.substr(5);
        if (!value.empty() && value.front() == '/')
            folder = value;
    }
    // In user-dirs files a folder equal to the home folder means it is switched off, so the
    // default is used.
    if (folder.empty() || folder == home || folder == home + "/")
        folder = (fs::path(home) / "Pictures").string();
    return (fs::path(folder) / "Orvanta").string();
}

// A missing file yields empty text, which leads to the default folder.
std::string picturesDirectory() {
    std::ifstream in(fs::path(XdgDirectories::configHome()) / "user-dirs.dirs");
    std::stringstream text;
    text << in.rdbuf();
    return picturesDirectory(text.str(), XdgDirectories::home());
}

namespace {

// Works byte by byte, so a UTF-8 "ä" becomes "%C3%A4". The unsigned type keeps the table index
// from going negative.
std::string encoded(const std::string& text, bool address = false) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || (address && c == '@')) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

}  // namespace

std::string mailtoUrl(const std::string& to, const std::string& subject, const std::string& body) {
    std::string url = "mailto:" + encoded(to, true);
    // The first field present follows "?", a second one "&", so a body without a subject still
    // starts with "?".
    std::string separator = "?";
    if (!subject.empty()) {
        url += separator + "subject=" + encoded(subject);
        separator = "&";
    }
    if (!body.empty())
        url += separator + "body=" + encoded(body);
    return url;
}

std::optional<ExportArgument> parseExportArgument(const std::string& argument) {
    const auto first = argument.find(' ');
    if (first == std::string::npos)
        return std::nullopt;
    const auto second = argument.find(' ', first + 1);
    if (second == std::string::npos)
        return std::nullopt;
    // "export v1 /p/a b.jpg" gives "v1" and "/p/a b.jpg".
    return ExportArgument{argument.substr(first + 1, second - first - 1), argument.substr(second + 1)};
}
