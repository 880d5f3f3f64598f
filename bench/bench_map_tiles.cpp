// libs: map
// The vector map on real Liechtenstein tiles: decoding (against the public
// JavaScript decoder on the same tiles), layout into buckets with the
// positron style (prepare time per tile, median and p95), the triangulator on
// the tiles' polygons, positron's filters over the decoded features (against
// node's style evaluator on the same), drawing a prepared tile (no-op
// renderer: the CPU side and the bytes handed over per draw) and the
// render-data bytes a full cache holds.
#include "base/BuildTree.h"
#include "map/render/GeometryPreparation.h"
#include "map/render/LayerPrograms.h"
#include "map/render/TileRenderData.h"
#include "map/render/Triangulator.h"
#include "map/style/Style.h"
#include "map/tile/VectorTile.h"
#include "map/util/FeatureValueWriter.h"
#include "map/util/Rapidjson.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <map>
#include <fstream>
#include <set>
#include <sstream>
#include <unistd.h>

namespace {

using namespace map;
namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct RealTile {
    CanonicalTileID id;
    std::shared_ptr<const std::string> bytes;
};

const std::vector<RealTile>& realTiles() {
    static const std::vector<RealTile> tiles = [] {
        std::vector<RealTile> result;
        const fs::path dir =
            fs::path(buildtree::sharedDir()) / "data/vector-tiles/liechtenstein-omt/tiles/14";
        if (!fs::exists(dir))
            return result;
        for (const auto& entry : fs::recursive_directory_iterator(dir)) {
            if (entry.path().extension() != ".pbf")
                continue;
            const uint32_t x = std::stoul(entry.path().parent_path().filename().string());
            const uint32_t y = std::stoul(entry.path().stem().string());
            result.push_back({{14, x, y}, std::make_shared<const std::string>(readFile(entry.path()))});
        }
        return result;
    }();
    return tiles;
}

std::unique_ptr<style::Style> positron() {
    const fs::path path = fs::path(buildtree::sharedDir()) / "data/style/positron/style.json";
    if (!fs::exists(path))
        return nullptr;
    auto style = std::make_unique<style::Style>(2.0f);
    style->loadJSON(readFile(path));
    return style;
}

/// Runs a reference program that prints the nanoseconds its work took first;
/// the iteration gets that time, the rest of the line goes to `rest`.
bool runReference(benchmark::State& state, const std::string& command, std::string* rest = nullptr,
                  double* seconds = nullptr) {
    FILE* pipe = popen(command.c_str(), "r");
    char line[512] = {};
    const bool read = pipe && std::fgets(line, sizeof(line), pipe);
    if (pipe)
        pclose(pipe);
    double nanoseconds = 0;
    int used = 0;
    if (!read || std::sscanf(line, "%lf%n", &nanoseconds, &used) != 1) {
        state.SkipWithError(("reference did not answer: " + command).c_str());
        return false;
    }
    if (rest)
        *rest = line + used;
    state.SetIterationTime(nanoseconds * 1e-9);
    if (seconds)
        *seconds = nanoseconds * 1e-9;
    return true;
}

fs::path tilePath(const CanonicalTileID& id) {
    return fs::path(buildtree::sharedDir()) / "data/vector-tiles/liechtenstein-omt/tiles" /
           std::to_string(id.z) / std::to_string(id.x) / (std::to_string(id.y) + ".pbf");
}

void decodeAll(const GeometryTileData& tile, const std::vector<std::string>& names) {
    for (const auto& name : names) {
        auto layer = tile.getLayer(name);
        for (std::size_t i = 0; i < layer->featureCount(); ++i) {
            auto feature = layer->getFeature(i);
            benchmark::DoNotOptimize(feature->allProperties().size());
            benchmark::DoNotOptimize(feature->geometries().size());
        }
    }
}

void BM_DecodeRealTiles(benchmark::State& state) {
    const auto& tiles = realTiles();
    if (tiles.empty())
        return state.SkipWithError("Liechtenstein tiles not present");
    std::size_t bytes = 0;
    for (auto _ : state) {
        for (const auto& t : tiles) {
            VectorTileData tile(t.bytes);
            decodeAll(tile, tile.layerNames());
            bytes += t.bytes->size();
        }
    }
    state.SetBytesProcessed(int64_t(bytes));
    state.counters["tiles"] = double(tiles.size());
}
BENCHMARK(BM_DecodeRealTiles)->Unit(benchmark::kMillisecond);

/// CPU seconds of this process so far.
double cpuSeconds() {
    return double(std::clock()) / CLOCKS_PER_SEC;
}

// The same tiles decoded by the public JavaScript decoder in node (every
// layer, feature, property and geometry; timed by the reference itself after
// a warm-up round), and by ours for as many rounds as fill a second of CPU
// time. "ours_vs_reference" is the reference's time over ours: above 1, ours
// is faster.
void BM_MvtReferenceDecodeRealTiles(benchmark::State& state) {
    const fs::path script = fs::path(buildtree::sourceDir()) / "tools/npm/mvt-decode/decode.mjs";
    if (realTiles().empty() || !fs::exists(script.parent_path() / "node_modules"))
        return state.SkipWithError("tiles or the node package not present (npm ci in tools/npm/mvt-decode)");
    std::string command = "node " + script.string();
    for (const auto& t : realTiles())
        command += " " + tilePath(t.id).string();
    command += " 2>/dev/null";
    std::string rest;
    double reference = 0;
    for (auto _ : state)
        if (!runReference(state, command, &rest, &reference))
            return;
    int rounds = 0;
    const double start = cpuSeconds();
    do {
        for (const auto& t : realTiles()) {
            VectorTileData tile(t.bytes);
            decodeAll(tile, tile.layerNames());
        }
        ++rounds;
    } while (cpuSeconds() - start < 1.0);
    const double ours = (cpuSeconds() - start) / rounds;
    state.counters["features"] = std::atof(rest.c_str());
    state.counters["ours_ms"] = ours * 1e3;
    state.counters["ours_vs_reference"] = reference / ours;
}
BENCHMARK(BM_MvtReferenceDecodeRealTiles)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// Prepare time per tile over every zoom-14 tile: median and 95th percentile.
void BM_PrepareRealTiles(benchmark::State& state) {
    const auto& tiles = realTiles();
    auto style = positron();
    if (tiles.empty() || !style)
        return state.SkipWithError("shared data not present");
    auto layers = createRenderLayers(*style->impl().getLayerImpls());
    std::vector<double> micros;
    std::size_t renderBytes = 0;
    for (auto _ : state) {
        micros.clear();
        renderBytes = 0;
        for (const auto& t : tiles) {
            const auto start = std::chrono::steady_clock::now();
            VectorTileData tile(t.bytes);
            auto data = buildTileRenderData(*layers, tile, {14, 0, t.id});
            micros.push_back(std::chrono::duration<double, std::micro>(
                                 std::chrono::steady_clock::now() - start)
                                 .count());
            renderBytes += data->byteSize();
        }
    }
    std::sort(micros.begin(), micros.end());
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p95_us"] = micros[micros.size() * 95 / 100];
    // A full render-data cache holds 255 tiles of this average size.
    state.counters["cache_bytes_at_255"] = double(renderBytes) / double(tiles.size()) * 255.0;
}
BENCHMARK(BM_PrepareRealTiles)->Unit(benchmark::kMillisecond)->Iterations(3);

/// The polygons of the real tiles' area layers, rings grouped.
const std::vector<TileGeometry>& realPolygons() {
    static const std::vector<TileGeometry> polygons = [] {
        std::vector<TileGeometry> result;
        for (const auto& t : realTiles()) {
            VectorTileData tile(t.bytes);
            for (const char* name : {"landcover", "landuse", "water", "park", "building"}) {
                auto layer = tile.getLayer(name);
                for (std::size_t i = 0; layer && i < layer->featureCount(); ++i) {
                    auto feature = layer->getFeature(i);
                    if (feature->geometryType() == 3)
                        for (auto& p : groupRingsIntoPolygons(feature->geometries()))
                            result.push_back(std::move(p));
                }
            }
        }
        return result;
    }();
    return polygons;
}

void BM_TriangulateRealPolygons(benchmark::State& state) {
    const std::vector<TileGeometry>& polygons = realPolygons();
    if (polygons.empty())
        return state.SkipWithError("Liechtenstein tiles not present");
    std::size_t points = 0;
    for (auto _ : state) {
        for (const auto& polygon : polygons) {
            benchmark::DoNotOptimize(triangulatePolygon(polygon).size());
            for (const auto& ring : polygon)
                points += ring.size();
        }
    }
    state.counters["points/s"] = benchmark::Counter(double(points), benchmark::Counter::kIsRate);
    state.counters["polygons"] = double(polygons.size());
}
BENCHMARK(BM_TriangulateRealPolygons)->Unit(benchmark::kMillisecond);

// The same polygons through python3-mapbox-earcut's C++ core; the rings go
// over in a file, and only the earcut calls are timed, less the cost of
// crossing from Python into C++ (measured on a triangle per call). Our
// triangulator runs the same rounds here, and "ratio" is our time over the
// reference's. The argument keeps only polygons of at least that many points,
// where the ear search dominates rather than the per-polygon set-up.
void BM_EarcutReferenceOnRealPolygons(benchmark::State& state) {
    std::vector<TileGeometry> polygons;
    for (const auto& polygon : realPolygons()) {
        std::size_t points = 0;
        for (const auto& ring : polygon)
            points += ring.size();
        if (points >= std::size_t(state.range(0)))
            polygons.push_back(polygon);
    }
    if (polygons.empty() || std::system("/usr/bin/python3 -c 'import mapbox_earcut' 2>/dev/null") != 0)
        return state.SkipWithError("tiles or python3-mapbox-earcut not present");
    const fs::path rings = fs::temp_directory_path() / ("orvanta-rings-" + std::to_string(getpid()));
    {
        std::ofstream out(rings, std::ios::binary);
        for (const auto& polygon : polygons) {
            const auto count = static_cast<uint32_t>(polygon.size());
            out.write(reinterpret_cast<const char*>(&count), 4);
            for (const auto& ring : polygon) {
                const auto n = static_cast<uint32_t>(ring.size());
                out.write(reinterpret_cast<const char*>(&n), 4);
            }
            for (const auto& ring : polygon)
                for (const TilePoint& p : ring) {
                    const int16_t xy[2] = {p.x, p.y};
                    out.write(reinterpret_cast<const char*>(xy), 4);
                }
        }
    }
    constexpr int kRounds = 20;
    const fs::path script = fs::path(buildtree::sourceDir()) / "tools/bench/earcut_reference.py";
    std::string rest;
    double referenceSeconds = 0;
    const std::string command =
        "/usr/bin/python3 " + script.string() + " " + std::to_string(kRounds) + " " + rings.string();
    for (auto _ : state)
        if (!runReference(state, command, &rest, &referenceSeconds))
            break;
    fs::remove(rings);
    std::size_t ours = 0;
    const std::clock_t start = std::clock();
    for (int round = 0; round < kRounds; ++round) {
        ours = 0;
        for (const auto& polygon : polygons)
            ours += triangulatePolygon(polygon).size() / 3;
    }
    const double ourSeconds = double(std::clock() - start) / CLOCKS_PER_SEC / kRounds;
    state.counters["polygons"] = double(polygons.size());
    state.counters["triangles"] = std::atof(rest.c_str());
    state.counters["our_triangles"] = double(ours);
    state.counters["our_ms"] = ourSeconds * 1e3;
    state.counters["ratio"] = referenceSeconds > 0 ? ourSeconds / referenceSeconds : 0;
}
BENCHMARK(BM_EarcutReferenceOnRealPolygons)
    ->Arg(0)
    ->Arg(64)
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

/// The decoded features of the real tiles, each with the style layers that
/// read its source layer: one list per source layer, shared by its features,
/// as the node reference shares its list of filters per source layer.
struct FilterWork {
    std::vector<std::unique_ptr<VectorTileData>> tiles;
    std::vector<std::unique_ptr<GeometryTileLayer>> layers;
    std::vector<std::unique_ptr<GeometryTileFeature>> features;
    std::vector<std::string> sourceLayers;
    std::map<std::string, std::vector<const style::Layer::Impl*>> perSourceLayer;
    std::vector<const std::vector<const style::Layer::Impl*>*> perFeature;

