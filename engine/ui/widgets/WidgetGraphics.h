#pragma once

#include "gfx/gfx.h"

class ImageRenderer;
class LineRenderer;
class PointRenderer;
class PrimitiveRenderer;
class TextRenderer;
class Texture2dHintsRenderer;
class Texture2dRenderer;

/// The renderers of the widget tree's draw passes, borrowed from their owner.
struct WidgetRenderers {
    TextRenderer* text = nullptr;
    PointRenderer* points = nullptr;
    ImageRenderer* images = nullptr;
    Texture2dRenderer* sprites = nullptr;
    Texture2dHintsRenderer* hintSprites = nullptr;
    LineRenderer* lines = nullptr;
    PrimitiveRenderer* primitives = nullptr;
    /// The frame buffer whose depth hides depth-tested lines; may be invalid.
    gfx::FrameBufferHandle depthFrameBuffer;

    bool complete() const noexcept {
        return text && points && images && sprites && hintSprites && lines && primitives;
    }
};

/// What the widget tree root needs of the graphics context: whether the 2-D
/// layer exists, and its renderers. The engine's graphics context implements
/// it; the root draws nothing while `isInitialized` is false.
class WidgetGraphics {
public:
    virtual ~WidgetGraphics() = default;
    virtual bool isInitialized() const = 0;
    virtual WidgetRenderers widgetRenderers() const = 0;
};
