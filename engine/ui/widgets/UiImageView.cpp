/*
 * Shows one picture file on a rounded backing and lets it fade out by itself after a hold time.
 * showImage() only records the path and starts the fades; the file is read in drawImages(), at the
 * first draw that finds no texture. An empty path draws nothing, and the texture is a cache that
 * showImage() and reset() drop.
 */
#include "ui/widgets/UiImageView.h"

#include "ui/data/ThemePalette.h"
#include "ui/renderer/ImageRenderer.h"
#include "ui/renderer/Texture2dRenderer.h"
#include "ui/texture/BgFileReader.h"
#include "ui/texture/BgfxUtils.h"
#include "ui/texture/SpritesTexture.h"
#include "ui/texture/Texture.h"
#include "ui/widgets/SpriteShapes.h"
#include "ui/widgets/UiSprite.h"
#include "ui/widgets/WidgetMetrics.h"

UiImageView::UiImageView(PointF position, Anchor anchor, SizeF size, std::string name)
    : UiButton(position, anchor, size, std::move(name), false, 0.0f) {}

UiImageView::~UiImageView() = default;

void UiImageView::showImage(const std::string& path, float holdSeconds, float fadeInSeconds) {
    imagePath = path;
    // Without this drop the next draw would keep the previous picture, since drawImages() loads
    // only when the pointer is null.
    texture.reset();
    show(fadeInSeconds);
    waitingForShow = true;
    outFade.start(1.0f, 0.0f, 0.4f, holdSeconds);
}

void UiImageView::hide(float seconds) {
    outFade.stop();
    waitingForShow = false;
    UiButton::hide(seconds);
}

void UiImageView::update(double seconds) {
    stepDelayedFadeOut(outFade, waitingForShow, seconds);
    UiButton::update(seconds);
}

void UiImageView::reset() { texture.reset(); }

void UiImageView::drawSprites(Texture2dRenderer& renderer, void*) {
    if (imagePath.empty())
        return;
    const auto& palette = themePalette();
    renderer.setColor(backgroundColor(withAlpha(palette.controlBackgroundAlt, alpha),
                                      withAlpha(*selectedColor, 0.95f * alpha)));
    shapes::drawRoundedRectSdf(renderer, foregroundViewId, renderer.sprites()->find("roundedrect"),
                               frame.centre(), frame.size(), 1.0f, zIndex);
}

void UiImageView::drawImages(ImageRenderer& renderer, void*) {
    if (imagePath.empty())
        return;
    if (!texture) {
        BgFileReader reader("");
        texture = std::make_shared<Texture>(reader, imagePath,
                                            BgfxUtils::colorTextureFormat(gfx::TEXTURE_NONE));
    }
    const auto size = texture->size();
    // A file that gave no usable texture stops here; the pointer stays set, so the file is not
    // read again until the texture is dropped.
    if (size.width <= 0 || size.height <= 0 || !gfx::isValid(texture->handle()))
        return;
    const float margin = 10 * widgets::density();
    const PointF c = frame.centre();
    float m[16];
    spriteTransform(m, c.second, c.first, zIndex);
    // Each axis is scaled on its own, so the picture's proportions are not kept: at density 2 a
    // frame 220 wide and a texture 100 wide give (220 - 20) / 100 = 2.
    m[0] = (frame.size().width - margin) / float(size.width);
    m[5] = (frame.size().height - margin) / float(size.height);
    renderer.draw(foregroundViewId, *texture, m, false, alpha);
}
