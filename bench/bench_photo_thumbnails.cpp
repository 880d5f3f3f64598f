// libs: devices
// The photo browser's thumbnails of 12-megapixel photos (4000 x 3000 JPEGs):
// the thumbnail maker (decode scaled in the DCT, resample to 512 x 384,
// encode at quality 85) against the same work with a full-size decode, and
// its decode alone against libjpeg-turbo's own djpeg with "-scale 2/8" on
// the same file in the same run (djpeg timed with its process start, which
// is measured apart: djpeg on an empty input). Wall-clock times: djpeg's
// work happens in another process.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "devices/PhotoDecoding.h"
#include "devices/SnapshotFiles.h"

// Times JPEG thumbnail work on one synthetic picture, in this process and through a djpeg child
// process. The picture is encoded once in memory; the in-process benchmarks read those bytes, and
// the djpeg decode reads the same bytes from a file in the temporary directory. Both are built on
// first use by function-local statics, and each benchmark that needs them asks before its timed
// loop, so their cost stays out of the results. The rows are comparable because they all report
// real time: a child's CPU time would not count towards this process.
extern char** environ;

namespace {

constexpr int kWidth = 4000, kHeight = 3000;

/// A photo-like picture: smooth sky, textured slopes, some fine detail.
const std::vector<std::uint8_t>& photoBytes() {
    static const std::vector<std::uint8_t> bytes = [] {
        RgbaImage image;
        image.width = kWidth;
        image.height = kHeight;
        image.pixels.resize(static_cast<std::size_t>(kWidth) * kHeight * 4);
        // The fixed seed gives the same noise, and so the same picture to decode, on every run.
        std::uint32_t noise = 12345;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                // Unsigned arithmetic wraps modulo 2^32, which the generator relies on.
                noise = noise * 1664525u + 1013904223u;
                // The ridge line stays between rows 980 and 1820 (1400 ± 420), so each column has
                // both sky and slope.
                const double ridge = 1400 + 300 * std::sin(x / 350.0) + 120 * std::sin(x / 41.0);
                std::uint8_t* p = &image.pixels[(static_cast<std::size_t>(y) * kWidth + x) * 4];
                // The top five bits, 0 to 31: the low bits of such a generator repeat after short
                // periods.
                const int grain = static_cast<int>(noise >> 27);
                if (y < ridge) {
                    p[0] = static_cast<std::uint8_t>(110 + y / 40);
                    p[1] = static_cast<std::uint8_t>(160 + y / 60);
                    p[2] = 235;
                } else {
                    // Cannot overflow a byte: at most 90 + 93 + 8 = 191. The last term draws
                    // vertical stripes 7 pixels wide that repeat every 63 columns.
                    p[0] = static_cast<std::uint8_t>(90 + grain * 3 + (x / 7 % 9));
                    p[1] = static_cast<std::uint8_t>(85 + grain * 2);
                    p[2] = static_cast<std::uint8_t>(70 + grain);
                }
                p[3] = 255;
            }
        return ImageUtils::encodeJpeg(image, 92);
    }();
    return bytes;
}

const std::string& photoFile() {
    static const std::string path = [] {
        const auto file = std::filesystem::temp_directory_path() / "bench_photo_thumbnails_12mp.jpg";
        // The temporary stream closes at the end of this statement, so the data is flushed before
        // djpeg opens the file.
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(photoBytes().data()),
                   static_cast<std::streamsize>(photoBytes().size()));
        return file.string();
    }();
    return path;
}

// Runs a program found through PATH with its output discarded, and waits for it. Returns its exit
// status, or -1 if it could not be started or was ended by a signal.
int runQuietly(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    // The argument array must end in a null pointer; the others borrow from argv, which outlives
    // the call.
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int started = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0)
        return -1;
    int status = 0;
    // Blocking here makes the timed loops cover the child's whole run, and reaps it.
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_Thumbnail_DctScaled(benchmark::State& state) {
    const auto& bytes = photoBytes();
    for (auto _ : state) {
        const RgbaImage thumb = photos::thumbnailOf(bytes);
        const auto jpeg = ImageUtils::encodeJpeg(thumb, 85);
        benchmark::DoNotOptimize(jpeg.data());
    }
    // One item is one photo, so the reported rate is photos per second.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Thumbnail_DctScaled)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Thumbnail_FullDecode(benchmark::State& state) {
    const auto& bytes = photoBytes();
    for (auto _ : state) {
        const RgbaImage full = photos::decodeJpeg(bytes, 0, 0);
        const RgbaImage thumb = photos::resized(full, 512, 384);
        const auto jpeg = ImageUtils::encodeJpeg(thumb, 85);
        benchmark::DoNotOptimize(jpeg.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Thumbnail_FullDecode)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Decode_DctScaled(benchmark::State& state) {
    const auto& bytes = photoBytes();
    for (auto _ : state) {
        // No resampling or encoding follows, to match what djpeg is timed on.
        const RgbaImage image = photos::decodeJpeg(bytes, 512, 384);
        benchmark::DoNotOptimize(image.pixels.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Decode_DctScaled)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Reference_DjpegScale(benchmark::State& state) {
    const std::string& file = photoFile();
    // An untimed trial run, so a missing djpeg skips the benchmark instead of timing failed
    // starts. 2/8 gives 1000 x 750; 1/8 would give 500 x 375, short of 512 x 384.
    if (runQuietly({"djpeg", "-scale", "2/8", "-outfile", "/dev/null", file}) != 0) {
        state.SkipWithError("djpeg is not installed (scripts/packages/photos.txt)");
        return;
    }
    for (auto _ : state)
        runQuietly({"djpeg", "-scale", "2/8", "-outfile", "/dev/null", file});
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Reference_DjpegScale)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same, less the process start: djpeg with no file to decode.
void BM_Reference_DjpegStartOnly(benchmark::State& state) {
    // djpeg rejects an empty input, so the exit status is ignored: only the time matters.
    for (auto _ : state)
        runQuietly({"djpeg", "-outfile", "/dev/null", "/dev/null"});
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Reference_DjpegStartOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
