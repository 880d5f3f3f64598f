// The JSON settings file and the developer settings file, read from disk.
#include <cstdint>
#include <exception>

#include "FuzzSupport.h"
#include "core/DebugSettings.h"
#include "core/JsonSettingsFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietLogs();
    const fuzz::TempFile file(data, size, "_settings.json");
    JsonSettingsFile settings;
    if (settings.load(file.path())) {
        // A value of another type (or a document that is no object) throws
        // the JSON library's type error, which callers handle.
        try {
            (void)settings.getBool("a", false);
            (void)settings.getFloat("b", 1.0f);
            (void)settings.getString("c", "d");
            settings.setString("c", "e");
        } catch (const std::exception&) {
        }
        (void)settings.save(file.path());
        JsonSettingsFile again;
        (void)again.load(file.path());
    }
    DebugSettings::load(file.path());
    return 0;
}
