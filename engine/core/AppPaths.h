#pragma once

#include <string>

/// The three base directories the shell hands to the engine at start-up;
/// every file the engine reads or writes lies under one of them. Set once
/// before any reader runs and read-only afterwards, so reads need no lock.
class AppPaths final {
public:
    /// Stores the three directories. A directory that is empty or relative is
    /// refused (logged, left empty): files built on it would land in the
    /// working directory or the root.
    static void set(const std::string& application, const std::string& document,
                    const std::string& cache);

    /// Private data: tile containers and the legacy tile folders.
    static const std::string& applicationDirectory();
    /// User-visible documents: user data, history, developer settings.
    static const std::string& documentDirectory();
    /// Rebuildable databases such as the peak search database.
    static const std::string& cacheDirectory();

    /// The directory followed by `suffix` ("/userdata/debugconfig.json"), or
    /// an empty text while that directory is unset. Concatenating an unset
    /// base would give a path at the file-system root; the empty text instead
    /// is refused by every file operation.
    static std::string applicationPath(const std::string& suffix);
    static std::string documentPath(const std::string& suffix);
    static std::string cachePath(const std::string& suffix);
};
