#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "core/LatLng.h"
#include "core/ObserverList.h"
#include "core/ReflectiveEnum.h"

/// One observable process-wide setting: a value and the observers that the
/// setter calls, synchronously and in registration order, whenever the value
/// really changes. UI thread only.
template <typename T>
class Setting {
public:
    constexpr explicit Setting(T initial) : value_(std::move(initial)) {}
    Setting(const Setting&) = delete;
    Setting& operator=(const Setting&) = delete;

    const T& get() const noexcept { return value_; }
    operator const T&() const noexcept { return value_; }

    /// Stores the value and calls every observer with it, unless it equals
    /// the current one (compared with ==, floats included). An observer that
    /// throws stops the calls and the exception reaches the caller.
    void set(const T& value) {
        if (value == value_) {
            return;
        }
        value_ = value;
        const T current = value_;  // observers may set again while being called
        observers_.fire(current);
    }
    Setting& operator=(const T& value) {
        set(value);
        return *this;
    }

    /// Appends an observer; observers are never removed.
    void observe(std::function<void(const T&)> observer) { observers_.add(std::move(observer)); }
    ObserverList<T>& observers() noexcept { return observers_; }

private:
    T value_;
    ObserverList<T> observers_;
};

ORVANTA_REFLECTIVE_ENUM(Theme, Light = 0, Dark = 1);
ORVANTA_REFLECTIVE_ENUM(Projection, Perspective = 0, Cylindrical = 1);
ORVANTA_REFLECTIVE_ENUM(DataFormat, LegacyTiles = 0, MercatorTiles = 1);
ORVANTA_REFLECTIVE_ENUM(PostProcessing, Default = 0, Terrain, Depth, WorldPos, Map, UVCoords,
                        ViewRay, WireFrame, Slope, Distance, Elevation, Heading, AmbientLight,
                        DiffuseLight, AmbientDiffuse, Shadow, Dithering, Distering2, Simplex,
                        Hatching, CrossHatching, HatchingNoise, IsoLines, TextureMapping,
                        PerlinNoise, Sandbox, Sandbox2, Sandbox3);
ORVANTA_REFLECTIVE_ENUM(MapTileSource, None = 0, OrvantaOvt = 1, StamenTonerLight = 2,
                        StamenTerrain = 3, OSMAnd = 4, StaticImage = 5);
ORVANTA_REFLECTIVE_ENUM(DemoLocation, Uetliberg = 0, MtBlanc = 1, Island = 2, Kerguelen = 3,
                        UsaWest = 4, Fidji = 5, Uetliberg_MtBlanc = 6, Uetliberg_Island = 7);

/// 0 metric; any other value imperial.
using DistanceUnit = int32_t;
/// 0, 1, 2; 2 the largest.
using FontSizeSetting = int32_t;

/// Index of a post-processing mode among the declared values.
ReflectiveEnumLookup postProcessingIndex(int value) noexcept;
/// Index of a map tile source among the declared values.
ReflectiveEnumLookup mapTileSourceIndex(int value) noexcept;

/// Device-specific corrections of the motion and camera paths.
struct SensorCorrections {
    float azimuthOffset = 0.0f;
    bool azimuthInverted = false;
    int32_t orientationOffset = 0;
    bool orientationInverted = false;
    int32_t cameraOffset = 0;
    bool cameraInverted = false;

    friend bool operator==(const SensorCorrections&, const SensorCorrections&) = default;
};

/// The engine's global display settings. The shell pushes its stored values
/// through the bridge at start-up and on every change; engine components
/// register observers and react within the setter's call.
class EngineSettings {
public:
    static inline constinit Setting<Theme> theme{Theme::Light};
    static inline constinit Setting<Projection> projection{Projection::Perspective};
    static inline constinit Setting<DistanceUnit> distanceUnit{0};
    static inline constinit Setting<FontSizeSetting> fontSize{0};
    static inline constinit Setting<CoordinateFormat> coordinateFormat{1};
    static inline constinit Setting<bool> showElevations{true};
    static inline constinit Setting<bool> showSun{true};
    static inline constinit Setting<bool> showMoon{false};
    static inline constinit Setting<bool> showCoordinateGrid{false};
    /// Metres.
    static inline constinit Setting<float> visibilityRange{312474.5625f};
    static inline constinit Setting<int> minimalElevation{0};
    /// `POIMarkGroup` bits.
    static inline constinit Setting<int> markGroupFilter{0};
    static inline constinit Setting<float> fovCorrection{1.0f};
    static inline constinit Setting<SensorCorrections> sensorCorrections{SensorCorrections{}};
    static inline constinit Setting<DataFormat> dataFormat{DataFormat::MercatorTiles};
    /// The vector map is kept with the offline areas whatever the map
    /// source: a shell without an online map shows the installed one.
    static inline constinit Setting<bool> offlineMap{false};

    /// Base address of the service server for online references of a peak.
    static const std::string& serviceServer();
    /// The application's version text; "not set" until the shell sets it.
    static std::string& versionInfo();
};

/// "settings \n" followed by the data format and every correction that is
/// not at its default, one line each.
std::string settingsStatusText();
