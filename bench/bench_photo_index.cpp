// libs: controllers
// The photo index over 2000 photos with sidecars, against exiftool reading
// the same photos' dates (the outside tool a shell script would use). The
// index should be at least ten times faster.
#include <benchmark/benchmark.h>
#include <stb/stb_image_write.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "controllers/PhotoBrowser.h"
#include "controllers/SnapshotMetadata.h"
#include "core/ViewPoint.h"

namespace fs = std::filesystem;

namespace {

constexpr int kPhotos = 2000;

/// The folder, made once per process: photos with an EXIF date and sidecars
/// spread over two years of months.
const fs::path& photoFolder() {
    static const fs::path folder = [] {
        fs::path dir = fs::temp_directory_path() / ("orvanta-bench-photos-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        std::vector<unsigned char> pixels(32 * 24 * 3, 90);
        const fs::path first = dir / "OV_00000.jpg";
        stbi_write_jpg(first.c_str(), 32, 24, 3, pixels.data(), 80);
        std::system(("exiftool -q -q -overwrite_original '-EXIF:DateTimeOriginal=2023:08:02 10:00:00' '" +
                     first.string() + "' >/dev/null 2>&1").c_str());
        for (int i = 0; i < kPhotos; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "OV_%05d.jpg", i);
            const fs::path photo = dir / name;
            if (i > 0)
                fs::copy_file(first, photo, fs::copy_options::overwrite_existing);
            auto vp = std::make_shared<ViewPoint>(LatLng(47.0 + i * 1e-4, 9.5), "Place " + std::to_string(i % 40), 1);
            const auto date = std::make_shared<DateTime>(DateTime::TimePoint(
                std::chrono::seconds(1640995200LL + static_cast<long long>(i) * 36000)));
            writeSidecarFile(SnapshotMetadata(vp, {}, {}, date), photo.string() + ".json");
        }
        std::atexit([] {
            std::error_code error;
            fs::remove_all(fs::temp_directory_path() / ("orvanta-bench-photos-" + std::to_string(::getpid())), error);
        });
        return dir;
    }();
    return folder;
}

void BM_PhotoIndex2000(benchmark::State& state) {
    const std::string folder = photoFolder().string();
    PhotoBrowser browser;
    for (auto _ : state) {
        browser.loadFiles(folder);
        benchmark::DoNotOptimize(browser.sectionCount());
    }
    state.counters["photos"] = kPhotos;
    state.counters["sections"] = browser.sectionCount();
}
BENCHMARK(BM_PhotoIndex2000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ExiftoolDates2000(benchmark::State& state) {
    const std::string folder = photoFolder().string();
    if (std::system("exiftool -ver >/dev/null 2>&1") != 0) {
        state.SkipWithError("exiftool not installed");
        return;
    }
    const std::string command =
        "exiftool -q -q -fast2 -j -EXIF:DateTimeOriginal -ext jpg '" + folder + "' >/dev/null";
    for (auto _ : state)
        benchmark::DoNotOptimize(std::system(command.c_str()));
    state.counters["photos"] = kPhotos;
}
// Wall time: the work happens in the child process.
BENCHMARK(BM_ExiftoolDates2000)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace
