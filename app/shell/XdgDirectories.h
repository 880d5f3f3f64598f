#pragma once

#include <string>

/// The base folders of the XDG directory rules: each variable counts only
/// when it holds an absolute path, otherwise the rule's default below $HOME.
class XdgDirectories {
public:
    static std::string configHome();  ///< $XDG_CONFIG_HOME or ~/.config
    static std::string dataHome();    ///< $XDG_DATA_HOME or ~/.local/share
    static std::string cacheHome();   ///< $XDG_CACHE_HOME or ~/.cache
    /// $XDG_RUNTIME_DIR; empty when unset or not absolute (there is no default).
    static std::string runtimeDir();
    /// $TMPDIR when absolute, else /tmp.
    static std::string tempDir();
    static std::string home();
};
