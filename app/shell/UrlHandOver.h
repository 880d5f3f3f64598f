#pragma once

#include <functional>
#include <optional>
#include <string>

#include "shell/ShellUtilities.h"
#include "shell/ShellViewPoint.h"

/// What an orvanta:// link hands to the panorama screen, which acts on it
/// in its next frame: a viewpoint (with the direction to look in when the
/// link names one; a part it does not name is NaN), or a shared photo (with the viewpoint and direction of
/// the link when it has them).
class UrlHandOver {
public:
    enum class Type { none = 0, url = 1, image = 2 };

    Type loadstartupType = Type::none;
    std::optional<shell::ViewPoint> loadstartupViewpoint;
    std::optional<RgbaImage> loadstartupImage;
    std::optional<shell::AziAlt> loadstartupAziAlt;

    /// Reads the photo the share hand-over left; an empty image when it
    /// cannot be read or decoded.
    std::function<RgbaImage()> readSharedPhoto;
    /// Tells the user about a link that was taken but could not be used:
    /// the text's key in the tables, and its English text.
    std::function<void(const std::string& key, const std::string& fallback)> reportProblem;

    /// True when the link was taken. A link of another scheme, or without a
    /// valid position and without "image", is refused; the pending viewpoint
    /// is replaced (also by none) by every orvanta:// link.
    bool openUrl(const std::string& text);
};
