#pragma once

// The value objects that carry the engine's simple values across the bridge.
// They hold no engine state: bridge methods copy values into and out of them
// at the call. Every field is a property whose getter and setter take the
// object's lock, so a reader on another thread sees the old or the new value
// whole. After construction every number is 0 and every string null.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

/// A text that may be absent (the platform's null string).
using BridgeString = std::optional<std::string>;

/// One field of a value object, read and written whole under its own lock.
template <typename T>
class BridgeProperty {
public:
    BridgeProperty() = default;
    BridgeProperty(const BridgeProperty& other) : value_(other.get()) {}
    BridgeProperty& operator=(const BridgeProperty& other) {
        if (this != &other)
            set(other.get());
        return *this;
    }

    T get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void set(T value) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }

private:
    mutable std::mutex mutex_;
    T value_{};
};

/// A point of the shell's screen, in pixels (x to the right, y down).
struct BridgePoint {
    double x = 0.0;
    double y = 0.0;
};

/// A rectangle of the shell: origin and size.
struct BridgeRect {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
};

/// A region on the globe in degrees.
struct BridgeBounds {
    double west = 0.0;
    double south = 0.0;
    double east = 0.0;
    double north = 0.0;
};

/// A platform GPU texture handed to the engine (an OpenGL texture name here)
/// with its size in pixels.
struct BridgeTexture {
    std::uintptr_t handle = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

/// Where the graphics layer draws: the native window and display (an SDL
/// window, or nothing for a headless EGL surfaceless context) and an existing
/// graphics context to use, if any.
struct BridgeSurface {
    void* nativeWindow = nullptr;
    void* nativeDisplay = nullptr;
    void* context = nullptr;
};

/// The motion sensor's rotation matrix, row after row.
struct BridgeRotationMatrix {
    double m11 = 1, m12 = 0, m13 = 0;
    double m21 = 0, m22 = 1, m23 = 0;
    double m31 = 0, m32 = 0, m33 = 1;
};

/// An AR camera transform: four columns c0..c3, each (x, y, z, w).
struct BridgeTransform {
    float columns[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
};

/// A geographic position in degrees (north and east positive).
class LatLng_Bridge {
public:
    virtual ~LatLng_Bridge() = default;
    double latitude() const { return latitude_.get(); }
    void setLatitude(double value) { latitude_.set(value); }
    double longitude() const { return longitude_.get(); }
    void setLongitude(double value) { longitude_.set(value); }

private:
    BridgeProperty<double> latitude_;
    BridgeProperty<double> longitude_;
};

/// A view direction in degrees.
class AziAlt_Bridge {
public:
    virtual ~AziAlt_Bridge() = default;
    double azimut() const { return azimut_.get(); }
    void setAzimut(double value) { azimut_.set(value); }
    double altitude() const { return altitude_.get(); }
    void setAltitude(double value) { altitude_.set(value); }

private:
    BridgeProperty<double> azimut_;
    BridgeProperty<double> altitude_;
};

/// An observer's viewpoint.
class ViewPoint_Bridge {
public:
    virtual ~ViewPoint_Bridge() = default;
    double latitude() const { return latitude_.get(); }
    void setLatitude(double value) { latitude_.set(value); }
    double longitude() const { return longitude_.get(); }
    void setLongitude(double value) { longitude_.set(value); }
    BridgeString name() const { return name_.get(); }
    void setName(BridgeString value) { name_.set(std::move(value)); }
    float elevation() const { return elevation_.get(); }
    void setElevation(float value) { elevation_.set(value); }
    float elevationOffset() const { return elevationOffset_.get(); }
    void setElevationOffset(float value) { elevationOffset_.set(value); }
    float horizaccuracy() const { return horizaccuracy_.get(); }
    void setHorizaccuracy(float value) { horizaccuracy_.set(value); }
    std::uint64_t source() const { return source_.get(); }
    void setSource(std::uint64_t value) { source_.set(value); }
    float gpsaltitude() const { return gpsaltitude_.get(); }
    void setGpsaltitude(float value) { gpsaltitude_.set(value); }
    float vertaccuracy() const { return vertaccuracy_.get(); }
    void setVertaccuracy(float value) { vertaccuracy_.set(value); }

private:
    BridgeProperty<double> latitude_;
    BridgeProperty<double> longitude_;
    BridgeProperty<BridgeString> name_;
    BridgeProperty<float> elevation_;
    BridgeProperty<float> elevationOffset_;
    BridgeProperty<float> horizaccuracy_;
    BridgeProperty<std::uint64_t> source_;
    BridgeProperty<float> gpsaltitude_;
    BridgeProperty<float> vertaccuracy_;
};

/// One HTTP transfer the engine asks the shell to perform.
class DownloadTask_Bridge {
public:
    virtual ~DownloadTask_Bridge() = default;
    std::int32_t taskid() const { return taskid_.get(); }
    void setTaskid(std::int32_t value) { taskid_.set(value); }
    /// Path below the content server's base address.
    BridgeString urlpath() const { return urlpath_.get(); }
    void setUrlpath(BridgeString value) { urlpath_.set(std::move(value)); }
    /// Value of the Range header ("first-last"); empty for a whole file.
    BridgeString httpheaderrange() const { return httpheaderrange_.get(); }
    void setHttpheaderrange(BridgeString value) { httpheaderrange_.set(std::move(value)); }

private:
    BridgeProperty<std::int32_t> taskid_;
    BridgeProperty<BridgeString> urlpath_;
    BridgeProperty<BridgeString> httpheaderrange_;
};

/// A Web-Mercator tile id computed through the engine's tile arithmetic.
class MercatorTile_Bridge {
public:
    /// The all-zero tile.
    MercatorTile_Bridge() = default;
    virtual ~MercatorTile_Bridge() = default;

    /// z = bits 56-63, x = bits 28-55, y = bits 0-27; the hash kept as given
    /// when below 28 << 56 (unsigned), else -1.
    static MercatorTile_Bridge initFromHash(std::int64_t hash);
    /// Hash (z << 56) + (x << 28) + y, or -1 from zoom 28 up.
    static MercatorTile_Bridge initFromZXY(std::int32_t z, std::int32_t x, std::int32_t y);

    std::int32_t z() const { return key_.get().z; }
    std::int32_t x() const { return key_.get().x; }
    std::int32_t y() const { return key_.get().y; }
    std::int64_t hashvalue() const { return key_.get().hash; }
    /// Geographic bounds in degrees: origin (west, south), size (east - west,
    /// north - south).
    BridgeRect bounds() const;

    /// Hashes of the tiles of the zoom covering the box (degrees), in the
    /// engine's order; a box whose west exceeds its east crosses the
    /// antimeridian.
    static std::vector<std::int64_t> _tiles(std::int32_t zoom, double west, double south,
                                            double east, double north);

private:
    /// The engine tile's numbers, copied so that the shell needs no engine type.
    struct Key {
        std::int32_t z = 0, x = 0, y = 0;
        std::int64_t hash = 0;
    };
    static MercatorTile_Bridge of(std::int32_t z, std::int32_t x, std::int32_t y,
                                  std::int64_t hash);

    BridgeProperty<Key> key_;
};
