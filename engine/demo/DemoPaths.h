#pragma once

#include <optional>
#include <string>
#include <string_view>

/// Demo documents come from a content server; the names they hold must not
/// reach files outside the demo folders.

/// A name of one file inside a folder: not empty, no separator, not "." or
/// "..", no NUL.
bool isPlainFileName(std::string_view name);

/// `folder` + "/" + `name` when the name is plain and the path is not a
/// symbolic link; otherwise logs "demo: refused file name '...'" and gives
/// nothing.
std::optional<std::string> demoFilePath(const std::string& folder, const std::string& name);

/// Reads a whole demo document. Nothing when the file cannot be opened;
/// a symbolic link or a file above 4 MiB is refused with a message.
std::optional<std::string> readDemoDocument(const std::string& path);
