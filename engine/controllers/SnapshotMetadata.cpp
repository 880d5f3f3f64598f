/*
 * Turns a photo's viewpoint, camera, visibility, corrections and date into a JSON sidecar and
 * back. Reading runs from the file through the text to the parsed value, from which each part is
 * built by its own fromJson; writing takes the reverse path and ends in compact text with sorted
 * keys. "vp" and "camera" must be present, while the other parts fall back to defaults or stay
 * absent. Malformed content raises an exception on the reading path, whereas file trouble is
 * reported by a null pointer or false. Adding a date works on the raw JSON instead and bypasses
 * the metadata class.
 */
#include "controllers/SnapshotMetadata.h"

#include <spdlog/spdlog.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include <nlohmann/json.hpp>

#include "controllers/CompactJson.h"
#include "core/FileManager.h"
#include "core/SidecarJson.h"
#include "core/ViewPoint.h"

using nlohmann::json;
using sidecar_json::floatOr;
using sidecar_json::floatText;
using sidecar_json::numberOr;

namespace {

/// Truncated towards zero; values beyond the int32 range stop at its ends
/// instead of converting with undefined behaviour.
std::int32_t truncatedInt(double value) {
    constexpr double low = std::numeric_limits<std::int32_t>::min();
    constexpr double high = std::numeric_limits<std::int32_t>::max();
    // Written as a negated comparison so that NaN, for which every ordering test is false, also
    // lands here and gives the lowest value instead of reaching the cast.
    if (!(value >= low))
        return std::numeric_limits<std::int32_t>::min();
    if (value > high)
        return std::numeric_limits<std::int32_t>::max();
    // Both int32 limits are exact as doubles, so whatever gets here fits: -2.7 becomes -2, while
    // 3000000000 has already been cut to 2147483647 above.
    return static_cast<std::int32_t>(std::trunc(value));
}

// Booleans need their own branch because nlohmann's get<double>() throws a type error for them. It
// throws for strings, nulls and nested values too, and that exception passes on to the caller of
// fromJson.
std::int32_t elementInt(const json& element) {
    if (element.is_boolean())
        return element.get<bool>() ? 1 : 0;
    return truncatedInt(element.get<double>());
}

}  // namespace

// ---- Camera ----------------------------------------------------------------------------------

bool SnapshotMetadata::Camera::isNeutral() const {
    // Exact comparison is intended for values that were never changed: they equal the fallbacks in
    // fromJson. The field of view is left out, so a camera that knows only its field of view is
    // still neutral.
    return azimuth_ == 0.0f && altitude_ == 0.0f && horizonRotation_ == 0.0f && zoom_ == 1.0f;
}

json SnapshotMetadata::Camera::toJson() const {
    return json{{"azi", azimuth_},
                {"alt", altitude_},
                {"fovx", fieldOfView_},
                {"zoom", zoom_},
                {"horzrot", horizonRotation_}};
}

// The keys must match those in toJson. A value that is not an object gives the default camera, and
// a missing key takes its own fallback, such as 45 for "fovx", so partial sidecars still load.
SnapshotMetadata::Camera SnapshotMetadata::Camera::fromJson(const json& value) {
    if (!value.is_object())
        return Camera();
    return Camera(floatOr(value, "azi", 0.0f), floatOr(value, "alt", 0.0f),
                  floatOr(value, "fovx", 45.0f), floatOr(value, "zoom", 1.0f),
                  floatOr(value, "horzrot", 0.0f));
}

std::string SnapshotMetadata::Camera::debugText() const {
    return "azi: " + floatText(azimuth_) + ", alt: " + floatText(altitude_) +
           ", fovx: " + floatText(fieldOfView_) + ", zoom: " + floatText(zoom_) +
           ", horzrot: " + floatText(horizonRotation_);
}

// ---- Visibility ------------------------------------------------------------------------------

json SnapshotMetadata::Visibility::toJson() const {
    return json{{"range", range_},
                {"minimalelevation", minimalElevation_},
                {"hiddenpois", hiddenPois_}};
}

