/*
 * Looks up each base folder afresh at every call and keeps no state: an absolute path in the
 * matching variable wins, otherwise the default applies, which for the config, data and cache
 * folders is built on home().
 */
#include "shell/XdgDirectories.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace {

std::string absoluteVariable(const char* name) {
    const char* value = std::getenv(name);
    // An empty value fails here too, since its first character is the terminator.
    if (value && value[0] == '/')
        return value;
    return {};
}

}  // namespace

std::string XdgDirectories::home() {
    std::string home = absoluteVariable("HOME");
    if (!home.empty())
        return home;
    // getpwuid returns null for a user id without a passwd entry, so both pointers are checked.
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir)
        return entry->pw_dir;
    return "/tmp";
}

std::string XdgDirectories::configHome() {
    std::string value = absoluteVariable("XDG_CONFIG_HOME");
    return value.empty() ? home() + "/.config" : value;
}

std::string XdgDirectories::dataHome() {
    std::string value = absoluteVariable("XDG_DATA_HOME");
    return value.empty() ? home() + "/.local/share" : value;
}

std::string XdgDirectories::cacheHome() {
    std::string value = absoluteVariable("XDG_CACHE_HOME");
    return value.empty() ? home() + "/.cache" : value;
}

std::string XdgDirectories::runtimeDir() { return absoluteVariable("XDG_RUNTIME_DIR"); }

std::string XdgDirectories::tempDir() {
    std::string value = absoluteVariable("TMPDIR");
    return value.empty() ? "/tmp" : value;
}
