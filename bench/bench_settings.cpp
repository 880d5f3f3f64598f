// libs: shell
// A settings click (Sun On/Off: Settings::save) and a link to a new place
// (ViewPoint::saveAsLast) on the frame thread, with the settings file on the
// disk of the temporary folder. "EveryValueWritten" is the reference: each
// value stored durably before the next, as every setter once wrote the file
// at once (9 and 5 writes). "FrameThread" is the frame thread's time now:
// the values go to the store and one write goes to the settings' own thread.
// "OneWriteWaited" waits for that one write too.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <type_traits>

#include "shell/Settings.h"
#include "shell/ShellViewPoint.h"
#include "shell/UserDefaults.h"

namespace fs = std::filesystem;

namespace {

/// A settings file as a used program has it: the display settings, the last
/// place, dates and counters, in a folder of its own.
class SettingsFolder {
public:
    SettingsFolder() {
        std::string pattern = (fs::temp_directory_path() / "bench-settings-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            folder_ = pattern;
        UserDefaults defaults(path());
        for (int i = 0; i < 30; ++i)
            defaults.setInteger("hint.shown." + std::to_string(i), i);
        defaults.setText("content.serverurl", "http://127.0.0.1:8089");
        defaults.setDate("updatereminder.nextrun", UserDefaults::Clock::now());
        Settings(defaults, true).save(defaults);
    }
    ~SettingsFolder() {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    std::string path() const { return (folder_ / "settings.json").string(); }

private:
    fs::path folder_;
};

/// The nine values of Settings::save, each written before the next.
void saveEveryValueWritten(const Settings& s, UserDefaults& defaults) {
    const auto set = [&](const char* key, auto value) {
        if constexpr (std::is_same_v<decltype(value), bool>)
            defaults.setBool(key, value);
        else
            defaults.setInteger(key, value);
        defaults.synchronize();
    };
    set("settings.theme", s.theme);
    set("settings.projection", s.projection);
    set("settings.distanceunit", s.distanceUnit);
    set("settings.textsize", s.fontSize);
    set("settings.coordinateformat", s.coordinateFormat);
    set("settings.showelevations", s.showElevations);
    set("settings.showsun", s.showSun);
    set("settings.showmoon", s.showMoon);
    set("settings.showcoordinategrid", s.showCoordinateGrid);
}

enum class Way { EveryValueWritten, FrameThread, OneWriteWaited };

void settingsClick(benchmark::State& state, Way way) {
    const SettingsFolder folder;
    UserDefaults defaults(folder.path());
    Settings settings(defaults, true);
    for (auto _ : state) {
        settings.showSun = !settings.showSun;  // the Sun On/Off button
        if (way == Way::EveryValueWritten) {
            saveEveryValueWritten(settings, defaults);
        } else {
            settings.save(defaults);
            if (way == Way::OneWriteWaited)
                defaults.synchronize();
        }
    }
    defaults.synchronize();
}

void linkToPlace(benchmark::State& state, Way way) {
    const SettingsFolder folder;
    UserDefaults defaults(folder.path());
    const shell::ViewPoint places[] = {{"Gokyo Ri", 2, 27.96155, 86.68295}, {"Säntis", 2, 47.2497, 9.3432}};
    int next = 0;
    for (auto _ : state) {
        const shell::ViewPoint& place = places[next++ % 2];
        if (way == Way::EveryValueWritten) {
            defaults.setNumber("viewpoint.latitude", place.latitude);
            defaults.synchronize();
            defaults.setNumber("viewpoint.longitude", place.longitude);
            defaults.synchronize();
            defaults.setText("viewpoint.name", place.name);
            defaults.synchronize();
            defaults.setDate("viewpoint.timestamp", UserDefaults::Clock::now());
            defaults.synchronize();
            defaults.setInteger("viewpoint.source", place.source);
            defaults.synchronize();
        } else {
            shell::ViewPoint::saveAsLast(place, defaults);
            if (way == Way::OneWriteWaited)
                defaults.synchronize();
        }
    }
    defaults.synchronize();
}

}  // namespace

BENCHMARK_CAPTURE(settingsClick, EveryValueWritten, Way::EveryValueWritten)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(settingsClick, FrameThread, Way::FrameThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(settingsClick, OneWriteWaited, Way::OneWriteWaited)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(linkToPlace, EveryValueWritten, Way::EveryValueWritten)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(linkToPlace, FrameThread, Way::FrameThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(linkToPlace, OneWriteWaited, Way::OneWriteWaited)->Unit(benchmark::kMillisecond)->UseRealTime();
