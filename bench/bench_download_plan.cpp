// libs: data tilekit
// Planning of a tile download without network: a job for the 3 x 3 offline
// areas that cross four zoom-6 archives (elevation zooms 8-11, map tiles
// 8-14, metadata 8: about 50,000 tile ids) turns its tile sets into archive
// runs, reads archive headers and leaf directories answered from memory, and
// plans its range requests. The archives are synthetic but laid out as the
// content server's, with tiles sized like the real ones, shared empty tiles
// and missing ones.

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <chrono>

#include "DownloadBenchWorld.h"
#include "core/ZstandardD.h"
#include "data/OVTilesFormat.h"

namespace {

using namespace dlbench;
using Clock = std::chrono::steady_clock;

/// The block whose job is planned: 3 x 3 areas over the corner of four archives.
constexpr AreaBlock kBlock{135, 87, 3, 11, 14};

/// Header and directories of every archive serving kBlock (the tile data is
/// not needed to plan).
struct PlanWorld {
    /// By server path, as the job's requests name them.
    std::map<std::string, std::vector<uint8_t>> directories;
    std::size_t archiveTiles = 0;

    PlanWorld() {
        buildArchives(kBlock, 1.0,
                      [this](TileInfo::Type kind, const MercatorTile& archive,
                             std::vector<uint8_t> bytes, std::size_t tiles) {
                          const OVTilesHeader header =
                              ovtiles::deserializeHeader(bytes.data(), OVTilesHeader::kSize);
                          bytes.resize(header.tileDataOffset);
                          bytes.shrink_to_fit();
                          directories[archivePath(kind, archive)] = std::move(bytes);
                          archiveTiles += tiles;
                      });
    }

    /// Answers the job's header and leaf requests until it has none left.
    void answer(MercatorTileDownloadJob& job) const {
        while (job.hasTasks()) {
            std::vector<std::shared_ptr<DownloadTask>> out;
            while (auto task = job.popTask()) {
                out.push_back(std::move(task));
            }
            for (const auto& t : out) {
                const auto& task = static_cast<const MercatorTileDownloadTask&>(*t);
                const auto& bytes = directories.at(task.urlPath());
                job.taskSucceeded(task.id, ByteView{bytes.data() + task.offset(), task.length()},
                                  206);
            }
        }
    }
};

const PlanWorld& world() {
    static const PlanWorld w;
    return w;
}

const fs::path& applicationDirectory() {
    static const fs::path dir = [] {
        const fs::path d =
            fs::temp_directory_path() / ("orvanta-bench-plan-" + std::to_string(getpid()));
        freshApplicationDirectory(d);
        std::atexit([] { fs::remove_all(applicationDirectory()); });
        return d;
    }();
    return dir;
}

AreaBlock blockOfSide(int side) {
    AreaBlock block = kBlock;
    block.side = side;
    block.x0 += (kBlock.side - side) / 2;
    block.y0 += (kBlock.side - side) / 2;
    return block;
}

// The whole planning of one job, phase by phase: tile sets to runs (with the
// check which tiles are stored already), headers and leaf directories, the
// size question, and the tile requests queued once the user agreed.
void BM_PlanDownloadJob(benchmark::State& state) {
    spdlog::set_level(spdlog::level::warn);
    const PlanWorld& w = world();
    applicationDirectory();
    const AreaBlock block = blockOfSide(static_cast<int>(state.range(0)));
    const auto tiles = block.tiles();
    const auto areas = block.areas();
    auto manager = std::make_shared<BenchManager>();
    double construct = 0, directories = 0, start = 0;
    std::size_t requests = 0, runs = 0;
    uint64_t bytes = 0;
    int tileCount = 0;
    for (auto _ : state) {
        Recorder recorder;
        const auto t0 = Clock::now();
        MercatorTileDownloadJob job(nullptr, manager, &recorder, nullptr, tiles, areas, false,
                                    false, false);
        const auto t1 = Clock::now();
        w.answer(job);  // headers, then leaves, then the question
        const auto t2 = Clock::now();
        job.start();
        const auto t3 = Clock::now();
        construct += std::chrono::duration<double>(t1 - t0).count();
        directories += std::chrono::duration<double>(t2 - t1).count();
        start += std::chrono::duration<double>(t3 - t2).count();
        if (recorder.questions != 1 || !recorder.messages.empty()) {
            state.SkipWithError("the job did not reach its size question");
            return;
        }
        requests = 0;
        while (job.popTask()) {
            ++requests;
        }
        runs = 0;
        for (const auto& [kind, archives] : job.runs()) {
            for (const auto& [archive, list] : archives) {
                runs += list.size();
            }
        }
        bytes = job.totalBytes();
        tileCount = job.tileCount();
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["tile_ids"] = static_cast<double>(tileCount);
    state.counters["runs"] = static_cast<double>(runs);
    state.counters["requests"] = static_cast<double>(requests);
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["sets_to_runs_ms"] = construct / n * 1e3;
    state.counters["directories_ms"] = directories / n * 1e3;
    state.counters["requests_ms"] = start / n * 1e3;
    state.SetItemsProcessed(state.iterations() * tileCount);
}
BENCHMARK(BM_PlanDownloadJob)->Arg(1)->Arg(3)->Unit(benchmark::kMillisecond);

// Request planning alone over all runs of the 3 x 3 job, with every
// directory already read.
void BM_PlanTileRequests(benchmark::State& state) {
    spdlog::set_level(spdlog::level::warn);
    const PlanWorld& w = world();
    applicationDirectory();
    Recorder recorder;
    MercatorTileDownloadJob job(nullptr, std::make_shared<BenchManager>(), &recorder, nullptr,
                                kBlock.tiles(), kBlock.areas(), false, false, false);
    w.answer(job);
    ZstandardD zstd;
    std::vector<std::tuple<TileInfo::Type, MercatorTile, std::unique_ptr<OVTilesReaderString>,
                           const std::vector<MercatorTileDownloadJob::Run>*>>
        plans;
    for (const auto& [kind, archives] : job.runs()) {
        for (const auto& [archive, runs] : archives) {
            const auto& bytes = w.directories.at(archivePath(kind, archive));
            auto reader = std::make_unique<OVTilesReaderString>(bytes.data(), 256, &zstd);
            for (const TileEntry& root : reader->rootDirectory()) {
                reader->addLeafDirectory(
                    root.tileId,
                    bytes.data() + reader->header().leafDirectoriesOffset + root.offset,
                    root.length);
            }
            plans.emplace_back(kind, archive, std::move(reader), &runs);
        }
    }
    std::size_t requests = 0;
    for (auto _ : state) {
        requests = 0;
        for (const auto& [kind, archive, reader, runs] : plans) {
            requests +=
                MercatorTileDownloadJob::planTileRequests(kind, archive, *reader, *runs).size();
        }
        benchmark::DoNotOptimize(requests);
    }
    state.counters["requests"] = static_cast<double>(requests);
    state.counters["archive_tiles"] = static_cast<double>(w.archiveTiles);
    state.SetItemsProcessed(state.iterations() * job.tileCount());
}
BENCHMARK(BM_PlanTileRequests)->Unit(benchmark::kMillisecond);

}  // namespace
