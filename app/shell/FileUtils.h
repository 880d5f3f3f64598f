#pragma once

#include <string>

/// Small file operations of the shell. Each logs its failure (prefix "app: ")
/// and answers whether it succeeded, so a caller that must report a failed
/// save to the user can.
class FileUtils {
public:
    /// Removes the file when it exists; a missing file is no error.
    static bool deleteFile(const std::string& path);
    /// Moves source to destination, replacing a file (not a folder) there
    /// whole or not at all: renamed within a file system (mode and time
    /// kept, no room needed), copied with them across file systems.
    static bool moveFile(const std::string& source, const std::string& destination);
    /// Creates the folder with its missing parents; an existing one is success.
    static bool createDirectory(const std::string& path);
};

/// Byte counts as short texts with decimal units.
class Formatter {
public:
    /// "1000B", "1.0kB", "1000.0kB", "1.0MB", "1.5GB".
    static std::string byteSize(long long bytes);
    /// The same ranges without decimals: 1500 gives "2kB".
    static std::string byteSizeRounded(long long bytes);
};
