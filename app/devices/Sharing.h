#pragma once

#include <optional>
#include <string>

/// The user's pictures folder by the XDG user-dirs rules
/// ($XDG_CONFIG_HOME/user-dirs.dirs, XDG_PICTURES_DIR; ~/Pictures when it
/// is not set) with "Orvanta" appended. Not created here.
std::string picturesDirectory();
/// The same from a user-dirs.dirs text and a home folder (tests).
std::string picturesDirectory(const std::string& userDirs, const std::string& home);

/// A "mailto:" address with the subject and body percent-encoded as mail
/// links need (every byte but unreserved letters, digits and "-._~").
std::string mailtoUrl(const std::string& to, const std::string& subject, const std::string& body);

/// The parts of an export argument: "<word> <viewpoint text> <photo path>";
/// the path is the rest of the text, blanks included. None with fewer than
/// two blanks.
struct ExportArgument {
    std::string viewpoint;
    std::string photoPath;
};
std::optional<ExportArgument> parseExportArgument(const std::string& argument);
