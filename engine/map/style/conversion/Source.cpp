/*
 * Reads tilesets and vector sources from style JSON. The source converter takes either a URL or an
 * inline tileset, which it reads with the Tileset converter, and hands the result to VectorSource
 * together with optional zoom limits. The Tileset converter names the exact problem in its
 * message, while the source converter replaces most failures with a single "not supported"
 * message. Both share readZoom for their zoom members.
 */
#include "map/style/conversion/Source.h"

#include <algorithm>
#include <cmath>

namespace map::style::conversion {
namespace {

/// A zoom member when present: a number from 0 to 255. False when present and refused.
bool readZoom(const Convertible& value, std::string_view name, std::optional<float>& out) {
    // An absent member counts as success and leaves out empty, so callers can tell "not given"
    // from "given as 0".
    const auto member = objectMember(value, name);
    if (!member)
        return true;
    const auto number = toNumber(*member);
    // Written as a negated range so that NaN, which fails both comparisons, is refused too. The
    // range is that of uint8_t, which the Tileset converter casts to.
    if (!number || !(*number >= 0 && *number <= 255))
        return false;
    out = *number;
    return true;
}

}  // namespace

std::optional<Tileset> Converter<Tileset>::operator()(const Convertible& value,
                                                      Error& error) const {
    Tileset result;
    const auto tiles = objectMember(value, "tiles");
    if (!tiles || !isArray(*tiles)) {
        error.message = "source must have tiles";
        return std::nullopt;
    }
    // An empty array passes and gives a tileset without URLs; a single entry that is not a string
    // fails the whole tileset.
    for (std::size_t i = 0; i < arrayLength(*tiles); ++i) {
        auto url = toString(arrayMember(*tiles, i));
        if (!url) {
            error.message = "source tiles member must be a string";
            return std::nullopt;
        }
        result.tiles.push_back(std::move(*url));
    }
    // Any value but "tms", including one that is not a string, leaves the default scheme without
    // an error. The encoding below follows the same rule with "terrarium".
    if (const auto scheme = objectMember(value, "scheme")) {
        if (toStringView(*scheme) == std::optional<std::string_view>("tms"))
            result.scheme = Tileset::Scheme::TMS;
    }
    if (const auto encoding = objectMember(value, "encoding")) {
        if (toStringView(*encoding) == std::optional<std::string_view>("terrarium"))
            result.encoding = Tileset::Encoding::Terrarium;
    }
    std::optional<float> minZoom;
    std::optional<float> maxZoom;
    if (!readZoom(value, "minzoom", minZoom)) {
        error.message = "invalid minzoom";
        return std::nullopt;
    }
    if (!readZoom(value, "maxzoom", maxZoom)) {
        error.message = "invalid maxzoom";
        return std::nullopt;
    }
    // Assigned only when given, so the tileset's own defaults survive. The cast drops a fraction:
    // 14.7 becomes 14.
    if (minZoom)
        result.minZoom = static_cast<uint8_t>(*minZoom);
    if (maxZoom)
        result.maxZoom = static_cast<uint8_t>(*maxZoom);
    if (const auto attribution = objectMember(value, "attribution")) {
        auto text = toString(*attribution);
        if (!text) {
            error.message = "source attribution must be a string";
            return std::nullopt;
        }
        result.attribution = std::move(*text);
    }
    if (const auto bounds = objectMember(value, "bounds")) {
        if (!isArray(*bounds) || arrayLength(*bounds) != 4) {
            error.message = "bounds must be an array with left, bottom, top, and right values";
            return std::nullopt;
        }
        // Order is left, bottom, right, top, that is west, south, east, north.
        double edges[4];
        for (std::size_t i = 0; i < 4; ++i) {
            const auto number = toDouble(arrayMember(*bounds, i));
            // NaN has to be stopped here, because it compares false with everything and would pass
            // both order checks below.
            if (!number || std::isnan(*number)) {
                error.message = "bounds array must contain numeric longitude and latitude values";
                return std::nullopt;
            }
            edges[i] = *number;
        }
        double left = edges[0];
        // Latitudes are limited before they are compared, so a bottom of 95 and a top of 100 both
        // become 90 and pass as equal.
        double bottom = std::clamp(edges[1], -90.0, 90.0);
        double right = edges[2];
        double top = std::clamp(edges[3], -90.0, 90.0);
        if (bottom > top) {
            error.message = "bounds bottom latitude must be smaller than top latitude";
            return std::nullopt;
        }
        if (left > right) {
            error.message = "bounds left longitude should be less than right longitude";
            return std::nullopt;
        }
        // Longitudes are limited only after the order check: -200 and 200 become -180 and 180.
        left = std::max(-180.0, left);
        right = std::min(180.0, right);
        result.bounds = LatLngBounds::hull(LatLng(bottom, left), LatLng(top, right));
    }
    return result;
}

std::optional<std::unique_ptr<Source>> Converter<std::unique_ptr<Source>>::operator()(
    const Convertible& value, Error& error, const std::string& id) const {
    if (!isObject(value)) {
        error.message = "source must be an object";
        return std::nullopt;
    }
    const auto typeMember = objectMember(value, "type");
    if (!typeMember) {
        error.message = "source must have a type";
        return std::nullopt;
    }
    const auto type = toString(*typeMember);
    if (!type) {
        error.message = "source type must be a string";
        return std::nullopt;
    }
    // Vector is the one source type built here; the message names the type that was given.
    if (*type != "vector") {
        error.message = "source type " + *type + " not supported";
        return std::nullopt;
    }

    // Collects the failures below, so that each of them ends in the same message with the source
    // id.
    bool refused = false;
    std::variant<std::string, Tileset> urlOrTileset;
    // A url takes precedence: when it is present, inline tiles are not read, and a url that is not
    // a string refuses the source instead of falling back to them.
    if (const auto url = objectMember(value, "url")) {
        auto text = toString(*url);
        if (text)
            urlOrTileset = std::move(*text);
        else
            refused = true;
    } else if (objectMember(value, "attribution")) {
        // An inline source with an attribution is refused before its tiles are read, whatever the
        // attribution holds.
        refused = true;
    } else {
        // A separate error object keeps the tileset's detailed message out of the caller's error,
        // which gets the common one below.
        Error tilesetError;
        auto tileset = convert<Tileset>(value, tilesetError);
        if (tileset)
            urlOrTileset = std::move(*tileset);
        else
            refused = true;
    }
    // Read from the source object for both forms, since a url brings no tileset to take limits
    // from. They stay empty when absent.
    std::optional<float> maxZoom;
    std::optional<float> minZoom;
    if (!refused && (!readZoom(value, "maxzoom", maxZoom) || !readZoom(value, "minzoom", minZoom)))
        refused = true;
    if (refused) {
        error.message = "Source '" + id + "' not supported";
        return std::nullopt;
    }
    return std::unique_ptr<Source>(
        std::make_unique<VectorSource>(id, urlOrTileset, maxZoom, minZoom));
}

}  // namespace map::style::conversion
