// libs: os_linux ui core gfx
// The label atlas build for 1024 characters against FreeType rendering the
// same glyphs alone (the distance field and layout should cost little beyond
// rasterising), and draw submission per label and per line segment on the
// recording back end.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "core/ScreenViews.h"
#include "gfx/gfx.h"
#include "os/linux/FontFaces.h"
#include "os/linux/GlyphDrawer.h"
#include "ui/renderer/LineRenderer.h"
#include "ui/renderer/TextRenderer.h"
#include "ui/text/GlyphSet.h"
#include "ui/text/LabelTexture.h"

namespace {

/// 1024 characters: the defaults, Latin supplements, Greek, Cyrillic and CJK.
GlyphSet thousandCharacters() {
    GlyphSet set(true);
    for (std::uint32_t cp = 0xc0; set.textCount() < 300; ++cp)
        set.addCodepoint(cp);
    for (std::uint32_t cp = 0x391; cp < 0x3c9; ++cp)
        set.addCodepoint(cp);
    for (std::uint32_t cp = 0x410; cp < 0x44f; ++cp)
        set.addCodepoint(cp);
    for (std::uint32_t cp = 0x4e00; set.textCount() + set.iconCount() < 1024; ++cp)
        set.addCodepoint(cp);
    return set;
}

constexpr float kDensity = 2.0f;

/// One timed pass of each benchmark below, out of line so that an instruction
/// count (tools/bench/atlas_instructions.sh) can take exactly the passes with
/// warm caches.
[[gnu::noinline]] void timedAtlasBuild(GlyphDrawer& drawer, LabelTexture& atlas,
                                       const GlyphSet& set, float fontSize) {
    drawer.drawLabelTexture(atlas, set, [] {}, "", fontSize);
}

void BM_LabelAtlasBuild(benchmark::State& state) {
    setScreenDensity(kDensity);
    const GlyphSet set = thousandCharacters();
    const float fontSize = LabelTexture::chooseFontSize(int(set.textCount() + set.iconCount()), 24);
    GlyphDrawer drawer;
    LabelTexture atlas;
    // The first build looks up the fallback faces through fontconfig, once
    // per process: left out of the timing, as in the reference.
    drawer.drawLabelTexture(atlas, set, [] {}, "", fontSize);
    for (auto _ : state) {
        timedAtlasBuild(drawer, atlas, set, fontSize);
        benchmark::DoNotOptimize(atlas.image().data());
    }
    state.counters["glyphs"] = double(atlas.table().glyphCount);
}
BENCHMARK(BM_LabelAtlasBuild)->Unit(benchmark::kMillisecond);

/// The distance field alone over the cells of the same atlas: coverage is
/// rebuilt from a drawn atlas (its bytes above the glyph edge ramp up to full
/// ink over four pixels, as anti-aliased edges do), copied back before each
/// pass outside the timing.
void BM_LabelAtlasDistanceField(benchmark::State& state) {
    setScreenDensity(kDensity);
    const GlyphSet set = thousandCharacters();
    const float fontSize = LabelTexture::chooseFontSize(int(set.textCount() + set.iconCount()), 24);
    LabelTexture atlas;
    GlyphDrawer().drawLabelTexture(atlas, set, [] {}, "", fontSize);
    std::vector<std::uint8_t> coverage(atlas.image());
    for (auto& byte : coverage)
        byte = std::uint8_t(std::clamp((int(byte) - 160) * 4, 0, 255));
    std::vector<std::uint8_t> bitmap;
    for (auto _ : state) {
        state.PauseTiming();
        bitmap = coverage;
        state.ResumeTiming();
        LabelTexture::makeDistanceField(bitmap, atlas.table(), atlas.width(), atlas.height(),
                                        fontSize, kDensity);
        benchmark::DoNotOptimize(bitmap.data());
    }
}
BENCHMARK(BM_LabelAtlasDistanceField)->Unit(benchmark::kMillisecond);

/// FreeType rendering every character of the set, each face sized once:
/// sizing runs the font's hinting set-up program, which costs more than a
/// glyph (sizing per glyph would make this reference about 2.5 times
/// slower).
std::size_t renderWithFreeTypeAlone(FontFaces& faces, FT_Face text, FT_Face icons,
                                    const std::string& family, const GlyphSet& set,
                                    float fontSize) {
    std::size_t ink = 0;
    std::vector<FT_Face> sized;
    auto render = [&](FT_Face face, std::uint32_t cp) {
        if (!face)
            return;
        if (std::find(sized.begin(), sized.end(), face) == sized.end()) {
            FT_Set_Char_Size(face, 0, FT_F26Dot6(kDensity * fontSize * 64), 72, 72);
            sized.push_back(face);
        }
        if (FT_Load_Char(face, cp, FT_LOAD_RENDER) == 0)
            ink += face->glyph->bitmap.rows;
    };
    for (const auto& [cp, utf8] : set.text())
        render(faces.faceFor(text, family, cp), cp);
    for (const auto& [cp, utf8] : set.icons())
        render(icons, cp);
    return ink;
}

[[gnu::noinline]] std::size_t timedFreeTypePass(FontFaces& faces, FT_Face text, FT_Face icons,
                                                const std::string& family, const GlyphSet& set,
                                                float fontSize) {
    return renderWithFreeTypeAlone(faces, text, icons, family, set, fontSize);
}

void BM_FreeTypeRenderingAlone(benchmark::State& state) {
    setScreenDensity(kDensity);
    const GlyphSet set = thousandCharacters();
    const float fontSize = LabelTexture::chooseFontSize(int(set.textCount() + set.iconCount()), 24);
    FontFaces faces;
    const std::string family = "Noto Sans";
    FT_Face text = faces.open(FontFaces::findFile(family));
    FT_Face icons = faces.open(GlyphDrawer::defaultIconFontPath());
    std::size_t ink = renderWithFreeTypeAlone(faces, text, icons, family, set, fontSize);
    for (auto _ : state)
        ink += timedFreeTypePass(faces, text, icons, family, set, fontSize);
    benchmark::DoNotOptimize(ink);
}
BENCHMARK(BM_FreeTypeRenderingAlone)->Unit(benchmark::kMillisecond);

/// Draws on the recording back end, with a frame every 64 submissions so the
/// transient budget never runs out.
struct Recording {
    Recording() {
        gfx::Init init;
        init.type = gfx::RendererType::Noop;
        gfx::init(init);
        screenDisplay().setDimensions(1170, 2532);
    }
    ~Recording() { gfx::shutdown(); }
};

void BM_DrawLabel(benchmark::State& state) {
    Recording recording;
    setScreenDensity(1.0f);
    auto labels = std::make_shared<LabelTexture>();
    GlyphSet set(true);
    GlyphDrawer().drawLabelTexture(*labels, set, [] {}, "", 24);
    TextRenderer text(nullptr, labels);
    GlyphRun run;
    labels->glyphsForText("Piz Bernina 4048 m", run);
    int n = 0;
    for (auto _ : state) {
        text.drawText(17, {100, 100}, run, 1, {0, 0, 0, 1}, {1, 1, 1, 1}, false, 20, 0);
        if (++n % 64 == 0)
            gfx::frame();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DrawLabel);

void BM_DrawLineSegments(benchmark::State& state) {
    Recording recording;
    LineRenderer lines(nullptr);
    std::vector<LineRenderer::Point3> points;
    for (int i = 0; i < 512; ++i) {
        points.push_back({-1.0f + i / 256.0f, 0.1f, 0.5f});
        points.push_back({-1.0f + (i + 1) / 256.0f, 0.12f, 0.5f});
    }
    int n = 0;
    for (auto _ : state) {
        lines.draw(16, points, {1, 0, 0, 1}, {0, 0, 1, 1}, 3);
        if (++n % 16 == 0)
            gfx::frame();
    }
    state.SetItemsProcessed(state.iterations() * 512);
}
BENCHMARK(BM_DrawLineSegments);

}  // namespace
