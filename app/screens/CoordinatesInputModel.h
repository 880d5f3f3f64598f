#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/RegisterLocalizations.h"
#include "shell/ShellViewPoint.h"

/// What the coordinates input needs of the engine (absent engine: `present` false).
class CoordinatesInputEngine {
public:
    virtual ~CoordinatesInputEngine() = default;
    virtual bool present() const = 0;
    virtual shell::LatLng targetViewpointCoords() = 0;
    /// The engine's coordinate parser; none when it refuses the text.
    virtual std::optional<shell::LatLng> parseCoords(const std::string& text) = 0;
    virtual void startLoadingViewpoint(const shell::ViewPoint& viewpoint) = 0;
    /// 1 decimal, 0 degrees-minutes-seconds.
    virtual int coordinateFormat() const = 0;
};

/// The screen on which a latitude and a longitude are typed, as degrees,
/// minutes and seconds or as decimal degrees; the signs live only in the
/// two switches, every field holds a magnitude.
class CoordinatesInputModel {
public:
    static constexpr std::uint32_t kSourceCoordinatesInput = 5;
    static constexpr double kDefaultLatitude = 46.537222, kDefaultLongitude = 8.126111;

    struct Hooks {
        std::function<std::string()> clipboardText;
        /// Shows a toast of a localisation key for 3 seconds.
        std::function<void(const std::string& key)> toast;
        /// Pops the screen; empty without a navigation stack.
        std::function<void()> pop;
        /// Tells why the typed place is refused (the screen stays).
        std::function<void(const std::string& text)> refused;
    };

    CoordinatesInputModel(std::shared_ptr<CoordinatesInputEngine> engine, const LocalizedStrings& strings,
                          Hooks hooks);

    static constexpr const char* kTitleKey = "coordinates_input";

    void viewWillAppear();
    void switchChanged();
    /// Loads the typed place; a decimal field that is no number, or a place
    /// outside the link parser's range (|lat| <= 90, |lng| <= 180), is
    /// refused with a message instead.
    void gotoPressed();

    /// The labels of the segments: "N", "S", "W", "E" as the person's
    /// language writes them (German east "O").
    std::string hemisphereLetter(char hemisphere) const;

    /// Segment 0 north, 1 south; segment 0 west, 1 east.
    int switchLatNS = 0, switchLngEW = 1;
    bool latMinusVisible = false, lngMinusVisible = false;
    bool degreeViewVisible = true, decimalViewVisible = false;
    std::string latHour, latMin, latSec, lngHour, lngMin, lngSec;
    std::string latDecimal, lngDecimal;

private:
    void refuse(const std::string& text);

    std::shared_ptr<CoordinatesInputEngine> engine_;
    const LocalizedStrings& strings_;
    Hooks hooks_;
};
