#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/LatLng.h"
#include "poi/MarkColor.h"

/// The group of a user mark: one bit each; masks combine them.
struct POIMarkGroups {
    enum Value : int32_t { None = 0, Favorite = 1, Star = 2, Bookmark = 4, Home = 8 };
};
using POIMarkGroup = POIMarkGroups::Value;

/// The four groups in the order menus and statistics list them.
inline constexpr POIMarkGroup markGroupOrder[] = {POIMarkGroup::Favorite, POIMarkGroup::Star,
                                                  POIMarkGroup::Bookmark, POIMarkGroup::Home};

/// "None", "Favorite", "Star", "Bookmark", "Home"; none for other values.
std::optional<std::string> markGroupEnumName(int32_t group);

/// A user mark: a point of interest flagged by the user (database id of the
/// point) or a free place (database id -1). Unmarking clears `active`; the
/// mark stays stored and is synchronised like any other edit.
///
/// No lock of its own: the marks manager serialises changes of held marks.
class POIMark {
public:
    POIMark() = default;
    /// Active, colour resolved, then normalized.
    POIMark(std::string objectId, int32_t dbid, const LatLng& position, POIMarkGroup group,
            const std::string& colorName, std::string name, std::string editedName,
            int32_t elevationOffset);

    const std::string& objectId() const noexcept { return objectId_; }
    int32_t dbid() const noexcept { return dbid_; }
    bool isActive() const noexcept { return active_ != 0; }
    const LatLng& latLng() const noexcept { return latLng_; }
    const std::string& name() const noexcept { return name_; }
    const std::string& editedName() const noexcept { return editedName_; }
    POIMarkGroup group() const noexcept { return group_; }
    const std::string& colorName() const noexcept { return colorName_; }
    /// The colour the name selects, at the theme shown now.
    RgbaColor color() const noexcept;
    MarkColor colorId() const noexcept { return color_; }
    int32_t elevationOffset() const noexcept { return elevationOffset_; }

    void setObjectId(const std::string& id) { objectId_ = id; }
    void setDbid(int32_t dbid) noexcept { dbid_ = dbid; }
    void setActive(bool active) noexcept { active_ = active ? 1 : 0; }
    void setLatLng(const LatLng& position) noexcept { latLng_ = position; }
    void setName(const std::string& name) { name_ = name; }
    void setEditedName(const std::string& name) { editedName_ = name; }
    void setGroup(POIMarkGroup group) noexcept { group_ = group; }
    void setColor(const std::string& colorName);
    void setElevationOffset(int32_t offset) noexcept { elevationOffset_ = offset; }

    /// Drops the edited name of an inactive mark and one equal to the name,
    /// then trims both names.
    void normalize();

    /// Edited name, else name, else the position text.
    std::string displayName() const;
    std::string toString() const;

    static POIMarkGroup groupFromName(const std::string& name);
    static std::string groupName(int32_t group);
    static std::vector<std::string> groupNames(int32_t mask);
    static std::string groupsText(int32_t mask);
    static std::string groupIconFor(int32_t group);
    std::string groupIcon() const { return groupIconFor(group_); }
    static std::string markerSymbol(int32_t group);

private:
    std::string objectId_ = "new#";
    int32_t dbid_ = -1;
    int32_t active_ = 0;
    LatLng latLng_;
    std::string name_;
    std::string editedName_;
    POIMarkGroup group_ = POIMarkGroup::None;
    std::string colorName_ = "black";
    MarkColor color_ = MarkColor::Black;
    int32_t elevationOffset_ = 0;
};

/// Counts per mark group.
class POIMarkStats {
public:
    void add(int32_t group) { ++counts_[group]; }
    /// -1 for a group never added.
    int32_t count(int32_t group) const;
    std::string toString() const;

private:
    std::map<int32_t, int32_t> counts_;
};
