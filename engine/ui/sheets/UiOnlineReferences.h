#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "ui/widgets/UiViewGroup.h"

class UiButton;
class UiLabel;

/// A row of text links to a peak's entries in the online references
/// (Wikipedia, OpenStreetMap, GeoNames). Only the links whose bit is set are
/// shown, packed from the left; a "-" stands in when none is. Links appear
/// and disappear at once, never half faded.
class UiOnlineReferences : public UiViewGroup {
public:
    static constexpr std::uint8_t kWikipedia = 1;
    static constexpr std::uint8_t kOpenStreetMap = 2;
    static constexpr std::uint8_t kGeoNames = 4;

    UiOnlineReferences(PointF position, Anchor anchor, SizeF size, std::string name);

    /// Shows the links of the bits and places them from the row's left edge,
    /// each as wide as its measured text, two paddings apart.
    void layout() override;
    /// The row fades as a whole; hidden links stay hidden.
    void fadeTo(bool force, float alpha, float seconds) override;
    /// Lays the row out again once the links' texts were measured anew.
    void prepareText(LabelTexture& labels, void* pass) override;

    /// Stores the bits (1 Wikipedia, 2 OpenStreetMap, 4 GeoNames; others
    /// only hide the placeholder) and lays the row out at once.
    void setReferenceFlags(std::uint8_t flags);
    std::uint8_t referenceFlags() const noexcept { return referenceFlags_; }

    std::shared_ptr<UiButton> wikipediaButton() const { return links_[0]; }
    std::shared_ptr<UiButton> osmButton() const { return links_[1]; }
    std::shared_ptr<UiButton> geonamesButton() const { return links_[2]; }
    std::shared_ptr<UiLabel> emptyLabel() const { return emptyLabel_; }

private:
    bool linkShown(std::size_t index) const noexcept;

    std::uint8_t referenceFlags_ = 0;
    std::array<std::shared_ptr<UiButton>, 3> links_;
    std::shared_ptr<UiLabel> emptyLabel_;
    /// The text widths the last layout used.
    std::array<float, 3> laidOutWidths_{};
};
