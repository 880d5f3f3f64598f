#pragma once

#include <optional>
#include <string>
#include <string_view>

/// Keeps every file the photo screen names inside the photos folder. Paths
/// come back from the shell and from sidecars, so they are checked before
/// the engine reads, writes or asks the shell to delete anything.

/// The path made absolute and resolved (links, "." and "..") when it lies
/// inside `folder` (itself resolved); empty, logged at warning level, when
/// it lies outside, names the folder itself, or `folder` is empty.
std::optional<std::string> confinedPhotoPath(const std::string& folder, const std::string& path);

/// A file name inside `folder` for a name that came from outside (a
/// viewpoint's name): separators, control characters and ".." removed
/// first; empty when nothing usable is left.
std::optional<std::string> photoPathForName(const std::string& folder, std::string_view name);
