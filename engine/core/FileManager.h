#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class DateTime;

/// The engine's only way to touch the file system. Every operation is static,
/// keeps no state and may run on any thread. None throws: failures show as
/// false, an empty result or 0.
///
/// Every path must be absolute. An empty or relative path is refused (the
/// failure result, nothing touched), because such a path means a base
/// directory was never set and would otherwise land in whatever the working
/// directory happens to be. Tools turn command-line paths absolute first.
class FileManager final {
public:
    /// Names (not paths) of the directory's entries in the order the file
    /// system returns them; with a non-empty suffix only names ending with
    /// it. An unreadable or missing directory gives an empty list.
    static std::vector<std::string> listFiles(const std::string& directory,
                                              const std::string& suffix);
    /// True when a file or directory exists at the path.
    static bool exists(const std::string& path);
    /// True when nothing existed; otherwise the result of removing it.
    static bool removeIfExists(const std::string& path);
    /// True when the file, or the directory with its contents, was removed.
    static bool remove(const std::string& path);
    /// True when the directory exists afterwards; creates missing parents.
    static bool createDirectory(const std::string& path);
    /// Writes the bytes as the whole file, replacing an old one durably
    /// (`writeFileDurably`): the path never holds a part of them, and a
    /// failure leaves the old file; true when the file is complete.
    static bool writeFile(const std::string& path, const std::uint8_t* data, std::size_t length);
    /// Size in bytes; 0 when it cannot be read.
    static std::int64_t fileSize(const std::string& path);
    /// Creation (birth) time in whole seconds; empty when the file system
    /// does not record it or it is not after 1970-01-01 00:00:00 UTC.
    static std::shared_ptr<DateTime> creationDate(const std::string& path);
    /// Linux has no backup-exclusion attribute: true when the path exists.
    static bool excludeFromBackup(const std::string& path);
};

/// Short decimal text of a byte count: "1000B", "1.0kB", "100kB", "1.0MB",
/// "100MB", "1.5GB". Each threshold lies one above a round number, so
/// 1000 bytes stay "1000B" and 1000000000 bytes are "1000MB".
std::string formatFileSize(std::int64_t bytes);
