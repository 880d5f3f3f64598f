/*
 * Keeps the three base directories in one static record and builds full paths by plain text
 * concatenation. Each directory is checked on its own as it is stored, so a refused one leaves the
 * other two usable.
 */
#include "core/AppPaths.h"

#include <spdlog/spdlog.h>

namespace {

struct Paths {
    std::string application;
    std::string document;
    std::string cache;
};

Paths& paths() {
    static Paths instance;
    return instance;
}

// No separator is inserted, so the suffix brings its own slash: "/data" and "/a.json" give
// "/data/a.json".
std::string joined(const std::string& base, const std::string& suffix) {
    return base.empty() ? std::string() : base + suffix;
}

std::string checked(const char* what, const std::string& directory) {
    // The empty test comes first because front() on an empty string is undefined.
    if (directory.empty() || directory.front() != '/') {
        spdlog::error("paths: refusing {} directory '{}': not an absolute path", what, directory);
        return {};
    }
    return directory;
}

}  // namespace

void AppPaths::set(const std::string& application, const std::string& document,
                   const std::string& cache) {
    // A second call replaces all three, and a refused value clears the one stored before.
    Paths& p = paths();
    p.application = checked("application", application);
    p.document = checked("document", document);
    p.cache = checked("cache", cache);
    spdlog::debug("paths:\napplication: " + p.application + "\ndocument: " + p.document +
                  "\ncache:       " + p.cache);
}

const std::string& AppPaths::applicationDirectory() {
    return paths().application;
}

const std::string& AppPaths::documentDirectory() {
    return paths().document;
}

const std::string& AppPaths::cacheDirectory() {
    return paths().cache;
}

std::string AppPaths::applicationPath(const std::string& suffix) {
    return joined(paths().application, suffix);
}

std::string AppPaths::documentPath(const std::string& suffix) {
    return joined(paths().document, suffix);
}

std::string AppPaths::cachePath(const std::string& suffix) {
    return joined(paths().cache, suffix);
}
