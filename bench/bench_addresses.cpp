// libs: cloud
// The client's one form of an e-mail address (Validators::normalAddress): a
// short address, the worst forms at the limit of 254 characters (dots,
// combining marks, full-width letters), and the same forms far beyond it,
// which are refused before any work. bench_addresses.js times the backend's
// rule on the same forms.

#include <benchmark/benchmark.h>

#include <string>

#include "cloud/Validators.h"

namespace {

std::string repeated(const std::string& part, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += part;
    return text;
}

const std::string kCombining = "\xCC\x81\xCC\x96";  // U+0301 U+0316
const std::string kFullWidthA = "\xEF\xBD\x81";      // U+FF41

void BM_NormalAddress(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(Validators::normalAddress(text));
    }
    state.counters["bytes"] = static_cast<double>(text.size());
}

BENCHMARK_CAPTURE(BM_NormalAddress, short_address, std::string("Anna.Muster@Example.org"));
BENCHMARK_CAPTURE(BM_NormalAddress, dots_at_the_limit, "a@" + std::string(251, '.') + "x");
BENCHMARK_CAPTURE(BM_NormalAddress, marks_at_the_limit, "a@b" + repeated(kCombining, 125));
BENCHMARK_CAPTURE(BM_NormalAddress, full_width_at_the_limit, repeated(kFullWidthA, 248) + "@x.de.");
BENCHMARK_CAPTURE(BM_NormalAddress, dots_150000, "a@" + std::string(150000, '.') + "x");
BENCHMARK_CAPTURE(BM_NormalAddress, marks_1mb, "a@b" + repeated(kCombining, 250000));

}  // namespace
