// libs: cloud controllers testsupport
// A mark synchronisation of 500 marks changed on the device against the test
// backend on loopback (PostgreSQL and Parse Server, started here), and the
// same requests (dateNow, markFindNewerThan and 500 markCreateOrUpdate, one
// after another on one connection) made by the curl program in the same
// run. The ratio says what the client, the controller and the engine's
// store add to the backend's own time. Needs PostgreSQL 15 and the npm
// packages of tools/npm/parse-server (scripts/setup).

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <fstream>

#include "cloud/tests/BackendTestSupport.h"
#include "cloud/tests/SyncDevice.h"

using namespace cloudtest;

namespace {

constexpr int kMarks = 500;
double gClientSeconds = 0;
double gCurlSeconds = 0;

void BM_SyncChangedMarks(benchmark::State& state) {
    spdlog::set_level(spdlog::level::warn);
    BackendServer* server = BackendServer::get();
    if (server == nullptr) {
        state.SkipWithError("the test backend cannot run here");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        SyncDevice device(*server, scratch("bench-sync"));
        device.signUp(uniqueEmail("bench"));
        device.afterLogin();
        for (int i = 0; i < kMarks; ++i) {
            device.engine.createMark(i, 46.0 + i * 0.001, 8.0 + i * 0.001, "mark " + std::to_string(i));
        }
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        device.sync();
        gClientSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.PauseTiming();
        if (device.engine.mark_idsBySource(1).size() != kMarks) {
            state.SkipWithError("not every mark reached the backend");
        }
        state.ResumeTiming();
    }
    state.counters["marks"] = kMarks;
    state.counters["ms_per_mark"] = gClientSeconds * 1000.0 / kMarks;
}

void BM_SameRequestsWithCurl(benchmark::State& state) {
    BackendServer* server = BackendServer::get();
    if (server == nullptr) {
        state.SkipWithError("the test backend cannot run here");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        const auto folder = scratch("bench-curl");
        SyncDevice device(*server, folder);
        device.signUp(uniqueEmail("curl"));
        std::string token;
        std::getline(std::ifstream(folder / "session"), token);
        // One curl process, one connection, the requests one after another.
        std::ofstream config(folder / "requests.curl");
        const std::string headers = "header = \"X-Parse-Application-Id: " + server->appId() +
                                    "\"\nheader = \"Content-Type: application/json\"\nheader = \"X-Parse-Session-Token: " +
                                    token + "\"\noutput = \"/dev/null\"\n";
        config << "url = \"" << server->url() << "/functions/dateNow\"\ndata = \"{}\"\n" << headers << "next\n";
        config << "url = \"" << server->url() << "/functions/markFindNewerThan\"\ndata = \"{\\\"date\\\":\\\"\\\"}\"\n"
               << headers;
        for (int i = 0; i < kMarks; ++i) {
            config << "next\nurl = \"" << server->url() << "/functions/markCreateOrUpdate\"\n"
                   << "data = \"{\\\"id\\\":\\\"new#c" << i << "\\\",\\\"dbid\\\":" << i
                   << ",\\\"active\\\":1,\\\"lat\\\":46.1,\\\"lng\\\":8.1,\\\"group\\\":\\\"favorite\\\","
                      "\\\"color\\\":\\\"red\\\",\\\"name\\\":\\\"mark "
                   << i << "\\\",\\\"editedname\\\":\\\"\\\",\\\"elevoff\\\":0}\"\n"
                   << headers;
        }
        config.close();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const int status = run({"curl", "-s", "-K", (folder / "requests.curl").string()});
        gCurlSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (status != 0) {
            state.SkipWithError("curl failed");
        }
    }
    state.counters["ms_per_request"] = gCurlSeconds * 1000.0 / (kMarks + 2);
    if (gCurlSeconds > 0) {
        state.counters["client_over_curl"] = gClientSeconds / gCurlSeconds;
    }
}

BENCHMARK(BM_SyncChangedMarks)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SameRequestsWithCurl)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
