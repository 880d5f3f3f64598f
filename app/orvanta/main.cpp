// orvanta: the desktop application.
//
//   orvanta [orvanta://?lat=..&lng=..] [options]
//
// A second start hands its link to the running window and exits. Exit codes:
// 0 done (or handed over), 1 error, 2 bad arguments, 77 no display or no
// OpenGL ES 3.

#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>

#include "DesktopApp.h"
#include "UiProbe.h"
#include "base/BuildTree.h"
#include "shell/FileNames.h"
#include "shell/LargeBlockHeap.h"
#include "shell/RegisterLocalizations.h"
#include "shell/SingleInstance.h"
#include "shell/UserDefaults.h"

namespace fs = std::filesystem;

namespace {

// Printed to stdout for --help and to stderr after a bad argument. A new option needs a line here
// and a branch in the loop of main. The default size told here is not set in main: it is what
// DesktopApp::Options starts with.
constexpr std::string_view kUsage =
    "usage: orvanta [orvanta://?lat=LAT&lng=LNG[&name=..]] [options]\n"
    "  --width W --height H   window size in points (default 1280x720)\n"
    "  --app-dir DIR          application support folder (default $XDG_DATA_HOME/orvanta/support)\n"
    "  --doc-dir DIR          documents folder (default $XDG_DATA_HOME/orvanta/documents)\n"
    "  --cache-dir DIR        caches folder (default $XDG_CACHE_HOME/orvanta)\n"
    "  --resources DIR        resource folder (default: beside the program)\n"
    "  --ready-file FILE      write the visible peak labels as JSON whenever a\n"
    "                         viewpoint's data and labels are complete\n"
    "  --ui-probe FILE        write where the interface drew its named controls\n"
    "                         (JSON, window points) for tests\n"
    "  --settings FILE        the settings store (default $XDG_CONFIG_HOME/orvanta/settings.json)\n"
    "  --socket PATH          the single-instance socket\n"
    "  --print-resources      print the resource folder the program uses\n"
    "A running window takes the link of a second start; mouse: drag to look\n"
    "around, wheel or Ctrl+drag to zoom, right drag to turn; F10 the menu.\n";

/// The folder of the running program.
fs::path programFolder() {
    // The error code overload does not throw: where the link cannot be read, the current folder
    // stands in for the program's.
    std::error_code error;
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::current_path() : self.parent_path();
}

/// Resources of an installed program (<prefix>/share/orvanta beside
/// <prefix>/bin), else of the build tree.
std::string findResources() {
    // A program at /opt/x/bin/orvanta looks in /opt/x/share/orvanta. The textures folder inside
    // decides, so a share folder without it falls through to the build tree.
    const fs::path installed = programFolder().parent_path() / "share" / "orvanta";
    std::error_code error;
    if (fs::exists(installed / "textures", error))
        return installed.string();
    return buildtree::binaryDir() + "/resources";
}

// The first file that exists wins, so the font among the resources goes before the system's. Empty
// when neither is there.
std::string findFont(const std::string& resources) {
    for (const std::string& candidate :
         {resources + "/fonts/NotoSans-Regular.ttf",
          std::string("/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf")}) {
        std::error_code error;
        if (fs::exists(candidate, error))
            return candidate;
    }
    return {};
}

}  // namespace

