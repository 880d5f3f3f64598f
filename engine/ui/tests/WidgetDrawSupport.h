#pragma once

// The renderers of a widget tree for the drawing tests: every 2-D renderer
// over one sprite atlas and one label atlas, handed out as WidgetGraphics.

#include <memory>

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

}  // namespace uitest