    explicit FilterWork(const style::Style& style) {
        auto impls = style.impl().getLayerImpls();
        for (const auto& t : realTiles()) {
            tiles.push_back(std::make_unique<VectorTileData>(t.bytes));
            for (const auto& name : tiles.back()->layerNames()) {
                layers.push_back(tiles.back()->getLayer(name));
                auto& styleLayers = perSourceLayer[name];
                if (styleLayers.empty())
                    for (const auto& impl : *impls)
                        if (impl->sourceLayer == name)
                            styleLayers.push_back(impl.get());
                for (std::size_t i = 0; i < layers.back()->featureCount(); ++i) {
                    features.push_back(layers.back()->getFeature(i));
                    sourceLayers.push_back(name);
                    perFeature.push_back(&styleLayers);
                }
            }
        }
    }

    /// One pass of every feature through its layers' filters; the count of
    /// evaluations.
    std::size_t round() const {
        std::size_t evaluations = 0;
        for (std::size_t i = 0; i < features.size(); ++i) {
            style::expression::EvaluationContext context(14.0f, features[i].get());
            for (const auto* impl : *perFeature[i]) {
                benchmark::DoNotOptimize(style::featurePassesFilter(impl->filter, context));
                ++evaluations;
            }
        }
        return evaluations;
    }
};

// Positron's filters over the features of the real tiles, looked up through
// the decoded features' property index.
void BM_PositronFiltersOnRealFeatures(benchmark::State& state) {
    auto style = positron();
    if (realTiles().empty() || !style)
        return state.SkipWithError("shared data not present");
    const FilterWork work(*style);
    std::size_t evaluations = 0;
    for (auto _ : state)
        evaluations += work.round();
    state.counters["evaluations/s"] =
        benchmark::Counter(double(evaluations), benchmark::Counter::kIsRate);
    state.counters["features"] = double(work.features.size());
}
BENCHMARK(BM_PositronFiltersOnRealFeatures)->Unit(benchmark::kMillisecond);

// The same filters over the same features with the public style evaluator in
// node: the features go over as JSON with the ids of the style layers ours
// evaluates (those our style keeps that read a source layer of the tiles),
// so both sides run the same filters on the same features. The time is per
// evaluation; "ours_vs_node" is node's time over ours (above 1, ours is
// faster), both in CPU time.
void BM_NodePositronFiltersOnRealFeatures(benchmark::State& state) {
    const fs::path script =
        fs::path(buildtree::sourceDir()) / "tools/npm/expression-bench/positron-filters.mjs";
    const fs::path stylePath = fs::path(buildtree::sharedDir()) / "data/style/positron/style.json";
    auto style = positron();
    if (realTiles().empty() || !style || !fs::exists(script.parent_path() / "node_modules"))
        return state.SkipWithError("tiles or the node package not present (npm ci in tools/npm/expression-bench)");
    const FilterWork work(*style);
    const fs::path features = fs::temp_directory_path() / ("orvanta-features-" + std::to_string(getpid()) + ".json");
    std::set<std::string> layerIds;
    {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        writer.StartObject();
        writer.Key("features");
        writer.StartArray();
        for (std::size_t i = 0; i < work.features.size(); ++i) {
            const auto& feature = work.features[i];
            for (const auto* impl : *work.perFeature[i])
                layerIds.insert(impl->id);
            writer.StartObject();
            writer.Key("layer");
            writer.String(work.sourceLayers[i].c_str());
            writer.Key("type");
            writer.Uint(feature->geometryType());
            writer.Key("properties");
            util::writeFeatureValue(writer, FeatureValue(feature->allProperties()));
            writer.EndObject();
        }
        writer.EndArray();
        writer.Key("layers");
        writer.StartArray();
        for (const auto& id : layerIds)
            writer.String(id.c_str());
        writer.EndArray();
        writer.EndObject();
        std::ofstream(features) << buffer.GetString();
    }
    std::string rest;
    double node = 0;
    for (auto _ : state)
        if (!runReference(state, "node " + script.string() + " " + stylePath.string() + " " + features.string(),
                          &rest, &node))
            break;
    fs::remove(features);
    const std::size_t perRound = work.round();
    std::size_t evaluations = 0;
    const double start = cpuSeconds();
    do {
        evaluations += work.round();
    } while (cpuSeconds() - start < 1.0);
    // Per evaluation, as the reference reports it.
    const double ours = (cpuSeconds() - start) / double(evaluations);
    state.counters["layers"] = double(layerIds.size());
    state.counters["evaluations"] = std::atof(rest.c_str());
    state.counters["our_evaluations"] = double(perRound);
    state.counters["ours_ns"] = ours * 1e9;
    state.counters["ours_vs_node"] = node / ours;
}
BENCHMARK(BM_NodePositronFiltersOnRealFeatures)->UseManualTime()->Iterations(1)->Unit(benchmark::kNanosecond);

/// The no-op renderer with room for transient buffers of a whole tile (the
/// map layers draw from buffers of their own; other users may not).
void startNoopRenderer() {
    gfx::Init init;
    init.type = gfx::RendererType::Noop;
    init.limits.transientVbSize = 64u << 20;
    init.limits.transientIbSize = 32u << 20;
    gfx::init(init);
}

// Drawing a prepared tile on the no-op renderer: evaluation at the drawing
// zoom, refilling the layers' own buffers and draw calls; bytes handed over
// per draw.
void BM_DrawPreparedTile(benchmark::State& state) {
    auto style = positron();
    if (realTiles().empty() || !style)
        return state.SkipWithError("shared data not present");
    startNoopRenderer();
    auto prepare = createRenderLayers(*style->impl().getLayerImpls());
    auto draw = createRenderLayers(*style->impl().getLayerImpls());
    std::vector<std::shared_ptr<TileLayerRenderData>> data;
    std::size_t bytes = 0;
    for (const auto& t : realTiles()) {
        VectorTileData tile(t.bytes);
        data.push_back(buildTileRenderData(*prepare, tile, {14, 0, t.id}));
        bytes += data.back()->byteSize();
    }
    LayerPrograms programs;
    std::size_t i = 0;
    for (auto _ : state) {
        drawTile(programs, 23, *draw, *data[i++ % data.size()], 512, 512, 0, 0, 1, 14);
        gfx::frame();
    }
    state.counters["bytes_per_draw"] = double(bytes) / double(data.size());
    draw.reset();  // the layers' buffers go before the renderer
    programs.release();
    gfx::shutdown();
}
BENCHMARK(BM_DrawPreparedTile)->Unit(benchmark::kMicrosecond);

// Filling the 112 map textures of a full view: each of 112 tile requests
// (the real tiles, repeated) prepared from its bytes and drawn once, on the
// no-op renderer, one after the other on this thread.
void BM_Fill112Textures(benchmark::State& state) {
    auto style = positron();
    if (realTiles().empty() || !style)
        return state.SkipWithError("shared data not present");
    startNoopRenderer();
    auto prepare = createRenderLayers(*style->impl().getLayerImpls());
    auto draw = createRenderLayers(*style->impl().getLayerImpls());
    LayerPrograms programs;
    for (auto _ : state) {
        for (std::size_t i = 0; i < 112; ++i) {
            const auto& t = realTiles()[i % realTiles().size()];
            VectorTileData tile(t.bytes);
            const auto data = buildTileRenderData(*prepare, tile, {14, 0, t.id});
            drawTile(programs, 23, *draw, *data, 512, 512, 0, 0, 1, 14);
            gfx::frame();
        }
    }
    programs.release();
    gfx::shutdown();
}
BENCHMARK(BM_Fill112Textures)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
