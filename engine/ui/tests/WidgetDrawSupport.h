#pragma once

// The renderers of a widget tree for the drawing tests: every 2-D renderer
// over one sprite atlas and one label atlas, handed out as WidgetGraphics.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "gfx/RecordingBackend.h"

#include "ui/renderer/ImageRenderer.h"
#include "ui/renderer/LineRenderer.h"
#include "ui/renderer/PointRenderer.h"
#include "ui/renderer/PrimitiveRenderer.h"
#include "ui/renderer/TextRenderer.h"
#include "ui/renderer/Texture2dRenderer.h"
#include "ui/text/LabelTexture.h"
#include "ui/texture/SpritesTexture.h"
#include "ui/widgets/WidgetGraphics.h"

namespace uitest {

/// A label atlas of printable ASCII (and the degree sign), every glyph a
/// 10 × 10 cell at font size 20.
inline std::shared_ptr<LabelTexture> squareGlyphAtlas() {
    LabelGlyphTable table;
    for (std::uint32_t cp = 0x20; cp < 0x7f; ++cp)
        table.add(cp, LabelGlyph{0, 0, 10, 10, 0, 10, 10, 0, 10, 0});
    table.add(0xb0, LabelGlyph{0, 0, 10, 10, 0, 10, 10, 0, 10, 0});
    auto labels = std::make_shared<LabelTexture>();
    labels->upload(std::vector<std::uint8_t>(64 * 64), 64, 64, table, 20);
    return labels;
}

/// Ends the frame and returns what the recording back end saw in one view.
inline std::vector<gfx::recording::RecordedDraw> recordedDraws(gfx::ViewId view) {
    gfx::frame();
    const auto* frame = gfx::recording::lastFrame();
    const auto* v = frame ? frame->findView(view) : nullptr;
    return v ? v->draws : std::vector<gfx::recording::RecordedDraw>{};
}

class TestWidgetGraphics final : public WidgetGraphics {
public:
    TestWidgetGraphics(std::shared_ptr<SpritesTexture> sprites, std::shared_ptr<LabelTexture> labels)
        : sprites_(std::move(sprites)),
          hints_(std::make_shared<SpritesTexture>()),
          text(nullptr, std::move(labels)),
          points(nullptr, sprites_),
          images(nullptr),
          spriteRenderer(nullptr, sprites_),
          hintRenderer(nullptr, hints_),
          lines(nullptr),
          primitives(nullptr) {}

    bool isInitialized() const override { return initialised; }
    WidgetRenderers widgetRenderers() const override {
        auto* self = const_cast<TestWidgetGraphics*>(this);
        return {&self->text,           &self->points, &self->images,    &self->spriteRenderer,
                &self->hintRenderer,   &self->lines,  &self->primitives, {}};
    }

    bool initialised = true;

private:
    std::shared_ptr<SpritesTexture> sprites_;
    std::shared_ptr<SpritesTexture> hints_;

public:
    TextRenderer text;
    PointRenderer points;
    ImageRenderer images;
    Texture2dRenderer spriteRenderer;
    Texture2dHintsRenderer hintRenderer;
    LineRenderer lines;
    PrimitiveRenderer primitives;
};

/// A fixture over the recording back end: the widgets' renderers on a
/// sprite atlas of the frames `spriteFrames` names and a label atlas whose
/// printable ASCII glyphs are 10 pixels square.
class RecordingWidgets : public ::testing::Test {
protected:
    /// The frame table of the sprite atlas (JSON).
    virtual const char* spriteFrames() const = 0;

    void SetUp() override {
        gfx::recording::setOptions({});
        gfx::Init init;
        init.type = gfx::RendererType::Noop;
        ASSERT_TRUE(gfx::init(init));
        sprites = std::make_shared<SpritesTexture>();
        ASSERT_TRUE(sprites->addFrames(spriteFrames()));
        labels = squareGlyphAtlas();
        graphics = std::make_unique<TestWidgetGraphics>(sprites, labels);
    }
    void TearDown() override {
        graphics.reset();
        gfx::shutdown();
    }

    /// Ends the frame; the draws it recorded in `view`.
    std::vector<gfx::recording::RecordedDraw> drawsOf(gfx::ViewId view) {
        return recordedDraws(view);
    }

    std::shared_ptr<SpritesTexture> sprites;
    std::shared_ptr<LabelTexture> labels;
    std::unique_ptr<TestWidgetGraphics> graphics;
};

/// The same fixture under the name the control tests use.
using RecordingWidgetTest = RecordingWidgets;

/// Reading back what the recording back end kept of one frame.
namespace recorded {

using Draw = gfx::recording::RecordedDraw;

/// Ends the frame and returns the draws submitted to `view`.
inline std::vector<Draw> drawsOf(gfx::ViewId view) { return recordedDraws(view); }
/// The centre (x right, y down) and the drawn size of a quad's model matrix.
inline float x(const Draw& d) { return d.model[12]; }
inline float y(const Draw& d) { return d.model[13]; }
inline float width(const Draw& d) { return std::hypot(d.model[0], d.model[1]); }
inline float height(const Draw& d) { return std::hypot(d.model[4], d.model[5]); }

}  // namespace recorded

}  // namespace uitest
