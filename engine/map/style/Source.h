#pragma once

#include "map/style/Layer.h"
#include "map/style/Observer.h"
#include "map/util/Immutable.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace map {

/// A geographic position in degrees; refuses NaN, a latitude beyond ±90 and an infinite
/// longitude with a domain error.
class LatLng {
public:
    LatLng(double latitude, double longitude);
    double latitude() const noexcept { return lat; }
    double longitude() const noexcept { return lon; }
    friend bool operator==(const LatLng&, const LatLng&) = default;

private:
    double lat;
    double lon;
};

class LatLngBounds {
public:
    /// The smallest bounds holding both positions.
    static LatLngBounds hull(const LatLng& a, const LatLng& b);
    const LatLng& southwest() const noexcept { return sw; }
    const LatLng& northeast() const noexcept { return ne; }
    friend bool operator==(const LatLngBounds&, const LatLngBounds&) = default;

private:
    LatLngBounds(LatLng sw_, LatLng ne_) : sw(sw_), ne(ne_) {}
    LatLng sw;
    LatLng ne;
};

struct Tileset {
    enum class Scheme : uint8_t { XYZ, TMS };
    enum class Encoding : uint8_t { Mapbox, Terrarium };

    std::vector<std::string> tiles;
    uint8_t minZoom = 0;
    uint8_t maxZoom = 22;
    std::string attribution;
    Scheme scheme = Scheme::XYZ;
    Encoding encoding = Encoding::Mapbox;
    std::optional<LatLngBounds> bounds;
};

}  // namespace map

namespace map::style {

enum class SourceType : uint8_t { Vector = 0 };

/// A data set that layers draw from; its state lives in a shared implementation object.
class Source {
public:
    class Impl {
    public:
        Impl(SourceType type_, std::string id_) : type(type_), id(std::move(id_)) {}
        Impl(const Impl&) = default;
        virtual ~Impl() = default;
        virtual std::optional<std::string> getAttribution() const { return std::nullopt; }

        SourceType type;
        std::string id;
    };

    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;
    virtual ~Source() = default;

    /// Whether layers of the kind can draw from this source.
    virtual bool supportsLayerType(const LayerTypeInfo* info) const = 0;
    virtual std::weak_ptr<Source*> makeWeakPtr() const = 0;
    /// A copy of the implementation for a change that is then published.
    virtual std::shared_ptr<Impl> createMutable() const = 0;

    std::string getID() const { return baseImpl->id; }
    const Immutable<Impl>& getImpl() const noexcept { return baseImpl; }
    void setObserver(SourceObserver* observer);

protected:
    explicit Source(Immutable<Impl> impl);

    Immutable<Impl> baseImpl;
    SourceObserver* observer;
};

class VectorSource final : public Source {
public:
    class Impl final : public Source::Impl {
    public:
        explicit Impl(std::string id_) : Source::Impl(SourceType::Vector, std::move(id_)) {}
        std::optional<std::string> getAttribution() const override {
            return tileset ? std::optional<std::string>(tileset->attribution) : std::nullopt;
        }
        std::optional<Tileset> tileset;
    };

    /// The URL or tile set is accepted and not kept: tiles come from the tile store.
    VectorSource(std::string id, const std::variant<std::string, Tileset>& urlOrTileset,
                 std::optional<float> maxZoom = std::nullopt,
                 std::optional<float> minZoom = std::nullopt);
    ~VectorSource() override;

    bool supportsLayerType(const LayerTypeInfo* info) const override;
    std::weak_ptr<Source*> makeWeakPtr() const override { return weakAnchor; }
    std::shared_ptr<Source::Impl> createMutable() const override;

    std::optional<float> getMaxZoom() const noexcept { return maxZoom; }
    std::optional<float> getMinZoom() const noexcept { return minZoom; }

private:
    std::shared_ptr<Source*> weakAnchor;
    std::optional<float> maxZoom;
    std::optional<float> minZoom;
};

}  // namespace map::style
