#pragma once

// The renderers of a widget tree for the drawing tests: every 2-D renderer
// over one sprite atlas and one label atlas, handed out as WidgetGraphics.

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

/// Reading back what the recording back end kept of one frame.
namespace recorded {

using Draw = gfx::recording::RecordedDraw;

/// Ends the frame and returns the draws submitted to `view`.
inline std::vector<Draw> drawsOf(gfx::ViewId view) {
    gfx::frame();
    const auto* frame = gfx::recording::lastFrame();
    const auto* v = frame ? frame->findView(view) : nullptr;
    return v ? v->draws : std::vector<Draw>{};
}
/// The centre (x right, y down) and the drawn size of a quad's model matrix.
inline float x(const Draw& d) { return d.model[12]; }
inline float y(const Draw& d) { return d.model[13]; }
inline float width(const Draw& d) { return std::hypot(d.model[0], d.model[1]); }
inline float height(const Draw& d) { return std::hypot(d.model[4], d.model[5]); }

}  // namespace recorded

}  // namespace uitest
