/*
 * Holds a user mark's data and turns its group bits and colour name into the texts, icon names and
 * symbols used for display. The constructor normalizes the names, but the setters store them as
 * given until normalize is called. Lookups for one group expect a single bit and fall back for
 * other values, while those taking a mask walk markGroupOrder, which fixes the order of their
 * results.
 */
#include "poi/POIMark.h"

#include <cctype>

#include "core/EngineSettings.h"
#include "core/Localization.h"

namespace {

// Independent of the locale and defined for negative char values, which std::isspace is not, so
// bytes of UTF-8 letters are kept.
bool isCSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Both loops stop where begin meets end, so blank text gives an empty string.
std::string trimmed(const std::string& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isCSpace(text[begin]))
        ++begin;
    while (end > begin && isCSpace(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

}  // namespace

std::optional<std::string> markGroupEnumName(int32_t group) {
    // Matches single values only: 3, Favorite and Star combined, gives nullopt.
    switch (group) {
        case POIMarkGroup::None:
            return "None";
        case POIMarkGroup::Favorite:
            return "Favorite";
        case POIMarkGroup::Star:
            return "Star";
        case POIMarkGroup::Bookmark:
            return "Bookmark";
        case POIMarkGroup::Home:
            return "Home";
        default:
            return std::nullopt;
    }
}

POIMark::POIMark(std::string objectId, int32_t dbid, const LatLng& position, POIMarkGroup group,
                 const std::string& colorName, std::string name, std::string editedName,
                 int32_t elevationOffset)
    : objectId_(std::move(objectId)),
      dbid_(dbid),
      active_(1),
      latLng_(position),
      name_(std::move(name)),
      editedName_(std::move(editedName)),
      group_(group),
      elevationOffset_(elevationOffset) {
    setColor(colorName);
    normalize();
}

RgbaColor POIMark::color() const noexcept {
    // Resolved at each call, so a theme change shows without updating the mark.
    return markColorValue(color_, currentThemeDarkness());
}

void POIMark::setColor(const std::string& colorName) {
    colorName_ = colorName;
    color_ = markColorFromName(colorName);
}

void POIMark::normalize() {
    // The edited name is erased, not hidden: activating the mark again does not bring it back.
    if (active_ == 0)
        editedName_.clear();
    if (editedName_ == name_)
        editedName_.clear();
    name_ = trimmed(name_);
    editedName_ = trimmed(editedName_);
}

std::string POIMark::displayName() const {
    if (!editedName_.empty())
        return editedName_;
    if (!name_.empty())
        return name_;
    // Reached only when both names are empty; the text follows the current coordinate format
    // setting.
    return latLng_.toString(EngineSettings::coordinateFormat.get());
}

std::string POIMark::toString() const {
    std::string text = objectId_.empty() ? "-" : objectId_;
    text += ", " + std::to_string(dbid_);
    text += active_ ? ", active" : ", inactive";
    text += ", " + latLng_.toString(1);
    text += ", " + markGroupEnumName(group_).value_or("");
    text += ", " + colorName_ + ", " + name_ + ", " + editedName_;
    if (elevationOffset_ > 0)
        text += ", eo: " + std::to_string(elevationOffset_) + "m";
    return text;
}

POIMarkGroup POIMark::groupFromName(const std::string& name) {
    std::string lower = name;
    // Folds ASCII letters only, so "HOME" gives Home; empty or unknown text ends as Favorite.
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    if (lower == "star")
        return POIMarkGroup::Star;
    if (lower == "bookmark")
        return POIMarkGroup::Bookmark;
    if (lower == "home")
        return POIMarkGroup::Home;
    return POIMarkGroup::Favorite;
}

std::string POIMark::groupName(int32_t group) {
    switch (group) {
        case POIMarkGroup::Star:
            return "star";
        case POIMarkGroup::Bookmark:
            return "bookmark";
        case POIMarkGroup::Home:
            return "home";
        // None and combined masks land here too, so only the four single groups survive a round
        // trip through groupFromName.
        default:
            return "favorite";
    }
}

std::vector<std::string> POIMark::groupNames(int32_t mask) {
    std::vector<std::string> names;
    // Mask 10 holds Star (2) and Home (8) and gives "star", "home"; mask 0 gives an empty list.
    for (POIMarkGroup group : markGroupOrder) {
        if (mask & group)
            names.push_back(groupName(group));
    }
    return names;
}

std::string POIMark::groupsText(int32_t mask) {
    std::string text;
    for (const std::string& name : groupNames(mask)) {
        if (!text.empty())
            text += " | ";
        // The group name completes the localization key, as in "mark_group_star", so renaming a
        // group in groupName also changes the key looked up here.
        text += localizedString("mark_group_" + name);
    }
    return text;
}

std::string POIMark::groupIconFor(int32_t group) {
    switch (group) {
        case POIMarkGroup::Favorite:
            return "mark_favorite";
        case POIMarkGroup::Star:
            return "mark_star";
        case POIMarkGroup::Bookmark:
            return "mark_bookmark";
        case POIMarkGroup::Home:
            return "mark_home";
        default:
            return "flag";
    }
}

std::string POIMark::markerSymbol(int32_t group) {
    switch (group) {
        case POIMarkGroup::Favorite:
            return "heart";
        case POIMarkGroup::Star:
            return "star";
        case POIMarkGroup::Bookmark:
            return "library";
        case POIMarkGroup::Home:
            return "triangle";
        default:
            return "marker";
    }
}

int32_t POIMarkStats::count(int32_t group) const {
    const auto it = counts_.find(group);
    // Uses find because operator[] would insert a zero entry, and -1 must keep meaning that the
    // group was never added.
    return it == counts_.end() ? -1 : it->second;
}

std::string POIMarkStats::toString() const {
    std::string text;
    // Each group in markGroupOrder has an enum name, so the optional is never empty here; a new
    // entry needs its case in markGroupEnumName first.
    for (POIMarkGroup group : markGroupOrder)
        text += *markGroupEnumName(group) + ": " + std::to_string(count(group)) + ", ";
    return text;
}
