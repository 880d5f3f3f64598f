#pragma once

#include <memory>
#include <string>

#include "ui/widgets/UiButton.h"

class Texture;

/// A button showing a picture from a file on a rounded background; it can
/// show the picture for a while and then fade itself out.
class UiImageView : public UiButton {
public:
    UiImageView(PointF position, Anchor anchor, SizeF size, std::string name);
    ~UiImageView() override;

    /// Stops the delayed fade-out, then hides.
    void hide(float seconds) override;
    void update(double seconds) override;
    /// Drops the texture; the next draw loads it again.
    void reset() override;
    void drawSprites(Texture2dRenderer& renderer, void* pass) override;
    void drawImages(ImageRenderer& renderer, void* pass) override;

    /// Fades in over `fadeInSeconds`, stays `holdSeconds`, fades out
    /// linearly over 0.4 s. An empty path shows the view with nothing in it.
    virtual void showImage(const std::string& path, float holdSeconds, float fadeInSeconds);

    UiAnimation outFade;
    bool waitingForShow = false;
    std::string imagePath;
    std::shared_ptr<Texture> texture;
};
