/*
 * Draws grills with a flickering fire and farm animals at the screen positions of the manager's
 * active labels. Each update advances the fire and now and then sets one amenity rocking;
 * drawSprites then reads the entries' position, alpha and wiggle angle and draws the matching
 * sprites from the atlas. The active map also holds labels of other kinds, so entries are checked
 * by cast or POI type before use.
 */
#include "ui/labels/UiPOIAmenities.h"

#include <cmath>
#include <cstdlib>
#include <iterator>

#include "poi/MetadataConfig.h"
#include "poi/POI.h"
#include "ui/data/ThemePalette.h"
#include "ui/labels/SpriteTransform.h"
#include "ui/labels/UiPOIManager.h"
#include "ui/renderer/Texture2dRenderer.h"
#include "ui/texture/SpritesTexture.h"

UiPOIAmenities::UiPOIAmenities(std::shared_ptr<UiPOIManager> manager, std::string name)
    : UiPOIs(std::move(manager), std::move(name)) {}

// Entries carry their own flags for fades and wiggles, so one changed entry is enough to need a
// redraw.
bool UiPOIAmenities::isDirty() const {
    if (dirty)
        return true;
    for (const auto& [poi, entry] : manager_->poiLabels().activeMap())
        if (entry->isDirty())
            return true;
    return false;
}

void UiPOIAmenities::clearDirty() {
    dirty = false;
    for (const auto& [poi, entry] : manager_->poiLabels().activeMap())
        entry->clearDirty();
}

std::string UiPOIAmenities::fireSprite() const { return "amenity_fire_" + std::to_string(fireFrame_); }

// The id fixes the animal, so a POI keeps its kind between frames: id 5 leaves 2 and is a pig. The
// frame number matters only for the cat, which alternates between two sprites.
const char* UiPOIAmenities::animalSprite(uint32_t id, int32_t animalFrame) noexcept {
    switch (id % 3) {
    case 2:
        return "pig";
    case 1:
        return "cow";
    default:
        return animalFrame % 2 != 0 ? "cat1" : "cat2";
    }
}

void UiPOIAmenities::update(double seconds) {
    UiPOIs::update(seconds);
    // Kept for drawSprites, which receives no time of its own and advances the animal clock by
    // this step.
    frameSeconds_ = seconds;
    wiggleTimer_ += seconds;
    fireClock_ += seconds;
    if (fireClock_ > 0.15) {
        // Cycles through frames 0 to 3, moving on once more than 0.15 s have gathered.
        fireFrame_ = fireFrame_ >= 3 ? 0 : fireFrame_ + 1;
        fireClock_ = 0.0;
    }
    const auto& active = manager_->poiLabels().activeMap();
    if (wiggleTimer_ > 2.0) {
        const auto draw = random ? random : &std::rand;
        const long long n = static_cast<long long>(active.size());
        // The two extra values mean that some rounds pick nobody: with 3 entries the result is 0
        // to 4, and 3 and 4 fall through. They also keep the divisor above zero when the map is
        // empty.
        const long long i = draw() % (n + 2);
        if (i < n) {
            auto it = active.begin();
            std::advance(it, i);
            // The active entries mix amenities with other labels.
            if (auto* amenity = dynamic_cast<UiPOIAmenity*>(it->second.get())) {
                // In double: rand() × 3 overflows an int.
                const double seconds = static_cast<double>(draw()) * 3.0 / 2147483648.0 + 1.0;
                // A draw of 1073741824 gives 1.5 + 1 = 2.5 seconds of rocking; the shortest is 1
                // second.
                amenity->startWiggle(static_cast<float>(seconds));
            }
        }
        // Reset even if no amenity was picked, so the next try comes after another two seconds.
        wiggleTimer_ = 0.0;
    }
    // Fire and cats change frames without touching any entry's dirty flag, so the set asks for a
    // redraw as long as it has entries.
    if (!active.empty())
        markDirty();
}

void UiPOIAmenities::drawSprites(Texture2dRenderer& renderer, void*) {
    animalTimer_ += frameSeconds_;
    if (animalTimer_ > 0.3) {
        ++animalFrame_;
        animalTimer_ = 0.0;
    }
    if (!renderer.sprites())
        return;
    const SpritesTexture& atlas = *renderer.sprites();
    const LabelMetrics m = LabelMetrics::current();
    const bool grills = MetadataConfig::isAmenityShown(static_cast<int>(kGrill));
    const bool animals = MetadataConfig::isAmenityShown(static_cast<int>(kFarmAnimals));
    auto scaled = [](Color c, float f) { return Color(c.r * f, c.g * f, c.b * f, c.a * f); };
    // The fire flickers at its own size; the grill and the animals follow
    // the text size.
    auto draw = [&](const std::string& sprite, PointF at, float angle, const Color& color,
                    float scale) {
        // Rotation and uniform scale in one 2x2 part, with columns (c, s) and (-s, c).
        const float c = std::cos(angle) * scale, s = std::sin(angle) * scale;
        float transform[16];
        spriteTransform(transform, at, c, s, -s, c, zIndex);
        renderer.setColor(color);
        renderer.drawSpriteSdf(foregroundViewId, atlas.find(sprite), transform, {0.0f, 0.0f});
    };
    for (const auto& [poi, entry] : manager_->poiLabels().activeMap()) {
        if (poi->isHidden())
            continue;
        const float alpha = entry->alpha;
        // Turns normalised coordinates into (vertical, horizontal) pixels, flipping y because it
        // points up: x = 0.5 and y = 0.5 on a 1000 x 800 display give 200 down and 750 across.
        const PointF p((1.0f - entry->y) * m.height / 2.0f, (entry->x + 1.0f) * m.width / 2.0f);
        // The active entries mix amenities with other labels.
        const auto* amenity = dynamic_cast<const UiPOIAmenity*>(entry.get());
        const float angle = amenity ? amenity->wiggleAngle() : 0.0f;
        if (poi->type() == kGrill && grills) {
            const auto& palette = themePalette().members();
            // Vertical pixels grow downwards, so the subtraction lifts the fire 10 points above
            // the grill's position. Its angle stays 0 while the grill rocks.
            draw(fireSprite(), PointF(p.first - 10.0f * m.scale, p.second), 0.0f,
                 scaled(*palette[26], alpha), 1.0f);
            draw("amenity_grill", p, angle, scaled(*palette[4], alpha), m.textScale);
        } else if (poi->type() == kFarmAnimals && animals) {
            const char* sprite = animalSprite(poi->id(), animalFrame_);
            switch (poi->id() % 3) {
            case 2:
                // The pig turns ten times as far as the others: a wiggle of 10 degrees becomes
                // 100.
                draw(sprite, p, 10.0f * angle, Color(0xE6 / 255.0f, 0x9E / 255.0f, 0x70 / 255.0f, alpha),
                     m.textScale);
                break;
            case 1:
                draw(sprite, p, angle, Color(0x9F / 255.0f, 0x70 / 255.0f, 0xE6 / 255.0f, alpha),
                     m.textScale);
                break;
            default:
                draw(sprite, p, angle,
                     scaled(Color(0.0f, 0.6766274571418762f, 0.9530588388442993f, 1.0f), alpha),
                     m.textScale);
            }
        }
    }
}