SnapshotMetadata::Visibility SnapshotMetadata::Visibility::fromJson(const json& value) {
    if (!value.is_object())
        return Visibility();
    Visibility visibility(truncatedInt(numberOr(value, "range", kDefaultRange)),
                          truncatedInt(numberOr(value, "minimalelevation", 0.0)));
    const auto hidden = value.find("hiddenpois");
    // Null is treated like a missing key: no hidden peaks, with the range and minimal elevation
    // already read kept.
    if (hidden == value.end() || hidden->is_null())
        return visibility;
    if (hidden->is_array()) {
        for (const json& element : *hidden)
            visibility.addHiddenPoi(elementInt(element));
    } else {
        // Whatever is neither null nor an array goes through elementInt, so 17 gives the list
        // [17], while a string throws.
        visibility.addHiddenPoi(elementInt(*hidden));  // a single number: a list of one
    }
    return visibility;
}

std::string SnapshotMetadata::Visibility::debugText() const {
    std::string text = "range: " + std::to_string(range_ / 1000) + "km, minelev: " +
                       std::to_string(minimalElevation_) + "m, hiddenindex: ";
    for (std::size_t i = 0; i < hiddenPois_.size(); ++i) {
        if (i > 0)
            text += ", ";
        text += std::to_string(hiddenPois_[i]);
    }
    return text;
}

// ---- SnapshotMetadata ------------------------------------------------------------------------

SnapshotMetadata::SnapshotMetadata(std::shared_ptr<ViewPoint> viewPoint, const Camera& camera,
                                   const Visibility& visibility,
                                   std::shared_ptr<DateTime> dateTime)
    : SnapshotMetadata(std::move(viewPoint), camera, visibility, Corrections(),
                       std::move(dateTime)) {}

// A null viewpoint is replaced by an empty one, which lets correctedViewPoint, toJson and
// debugText dereference viewPoint_ unchecked. A null date is kept and means that no date is known.
SnapshotMetadata::SnapshotMetadata(std::shared_ptr<ViewPoint> viewPoint, const Camera& camera,
                                   const Visibility& visibility, const Corrections& corrections,
                                   std::shared_ptr<DateTime> dateTime)
    : viewPoint_(viewPoint ? std::move(viewPoint) : std::make_shared<ViewPoint>("")),
      dateTime_(std::move(dateTime)),
      camera_(camera),
      visibility_(visibility),
      corrections_(corrections) {}

// Without valid corrections the stored viewpoint itself is returned, so a change made through the
// result also changes this metadata. With corrections the caller gets a separate copy.
std::shared_ptr<ViewPoint> SnapshotMetadata::correctedViewPoint() const {
    if (!corrections_.isValid())
        return viewPoint_;
    auto copy = std::make_shared<ViewPoint>(*viewPoint_);
    copy->setElevationOffset(corrections_.elevationOffset());
    // The elevation offset is applied whenever the corrections are valid, but the position only if
    // it is valid itself. A correction of height alone thus keeps the original place.
    if (corrections_.position().isValid())
        copy->setLatLng(corrections_.position());
    return copy;
}

std::shared_ptr<json> SnapshotMetadata::toJson() const {
    // nlohmann's default json keeps objects in a std::map: keys come out in
    // ascending byte order, as the file format wants.
    auto out = std::make_shared<json>(json::object());
    json& j = *out;
    j["vp"] = *viewPoint_->toJson();
    // An unknown date leaves the key out instead of writing null, since fromJson asks for a string
    // wherever the key exists and would throw on null.
    if (dateTime_)
        j["datetime"] = dateTime_->toIsoString();
    j["camera"] = camera_.toJson();
    j["visibility"] = visibility_.toJson();
    if (corrections_.isValid())
        j["corrections"] = corrections_.toJson();
    return out;
}

std::string SnapshotMetadata::toJsonText() const {
    return compactSortedJson(*toJson());
}

