// The user's settings file (settings.json) as the shell reads it at start:
// the display settings, the last viewpoint, the reminder dates, then a
// change written back and read again.
#include <cstdint>
#include <filesystem>

#include "FuzzSupport.h"
#include "shell/HintController.h"
#include "shell/Settings.h"
#include "shell/ShellViewPoint.h"
#include "shell/UserDefaults.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietLogs();
    const fuzz::TempFile file(data, size, "_settings.json");
    {
        UserDefaults defaults(file.path());
        const Settings settings(defaults, true);
        (void)settings.description();
        if (const auto last = shell::ViewPoint::loadLast(defaults))
            (void)last->description();
        const auto now = UserDefaults::Clock::now();
        if (const auto stamp = shell::ViewPoint::lastTimestamp(defaults))
            (void)UserDefaults::formatDate(*stamp);
        (void)DataMigration::shouldAsk(defaults, true, now);
        (void)HintController::isUpdateCheckDue(defaults, now, [] { return false; });
        (void)defaults.integer("photoid", 0, 999999999);
        if (const auto text = defaults.text("viewpoint.name"))
            defaults.setText("viewpoint.name", *text + "\xFF");
        settings.save(defaults);
        defaults.synchronize();
        const UserDefaults again(file.path());
        (void)again.text("viewpoint.name");
    }
    // An unreadable file is kept aside: leave nothing behind.
    std::error_code ignored;
    std::filesystem::remove(file.path() + ".corrupt", ignored);
    return 0;
}
