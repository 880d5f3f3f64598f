// libs: cloud tilekit testsupport
// Downloads from a loopback nginx through the HTTP download controller and
// the Mercator tile download job, with libcurl's multi interface fetching
// the very same ranges (four at a time, as the controller) in the same run:
// the 3 x 3 areas around Vaduz from the content tree the tile tools build
// from the shared data, and a 2 x 2 block of synthetic archives with tiles
// sized like the real ones. Then the peak memory of jobs of growing size.
// Needs nginx; the real tree also needs the shared data and the built
// `content-tree` target (or ORVANTA_CONTENT_DIR naming a tree).

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <malloc.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <regex>

#include "DownloadBenchWorld.h"
#include "EngineDownloads.h"
#include "base/BuildTree.h"
#include "cloud/HttpDownloadController.h"
#include "cloud/tests/NginxServer.h"
#include "core/LatLng.h"
#include "tilekit/ContentTree.h"

// Live and peak bytes of every C++ allocation of the process.
namespace {
std::atomic<int64_t> gLive{0};
std::atomic<int64_t> gPeak{0};

void* counted(std::size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    const int64_t now = gLive.fetch_add(static_cast<int64_t>(malloc_usable_size(p))) +
                        static_cast<int64_t>(malloc_usable_size(p));
    int64_t peak = gPeak.load(std::memory_order_relaxed);
    while (now > peak && !gPeak.compare_exchange_weak(peak, now)) {
    }
    return p;
}

void uncounted(void* p) noexcept {
    if (p != nullptr) {
        gLive.fetch_sub(static_cast<int64_t>(malloc_usable_size(p)));
        std::free(p);
    }
}
}  // namespace

