// spriteatlas OUTDIR: draws the main and hint sprite atlases for the three
// screen scales as "<base>.png" + "<base>.json" ({"frames": {name: {"frame":
// {"x","y","w","h"}}}}). Main atlases are grey distance fields (the renderers
// read the red channel), hint atlases RGBA.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "SpriteShapes.h"
#include "base/DurableFile.h"
#include "base/ImageEncoding.h"

namespace {

// Lays sprites out in rows, samples each one's shape function at its pixel centres, and writes the
// image followed by a JSON file of the frame positions. Packing comes first because it settles the
// atlas height and so the size of the pixel buffer. A Placed only points at its shape, so the
// shape list must outlive the packing; main keeps both lists for the whole run and reuses them at
// three scales.
struct Placed {
    const SpriteShape* shape;
    int x, y, w, h;
};

/// Rows of sprites, tallest first, in an atlas of fixed width.
std::vector<Placed> pack(const std::vector<SpriteShape>& shapes, float scale, int width,
                         int& height) {
    std::vector<const SpriteShape*> order;
    for (const auto& s : shapes)
        order.push_back(&s);
    // Stable, so sprites of equal height keep their given order and the layout is repeatable.
    std::stable_sort(order.begin(), order.end(),
                     [](auto* a, auto* b) { return a->height > b->height; });
    std::vector<Placed> placed;
    int x = 1, y = 1, row = 0;
    for (const SpriteShape* s : order) {
        const int w = static_cast<int>(std::ceil(s->width * scale));
        const int h = static_cast<int>(std::ceil(s->height * scale));
        // Sprites keep 1 pixel from the border and 2 from each other. At width 512, a sprite 20
        // wide at x = 1 puts the next at 23; one 510 wide still fits at x = 1.
        if (x + w + 1 > width) {
            x = 1;
            y += row + 2;
            row = 0;
        }
        placed.push_back({s, x, y, w, h});
        x += w + 2;
        row = std::max(row, h);
    }
    height = y + row + 1;
    return placed;
}

bool write(const std::string& dir, const std::string& base, const std::vector<SpriteShape>& shapes,
           float scale, bool colour) {
    const int width = scale > 2.5f ? 1024 : 512;
    int height = 0;
    const auto placed = pack(shapes, scale, width, height);
    const int channels = colour ? 4 : 1;
    // Zero-filled, so the gaps between sprites stay 0 in every channel.
    std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * channels, 0);
    nlohmann::json frames = nlohmann::json::object();
    const float edge = 1.5f;  // pixels from the 0.75 edge to full coverage
    for (const auto& p : placed) {
        for (int py = 0; py < p.h; ++py) {
            for (int px = 0; px < p.w; ++px) {
                // Points from the sprite's centre.
                const float x = (px + 0.5f - p.w / 2.0f) / scale;
                // Half a pixel is added to sample pixel centres: with h = 20 and scale 2, the rows
                // run from -4.75 to 4.75 in shape units.
                const float y = (py + 0.5f - p.h / 2.0f) / scale;
                const std::size_t at = (static_cast<std::size_t>(p.y + py) * width + p.x + px) * channels;
                if (colour) {
                    float rgba[4] = {0, 0, 0, 0};
                    p.shape->colour(x, y, rgba);
                    for (int c = 0; c < 4; ++c)
                        pixels[at + c] = static_cast<unsigned char>(std::lround(std::clamp(rgba[c], 0.0f, 1.0f) * 255));
                    continue;
                }
                // Scaled from shape units to pixels, so the ramp below is equally wide in pixels
                // at each scale.
                const float d = p.shape->distance(x, y) * scale;
                float t;
                if (p.shape->kind == SpriteShape::Kind::Blur) {
                    const float sigma = p.shape->width * scale * 0.08f;
                    // Gaussian falloff with its midpoint on the outline: d = 0 gives 0.5, stored
                    // as 128, and d = sigma gives about 0.16, stored as 40. A width of 50 at scale
                    // 2 makes sigma 8 pixels.
                    t = 0.5f * std::erfc(d / (sigma * std::sqrt(2.0f)));
                } else {
                    // Linear in distance: d = 0 gives 0.75, stored as 191; d = -1.5 reaches 1,
                    // stored as 255; from d = 4.5 outwards it is 0.
                    t = 0.75f - 0.25f * d / edge;
                }
                pixels[at] = static_cast<unsigned char>(std::lround(std::clamp(t, 0.0f, 1.0f) * 255));
            }
        }
        frames[p.shape->name] = {{"frame", {{"x", p.x}, {"y", p.y}, {"w", p.w}, {"h", p.h}}},
                                 {"rotated", false}};
    }
    const std::string png = dir + "/" + base + ".png";
    // Filled in beforehand because encodePng signals failure only by an empty result, with no text
    // of its own.
    std::string error = "cannot encode " + png;
    const std::string encoded = encodePng(pixels.data(), width, height, channels, width * channels);
    if (encoded.empty() || !writeFileDurably(png, encoded, &error)) {
        std::fprintf(stderr, "spriteatlas: %s\n", error.c_str());
        return false;
    }
    nlohmann::json doc = {{"frames", frames},
                          {"meta", {{"image", base + ".png"}, {"size", {{"w", width}, {"h", height}}},
                                    {"scale", scale}}}};
    // Written after the image, so a failed image leaves the JSON untouched.
    if (!writeFileDurably(dir + "/" + base + ".json", doc.dump(1) + "\n", &error)) {
        std::fprintf(stderr, "spriteatlas: %s\n", error.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: spriteatlas OUTDIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    const auto main = mainSprites();
    const auto hints = hintSprites();
    bool ok = true;
    for (const auto& [suffix, scale] : {std::pair{"050", 1.0f}, {"100", 2.0f}, {"150", 3.0f}}) {
        // The write call stands before ok, so a failed atlas doesn't short-circuit the later ones;
        // one failure still makes the exit code 1.
        ok = write(dir, std::string("textureatlas") + suffix, main, scale, false) && ok;
        ok = write(dir, std::string("textureatlashints") + suffix, hints, scale, true) && ok;
    }
    return ok ? 0 : 1;
}