// Uses at() for the required parts, which throws if the key is missing or the value is not an
// object. The optional parts go through find() and get default objects when absent.
std::shared_ptr<SnapshotMetadata> SnapshotMetadata::fromJson(const json& value) {
    auto viewPoint = ViewPoint::fromJson(value.at("vp"));
    // A "vp" whose "wgs" holds no usable position is written back without
    // "wgs", which reads as the empty invalid viewpoint: read it as that
    // one now, so a sidecar reads the same before and after a save.
    if (!viewPoint->latLng().isValid())
        viewPoint = std::make_shared<ViewPoint>("");
    // Only the presence of "camera" is enforced: a missing key throws, but a value of the wrong
    // kind, such as null, gives the default camera.
    const Camera camera = Camera::fromJson(value.at("camera"));
    std::shared_ptr<DateTime> dateTime;
    if (const auto found = value.find("datetime"); found != value.end())
        dateTime = DateTime::fromIsoString(found->get<std::string>());
    const auto visibility = value.find("visibility");
    const auto corrections = value.find("corrections");
    return std::make_shared<SnapshotMetadata>(
        std::move(viewPoint), camera,
        visibility == value.end() ? Visibility() : Visibility::fromJson(*visibility),
        corrections == value.end() ? Corrections() : Corrections::fromJson(*corrections),
        std::move(dateTime));
}

std::shared_ptr<SnapshotMetadata> SnapshotMetadata::fromJsonText(const std::string& text) {
    return fromJson(json::parse(text));
}

std::string SnapshotMetadata::debugText() const {
    std::string text = "snapshot:\n";
    text += "vp:          " + viewPoint_->debugText() + "\n";
    if (dateTime_)
        text += "datetime:    " + dateTime_->toString() + "\n";
    text += "camera:      " + camera_.debugText() + "\n";
    text += "visibility:  " + visibility_.debugText() + "\n";
    // Corrections are printed even when invalid, unlike in toJson, which omits them.
    text += "corrections: " + corrections_.debugText() + "\n";
    return text;
}

// ---- files -----------------------------------------------------------------------------------

std::string sidecarPathFor(const std::string& imagePath) { return imagePath + ".json"; }

// Callers face two kinds of failure: null when the file cannot be opened, and an exception when
// the content is not usable JSON or lacks a required part. An empty file is of the second kind,
// because parsing empty text throws.
std::shared_ptr<SnapshotMetadata> readSidecarFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return nullptr;
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad())
        return nullptr;
    return SnapshotMetadata::fromJsonText(content.str());
}

// Edits the parsed JSON directly, so keys that SnapshotMetadata does not know survive, which a
// round trip through that class would lose. Unlike readSidecarFile it catches parse errors and
// returns false.
bool addSidecarDate(const std::string& path, const DateTime& date) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream content;
    content << in.rdbuf();
    json value;
    try {
        value = json::parse(content.str());
    } catch (const std::exception& e) {
        spdlog::error("snapshot: cannot read sidecar {}: {}", path, e.what());
        return false;
    }
    // The check must precede the assignment: indexing an array by a key throws, and indexing null
    // would silently turn it into an object holding nothing but the date.
    if (!value.is_object())
        return false;
    // Replaces a date that is already there.
    value["datetime"] = date.toIsoString();
    const std::string text = compactSortedJson(value);
    if (!FileManager::writeFile(path, reinterpret_cast<const std::uint8_t*>(text.data()),
                                text.size())) {
        spdlog::error("snapshot: cannot write sidecar {}", path);
        return false;
    }
    return true;
}

// False means the text did not reach the file, so the caller must go on treating its changes as
// unsaved.
bool writeSidecarFile(const SnapshotMetadata& metadata, const std::string& path) {
    const std::string text = metadata.toJsonText();
    if (!FileManager::writeFile(path, reinterpret_cast<const std::uint8_t*>(text.data()),
                                text.size())) {
        spdlog::error("snapshot: cannot write sidecar {}", path);
        return false;
    }
    return true;
}
