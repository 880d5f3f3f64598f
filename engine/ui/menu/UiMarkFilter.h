#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ui/widgets/UiViewGroup.h"

class UiButton;
class UiLabel;
class UiToggleButton;

/// The bar at the bottom centre of the panorama screens that restricts the
/// labels to peaks marked in chosen groups: one toggle per mark group with
/// the group's mark count beside it, and a reset button above the row. It
/// reports the OR of the checked groups' bits to `filterListeners`, once per
/// toggle that changes, so listeners see every intermediate mask.
/// UI thread only.
class UiMarkFilter : public UiViewGroup {
public:
    struct FilterItem {
        FilterItem(std::uint32_t group, std::string name);

        /// Empty until `setItems`.
        std::shared_ptr<UiToggleButton> button;
        std::shared_ptr<UiLabel> label;
        /// One mark-group bit: favourite 1, star 2, bookmark 4, home 8.
        std::uint32_t group;
        /// The group's sprite, also the toggle's name and icon.
        std::string name;
    };

    /// `step`: width of one toggle slot (the layout button size); `gap`: the
    /// space between slots (the padding).
    UiMarkFilter(PointF position, Anchor anchor, SizeF size, std::string name, float step,
                 float gap);
    ~UiMarkFilter() override;

    void layout() override;
    void drawSprites(Texture2dRenderer& renderer, void* pass) override;

    /// One item per mark group, favourite, star, bookmark, home, named by the
    /// group's icon.
    static std::vector<std::shared_ptr<FilterItem>> makeFilterItems();
    /// Builds the toggles and count labels (empty pointers dropped); does
    /// nothing once items exist.
    void setItems(const std::vector<std::shared_ptr<FilterItem>>& newItems);
    bool hasItems() const noexcept { return !items.empty(); }
    /// The count beside every item of the group: "" below 0, else the number.
    void setCount(std::uint32_t group, int count);
    /// Checks the toggles to match `newMask` (each change is reported) and
    /// stores it, bits without a toggle included.
    void setFilterMask(int newMask);

    /// Reset button: unchecks everything, then reports the final 0.
    void onReset();
    /// Checked listener of every toggle: reports the mask of the checked toggles.
    void onItemToggled(bool checked);

    float step;
    float gap;
    std::shared_ptr<UiButton> resetButton;
    ListenerList<int> filterListeners;
    std::vector<std::shared_ptr<FilterItem>> items;
    int mask = 0;
};
