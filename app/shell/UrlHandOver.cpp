#include "shell/UrlHandOver.h"

#include <spdlog/spdlog.h>

#include <iostream>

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
        RgbaImage image = readSharedPhoto ? readSharedPhoto() : RgbaImage{};
        if (image.empty()) {
            // Taken, but the photo is gone: say so rather than drop it unseen.
            if (reportProblem)
                reportProblem("The shared photo could not be read.");
            return true;
        }
        loadstartupImage = std::move(image);
        loadstartupAziAlt = shell::AziAlt::fromQueryItems(&link->queryItems);
        loadstartupType = Type::image;
        return true;
    }
    if (!loadstartupViewpoint)
        return false;
    spdlog::info("app: url received: {}", loadstartupViewpoint->description());
    loadstartupType = Type::url;
    return true;
}
