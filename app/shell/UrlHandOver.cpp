/*
 * Turns a link's text into pending start-up state, which the owner reads from the public fields.
 * The scheme is checked first, then the viewpoint is replaced, and the presence of "image" decides
 * between the photo path and the plain viewpoint path. The type is set last on both paths, once
 * the fields it stands for are filled.
 */
#include "shell/UrlHandOver.h"

#include <spdlog/spdlog.h>

#include <iostream>
#include <limits>

#include "shell/AppLink.h"

bool UrlHandOver::openUrl(const std::string& text) {
    const auto link = AppLink::parse(text);
    if (!link || link->scheme != "orvanta")
        return false;
    loadstartupViewpoint = shell::ViewPoint::fromQueryItems(&link->queryItems);
    if (queryItemValue(&link->queryItems, "image")) {
        const auto date = queryItemValue(&link->queryItems, "date");
        std::cout << "url args " << text << " "
                  << (loadstartupViewpoint ? loadstartupViewpoint->description() : "none") << " "
                  << date.value_or("none") << std::endl;
        // Without a reader the image is empty and takes the same path as an unreadable photo.
        RgbaImage image = readSharedPhoto ? readSharedPhoto() : RgbaImage{};
        if (image.empty()) {
            // Taken, but the photo is gone: say so rather than drop it unseen.
            if (reportProblem)
                reportProblem("shared_photo_unreadable", "The shared photo could not be read.");
            return true;
        }
        loadstartupImage = std::move(image);
        loadstartupAziAlt = shell::AziAlt::fromQueryItems(&link->queryItems);
        loadstartupType = Type::image;
        return true;
    }
    // Only a photo link may lack a viewpoint; past this check it can be dereferenced.
    if (!loadstartupViewpoint)
        return false;
    spdlog::info("app: url received: {}", loadstartupViewpoint->description());
    // A link that names a direction looks that way on arrival; what it does
    // not name (NaN) stays the view's own.
    loadstartupAziAlt.reset();
    // Presence counts, not the value: a link with "azi" alone keeps its azimuth and gets NaN as
    // altitude.
    const bool azimuth = queryItemValue(&link->queryItems, "azi").has_value();
    const bool altitude = queryItemValue(&link->queryItems, "alt").has_value();
    if (azimuth || altitude) {
        loadstartupAziAlt = shell::AziAlt::fromQueryItems(&link->queryItems);
        if (!azimuth)
            loadstartupAziAlt->azimut = std::numeric_limits<double>::quiet_NaN();
        if (!altitude)
            loadstartupAziAlt->altitude = std::numeric_limits<double>::quiet_NaN();
    }
    loadstartupType = Type::url;
    return true;
}
