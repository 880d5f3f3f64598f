// libs: map
// Loading the positron style (parse, sources, layers, property conversion), against node's
// JSON.parse plus the public style package's validate on the same file, and the style's layer
// snapshot lists at ten times positron's layer count.
#include "base/BuildTree.h"
#include "map/style/Style.h"
#include "map/style/conversion/Layer.h"
#include "map/util/Rapidjson.h"

#include <benchmark/benchmark.h>
#include <spdlog/spdlog.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

const fs::path positronFile = fs::path(buildtree::sharedDir()) / "data/style/positron/style.json";

std::string readText(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

/// The positron style with its layer list repeated copies times under new ids.
std::string repeatedLayers(const std::string& text, int copies) {
    map::JSDocument document;
    document.Parse(text.c_str());
    auto& allocator = document.GetAllocator();
    map::JSValue layers(rapidjson::kArrayType);
    for (int copy = 0; copy < copies; ++copy) {
        for (const auto& layer : document["layers"].GetArray()) {
            map::JSValue clone(layer, allocator);
            const std::string id = std::string(layer["id"].GetString()) + "#" + std::to_string(copy);
            clone["id"].SetString(id.c_str(), static_cast<rapidjson::SizeType>(id.size()), allocator);
            layers.PushBack(clone, allocator);
        }
    }
    document["layers"] = layers;
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document.Accept(writer);
    return buffer.GetString();
}

void quiet() {
    spdlog::set_level(spdlog::level::off);
}

void BM_LoadPositron(benchmark::State& state) {
    const std::string text = readText(positronFile);
    if (text.empty()) {
        state.SkipWithError("positron style not present");
        return;
    }
    quiet();
    for (auto _ : state) {
        map::style::Style style(2);
        style.loadJSON(text);
        benchmark::DoNotOptimize(style.getLayers().size());
    }
}
BENCHMARK(BM_LoadPositron)->Unit(benchmark::kMicrosecond);

// The same file through node: JSON.parse and validate, timed by node itself.
void BM_NodeParseAndValidatePositron(benchmark::State& state) {
    const fs::path script =
        fs::path(buildtree::sourceDir()) / "tools/npm/style-reference-fixtures/validate-bench.mjs";
    if (!fs::exists(script.parent_path() / "node_modules") || !fs::exists(positronFile)) {
        state.SkipWithError("node package not installed (npm ci in tools/npm/style-reference-fixtures)");
        return;
    }
    const std::string command = "node " + script.string() + " " + positronFile.string() + " 200";
    for (auto _ : state) {
        FILE* pipe = popen(command.c_str(), "r");
        double nanoseconds = 0;
        if (!pipe || std::fscanf(pipe, "%lf", &nanoseconds) != 1) {
            if (pipe)
                pclose(pipe);
            state.SkipWithError("node did not answer");
            return;
        }
        pclose(pipe);
        state.SetIterationTime(nanoseconds * 1e-9);
    }
}
BENCHMARK(BM_NodeParseAndValidatePositron)->UseManualTime()->Iterations(3)->Unit(benchmark::kMicrosecond);

// A load of ten times positron's layers: its snapshot lists are built once per load.
void BM_LoadPositronTenfoldLayers(benchmark::State& state) {
    const std::string base = readText(positronFile);
    if (base.empty()) {
        state.SkipWithError("positron style not present");
        return;
    }
    const std::string text = repeatedLayers(base, 10);
    quiet();
    for (auto _ : state) {
        map::style::Style style(2);
        style.loadJSON(text);
        benchmark::DoNotOptimize(style.getLayers().size());
    }
}
BENCHMARK(BM_LoadPositronTenfoldLayers)->Unit(benchmark::kMicrosecond);

// The same layers added one by one, each addition copying the snapshot list: the part of a load
// that is quadratic in the layer count when every addition publishes its own list.
void BM_AddLayersOneByOne(benchmark::State& state) {
    const std::string base = readText(positronFile);
    if (base.empty()) {
        state.SkipWithError("positron style not present");
        return;
    }
    map::JSDocument document;
    document.Parse(repeatedLayers(base, static_cast<int>(state.range(0))).c_str());
    quiet();
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::unique_ptr<map::style::Layer>> layers;
        for (const auto& json : document["layers"].GetArray()) {
            map::style::conversion::Error error;
            auto layer = map::style::conversion::convert<std::unique_ptr<map::style::Layer>>(
                map::style::conversion::Convertible(json), error);
            if (layer)
                layers.push_back(std::move(*layer));
        }
        map::style::Style style(2);
        state.ResumeTiming();
        for (auto& layer : layers)
            style.impl().addLayer(std::move(layer));
        benchmark::DoNotOptimize(style.getLayers().size());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_AddLayersOneByOne)->Arg(1)->Arg(10)->Arg(40)->Unit(benchmark::kMicrosecond);

}  // namespace