void* operator new(std::size_t size) {
    return counted(size);
}
void* operator new[](std::size_t size) {
    return counted(size);
}
void operator delete(void* p) noexcept {
    uncounted(p);
}
void operator delete[](void* p) noexcept {
    uncounted(p);
}
void operator delete(void* p, std::size_t) noexcept {
    uncounted(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    uncounted(p);
}

namespace {

using namespace dlbench;
using Clock = std::chrono::steady_clock;

/// Bytes the C library's allocator hands out now (all allocations, SQLite's
/// page cache and libcurl's buffers included).
int64_t heapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<int64_t>(info.uordblks + info.hblkhd);
}

/// CPU seconds of this process so far (nginx's share is in neither side).
double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

const fs::path kScratch =
    fs::temp_directory_path() / ("orvanta-bench-download-" + std::to_string(getpid()));

/// The tree the tile tools build next to the benchmarks (build/<dir>/content).
fs::path contentTree() {
    if (const char* dir = std::getenv("ORVANTA_CONTENT_DIR")) {
        return dir;
    }
    std::error_code error;
    const fs::path exe = fs::canonical("/proc/self/exe", error);
    return error ? fs::path() : exe.parent_path().parent_path() / "content";
}

/// nginx on a free loopback port serving the tree roots below /<name>/, as
/// the content server does (sendfile, ranges), logging every request.
class Server {
public:
    explicit Server(const std::map<std::string, fs::path>& roots)
        : nginx_(kScratch / "nginx", locations(roots)) {}
    bool ok() const { return nginx_.running(); }
    std::string base(const std::string& name) const { return nginx_.base(name); }
    void clearLog() const { nginx_.clearLog(); }

    struct Request {
        std::string url;
        std::string range;
        uint64_t bytes = 0;
    };
    /// The requests logged since the last clearLog, with their answer sizes.
    std::vector<Request> loggedRequests() const {
        static const std::regex line(
            R"re(^\S+ \S+ "GET (\S+) HTTP/1.1" "(?:bytes=)?([^"]*)" (\d+) (\d+)$)re");
        std::vector<Request> out;
        for (const std::string& text : nginx_.accessLog()) {
            std::smatch m;
            if (std::regex_match(text, m, line)) {
                out.push_back({"http://127.0.0.1:" + std::to_string(nginx_.port()) + m[1].str(),
                               m[2] == "-" ? "" : m[2].str(), std::stoull(m[4])});
            }
        }
        return out;
    }

private:
    static std::string locations(const std::map<std::string, fs::path>& roots) {
        std::string text = "    sendfile on;\n    tcp_nopush on;\n";
        for (const auto& [name, root] : roots) {
            text += "    location /" + name + "/ { alias " + root.string() + "/; }\n";
        }
        return text;
    }

    cloudtest::NginxServer nginx_;
};

/// Synthetic content trees, written once: "big" for throughput (tiles sized
/// like the real ones around a 2 x 2 block), "many" for memory (small tiles
/// around an 8 x 8 block, map tiles up to zoom 13).
constexpr AreaBlock kBigBlock{136, 88, 2, 11, 14};
constexpr AreaBlock kManyBlock{160, 96, 8, 11, 13};

void writeTree(const fs::path& root, const AreaBlock& block, double scale) {
    fs::create_directories(root);
    tilekit::writeStatus(root.string());
    buildArchives(block, scale,
                  [&](TileInfo::Type kind, const MercatorTile& archive,
                      const std::vector<uint8_t>& bytes, std::size_t) {
                      const fs::path path = root.string() + archivePath(kind, archive);
                      fs::create_directories(path.parent_path());
                      std::ofstream(path, std::ios::binary)
                          .write(reinterpret_cast<const char*>(bytes.data()),
                                 static_cast<std::streamsize>(bytes.size()));
                  });
}

/// The server, started on first use; null when nginx is missing or fails.
/// The synthetic trees are written when a benchmark first asks for them.
Server* server() {
    static std::unique_ptr<Server> instance = []() -> std::unique_ptr<Server> {
        if (!fs::exists("/usr/sbin/nginx")) {
            return nullptr;
        }
        spdlog::set_level(spdlog::level::warn);
        curl_global_init(CURL_GLOBAL_DEFAULT);
        std::atexit([] { fs::remove_all(kScratch); });
        std::map<std::string, fs::path> roots{{"big", kScratch / "big"},
                                              {"many", kScratch / "many"}};
        if (fs::exists(buildtree::sharedDir()) && fs::exists(contentTree() / "status.json")) {
            roots["real"] = contentTree();
        }
        auto s = std::make_unique<Server>(roots);
        return s->ok() ? std::move(s) : nullptr;
    }();
    return instance.get();
}

void ensureSyntheticTree(const std::string& name) {
    if (!fs::exists(kScratch / name / "status.json")) {
        if (name == "big") {
            writeTree(kScratch / name, kBigBlock, 1.0);
        } else {
            writeTree(kScratch / name, kManyBlock, 0.1);
        }
    }
}

struct JobResult {
    double seconds = 0;
    double cpuSeconds = 0;
    std::string error;
    int tiles = 0;
    int64_t peakLive = 0;  // C++ allocations above the level before the job
    int64_t peakHeap = 0;  // all allocations above the level before the job, sampled
};

/// One whole download job through the HTTP controller, from the job's
/// creation to its end, into a fresh application directory.
JobResult runJob(const std::string& base, const AreaBlock& block,
                 const DownloadController::TileMap& tiles) {
    freshApplicationDirectory(kScratch / "app");
    const auto areas = block.areas();
    JobResult result;
    {
        auto manager = std::make_shared<BenchManager>();
        manager->offlineDataAreas();  // the application opens its store at start-up
        Recorder recorder;
        DownloadController controller(recorder, false);
        recorder.controller = &controller;
        benchdownload::EngineDownloads engine(controller);
        HttpDownloadController http(engine, {base});
        const int64_t liveBefore = gLive.load();
        const int64_t heapBefore = heapInUse();
        gPeak.store(liveBefore);
        int64_t heapPeak = heapBefore;
        const auto start = Clock::now();
        const double cpuStart = processCpuSeconds();
        controller.addMercatorTileDownloadJob(manager, tiles, areas, &recorder, nullptr, false);
        const auto deadline = start + std::chrono::minutes(10);
        while (Clock::now() < deadline) {
            bool started = false;
            while (!recorder.queue.isEmpty()) {
                if (recorder.queue.dequeue() == "download handletasks") {
                    http.startDownloads({});
                    started = true;
                }
            }
            const bool open = http.poll(100);
            heapPeak = std::max(heapPeak, heapInUse());
            if (!open && !started && recorder.queue.isEmpty()) {
                break;
            }
        }
        result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
        result.cpuSeconds = processCpuSeconds() - cpuStart;
        result.peakLive = gPeak.load() - liveBefore;
        result.peakHeap = heapPeak - heapBefore;
        if (const auto* job = dynamic_cast<MercatorTileDownloadJob*>(controller.job().get())) {
            result.tiles = job->tileCount();
        }
        if (!recorder.messages.empty()) {
            result.error = "job failed: " + recorder.messages.front();
        } else if (recorder.finishedType != DownloadJob::Download) {
            result.error = "job did not finish";
        }
    }
    return result;
}

struct Transfer {
    std::vector<uint8_t> body;
    FILE* file = nullptr;
    uint64_t received = 0;
    uint64_t expected = 0;
};

std::size_t appendBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    t->received += size * count;
    if (t->file != nullptr) {
        return std::fwrite(data, 1, size * count, t->file);
    }
    t->body.insert(t->body.end(), data, data + size * count);
    return size * count;
}

/// Fetches the requests with libcurl's multi interface, at most four at a
/// time, each answer into memory or (as `curl -o` does) into a file of its
/// own below `toFiles`; returns the seconds taken, or a negative value when
/// an answer had another size than nginx logged for it. Files are as durable
/// as the job's tiles when it ends: one sync of their file system once all
/// are written (as `curl -o ...; sync -f`), not one per file, which would
/// make curl wait for the disk far more often than the job does.
double fetchWithCurl(const std::vector<Server::Request>& requests, const fs::path& toFiles = {}) {
    if (!toFiles.empty()) {
        fs::remove_all(toFiles);
        fs::create_directories(toFiles);
    }
    CURLM* multi = curl_multi_init();
    std::map<CURL*, Transfer> active;
    std::size_t next = 0;
    bool sizesOk = true;
    const auto start = Clock::now();
    const auto addNext = [&] {
        const auto& r = requests[next++];
        CURL* easy = curl_easy_init();
        Transfer& t = active[easy];
        t.expected = r.bytes;
        if (!toFiles.empty()) {
            t.file = std::fopen((toFiles / std::to_string(next)).c_str(), "wb");
        }
        curl_easy_setopt(easy, CURLOPT_URL, r.url.c_str());
        if (!r.range.empty()) {
            curl_easy_setopt(easy, CURLOPT_RANGE, r.range.c_str());
        }
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &appendBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
        curl_multi_add_handle(multi, easy);
    };
    while (next < requests.size() || !active.empty()) {
        while (active.size() < 4 && next < requests.size()) {
            addNext();
        }
        int running = 0;
        curl_multi_perform(multi, &running);
        int left = 0;
        bool finished = false;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg != CURLMSG_DONE) {
                continue;
            }
            CURL* easy = message->easy_handle;
            Transfer& t = active[easy];
            if (t.file != nullptr) {
                sizesOk = std::fclose(t.file) == 0 && sizesOk;
            }
            sizesOk = sizesOk && message->data.result == CURLE_OK && t.received == t.expected;
            curl_multi_remove_handle(multi, easy);
            curl_easy_cleanup(easy);
            active.erase(easy);
            finished = true;
        }
        if (!finished && running > 0) {
            curl_multi_poll(multi, nullptr, 0, 100, nullptr);
        }
    }
    if (!toFiles.empty()) {
        const int folder = ::open(toFiles.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        sizesOk = folder >= 0 && ::syncfs(folder) == 0 && sizesOk;
        if (folder >= 0) {
            ::close(folder);
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    curl_multi_cleanup(multi);
    return sizesOk ? seconds : -1.0;
}

// Our job against libcurl fetching what the job fetched, alternating in every
// iteration; the iteration time is ours. The job stores every tile in its
// container, so the comparison is curl storing every answer in a file
// ("ours_vs_curl"); "ours_vs_curl_mem" is against curl keeping the answers in
// memory. Wall-clock ratios on a machine busy with other work mostly measure
// waiting for a core: the "_cpu" ratio compares the CPU time of the process.
void downloadVsCurl(benchmark::State& state, const std::string& tree, const AreaBlock& block) {
    Server* s = server();
    if (s == nullptr) {
        state.SkipWithError("nginx is not available");
        return;
    }
    if (tree == "real" && !fs::exists(contentTree() / "status.json")) {
        state.SkipWithError("no shared data or content tree (build the content-tree target)");
        return;
    }
    if (tree != "real") {
        ensureSyntheticTree(tree);
    }
    const auto tiles = block.tiles();
    double ours = 0, theirs = 0, theirsMem = 0, oursCpu = 0, theirsCpu = 0;
    uint64_t bytes = 0;
    std::size_t requests = 0;
    int tileCount = 0;
    for (auto _ : state) {
        s->clearLog();
        const JobResult job = runJob(s->base(tree), block, tiles);
        oursCpu += job.cpuSeconds;
        if (!job.error.empty()) {
            state.SkipWithError(job.error.c_str());
            return;
        }
        const auto logged = s->loggedRequests();
        bytes = 0;
        for (const auto& r : logged) {
            bytes += r.bytes;
        }
        requests = logged.size();
        tileCount = job.tiles;
        const double cpu1 = processCpuSeconds();
        const double curl = fetchWithCurl(logged, kScratch / "curl");
        theirsCpu += processCpuSeconds() - cpu1;
        const double curlMem = fetchWithCurl(logged);
        if (curl < 0 || curlMem < 0) {
            state.SkipWithError("curl got other sizes than the job");
            return;
        }
        ours += job.seconds;
        theirs += curl;
        theirsMem += curlMem;
        state.SetIterationTime(job.seconds);
    }
    const double total = static_cast<double>(bytes) * static_cast<double>(state.iterations());
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
    state.counters["requests"] = static_cast<double>(requests);
    state.counters["tiles"] = tileCount;
    state.counters["ours_Bps"] = total / ours;
    state.counters["curl_Bps"] = total / theirs;
    state.counters["ours_vs_curl"] = theirs / ours;
    state.counters["ours_vs_curl_mem"] = theirsMem / ours;
    // On a loaded machine the wall times mostly measure waiting for a core.
    const auto n = static_cast<double>(state.iterations());
    state.counters["ours_cpu_ms"] = oursCpu / n * 1e3;
    state.counters["curl_cpu_ms"] = theirsCpu / n * 1e3;
    state.counters["ours_vs_curl_cpu"] = theirsCpu / oursCpu;
}

AreaBlock vaduzBlock() {
    const auto areas = MercatorTileManager::offlineAreasAround(LatLng(47.14, 9.52), 1);
    return AreaBlock{areas.front().tile.x(), areas.front().tile.y(), 3, 11, 14};
}

void BM_DownloadVsCurl_RealVaduz3x3(benchmark::State& state) {
    downloadVsCurl(state, "real", vaduzBlock());
}
BENCHMARK(BM_DownloadVsCurl_RealVaduz3x3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_DownloadVsCurl_Synthetic2x2(benchmark::State& state) {
    downloadVsCurl(state, "big", kBigBlock);
}
BENCHMARK(BM_DownloadVsCurl_Synthetic2x2)->UseManualTime()->Unit(benchmark::kMillisecond);

// Peak memory of jobs over blocks of 1, 4, 16 and 64 areas: what the job and
// the controller allocate above the level before the job (the tile sets the
// caller hands in are not counted), per tile.
void BM_DownloadPeakMemory(benchmark::State& state) {
    Server* s = server();
    if (s == nullptr) {
        state.SkipWithError("nginx is not available");
        return;
    }
    ensureSyntheticTree("many");
    AreaBlock block = kManyBlock;
    block.side = static_cast<int>(state.range(0));
    const auto tiles = block.tiles();
    JobResult job;
    for (auto _ : state) {
        job = runJob(s->base("many"), block, tiles);
        if (!job.error.empty()) {
            state.SkipWithError(job.error.c_str());
            return;
        }
        state.SetIterationTime(job.seconds);
    }
    state.counters["tiles"] = job.tiles;
    state.counters["peak_cxx_MB"] = static_cast<double>(job.peakLive) / 1e6;
    state.counters["peak_heap_MB"] = static_cast<double>(job.peakHeap) / 1e6;
    state.counters["cxx_B_per_tile"] = static_cast<double>(job.peakLive) / std::max(job.tiles, 1);
}
BENCHMARK(BM_DownloadPeakMemory)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(8)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
