#pragma once

#include <cstdint>

#include "ui/labels/UiPeakLabels.h"

/// The amenity icons of the panorama: a grill with a flickering fire above
/// it (type 99) and farm animals (type 100), each at its POI, shown while the
/// metadata configuration shows the category. Now and then a random icon
/// rocks for a moment.
class UiPOIAmenities : public UiPOIs {
public:
    static constexpr uint32_t kGrill = 99;
    static constexpr uint32_t kFarmAnimals = 100;

    UiPOIAmenities(std::shared_ptr<UiPOIManager> manager, std::string name);

    bool isDirty() const override;
    void clearDirty() override;
    /// Advances the fire, the wiggle choice and the redraw request.
    void update(double seconds) override;
    /// The icons of the shown categories, each at its POI (foreground view).
    void drawSprites(Texture2dRenderer& renderer, void* pass) override;

    /// The sprite name of the fire frame ("amenity_fire_0" .. 3).
    std::string fireSprite() const;
    /// The animal sprite of a POI id and animal frame.
    static const char* animalSprite(uint32_t id, int32_t animalFrame) noexcept;
    /// Draws a random number (the platform's rand by default).
    int (*random)() = nullptr;

    int32_t fireFrame() const noexcept { return fireFrame_; }

private:
    double frameSeconds_ = 0.0;
    double wiggleTimer_ = 0.0;
    double fireClock_ = 0.0;
    int32_t fireFrame_ = 0;
    double animalTimer_ = 0.0;
    int32_t animalFrame_ = 0;
};