int main(int argc, char** argv) {
    prepareLargeBlockHeap();
    // The log goes to stderr, so stdout carries only the answers, such as the folder that
    // --print-resources prints for a script.
    spdlog::set_default_logger(spdlog::stderr_color_mt("orvanta"));
    // A level name spdlog does not know gives "off".
    if (const char* level = std::getenv("ORVANTA_LOG_LEVEL"))
        spdlog::set_level(spdlog::level::from_str(level));

    DesktopApp::Options options;
    std::string link, settingsPath, socketPath;
    // Set before the arguments are read, so an option simply overwrites its default.
    options.paths.applicationSupport = FileNames::applicationSupportDirectory();
    options.paths.documents = FileNames::documentsDirectory();
    options.paths.caches = FileNames::cachesDirectory();
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Takes the next argument whatever it looks like and moves `i` past it, so the loop does
        // not read the value as an option: "--width --height" gives the width the text "--height".
        // With nothing left it ends the program with 2.
        auto value = [&](std::string& target) {
            if (i + 1 >= argc) {
                std::cerr << "orvanta: " << arg << " needs a value\n" << kUsage;
                std::exit(2);
            }
            target = argv[++i];
        };
        std::string number;
        // Answers at once: later arguments are not looked at, and neither the socket nor the
        // settings have been touched yet.
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        } else if (arg == "--print-resources") {
            std::cout << findResources() << "\n";
            return 0;
        } else if (arg == "--width" || arg == "--height") {
            // atoi gives 0 for text that is no number, so "--width abc" ends at the size check
            // after the loop.
            value(number);
            (arg == "--width" ? options.width : options.height) = std::atoi(number.c_str());
        } else if (arg == "--app-dir") {
            value(options.paths.applicationSupport);
        } else if (arg == "--doc-dir") {
            value(options.paths.documents);
        } else if (arg == "--cache-dir") {
            value(options.paths.caches);
        } else if (arg == "--resources") {
            value(options.paths.resources);
        } else if (arg == "--ready-file") {
            value(options.readyFile);
        } else if (arg == "--ui-probe") {
            std::string probeFile;
            value(probeFile);
            // Switched on while parsing, as the probe is static and not part of the options.
            UiProbe::enable(probeFile);
        } else if (arg == "--settings") {
            value(settingsPath);
        } else if (arg == "--socket") {
            value(socketPath);
        } else if (arg.rfind("--", 0) == 0) {
            // Must stay behind the known options, as its test matches each argument that starts
            // with two dashes.
            std::cerr << "orvanta: unknown option " << arg << "\n" << kUsage;
            return 2;
        } else if (link.empty()) {
            link = std::string(arg);
        } else {
            std::cerr << "orvanta: one link at most\n" << kUsage;
            return 2;
        }
    }
    // Checked only after the loop, so the order of the two options does not matter.
    if (options.width < 64 || options.height < 64) {
        std::cerr << "orvanta: the window must be at least 64x64\n";
        return 2;
    }
    // Relative folders are fixed against the folder the program was started in: "--doc-dir docs"
    // from /home/x becomes /home/x/docs.
    for (std::string* dir : {&options.paths.applicationSupport, &options.paths.documents,
                             &options.paths.caches})
        *dir = fs::absolute(*dir).string();

    // Comes before the settings and the window, so a second start that hands its link over opens
    // neither. Declared before `app`, it also outlives it.
    SingleInstance instance(socketPath);
    switch (instance.start(link, [] { DesktopApp::wake(); })) {
    case SingleInstance::Role::HandedOver:
        std::cout << "orvanta: handed over to the running window\n";
        return 0;
    case SingleInstance::Role::Failed:
        // Not fatal: without the socket the program goes on as a window of its own.
        spdlog::warn("app: no single-instance socket ({}); running on its own", instance.error());
        break;
    case SingleInstance::Role::Primary:
        break;
    }

    // Must be settled before the locales and the font, which are both looked up from this folder.
    if (options.paths.resources.empty())
        options.paths.resources = findResources();
    options.paths.locales =
        LocalizedStrings::folder(options.paths.resources, buildtree::sourceDir() + "/data/locales");
    options.fontFile = findFont(options.paths.resources);
    // Declared before `app`, so the store is still there while the window is torn down.
    UserDefaults defaults(settingsPath.empty() ? UserDefaults::defaultPath() : settingsPath);
    DesktopApp app(options);
    if (!app.start(defaults)) {
        std::cerr << "orvanta: " << app.error() << "\n";
        return 77;
    }
    // This start's own link, opened once the window has started and before the loop runs; it stays
    // with this process when nothing was handed over.
    if (!link.empty())
        app.openLink(link);
    app.run(&instance);
    return 0;
}
