/*
 * Checks geographic positions and implements the sources that layers draw from. A source shares
 * its state as an immutable implementation, and createMutable copies that for a change. A static
 * observer that does nothing stands in for a null one, so the pointer can be used without a test.
 */
#include "map/style/Source.h"

#include <cmath>
#include <stdexcept>

namespace map {

LatLng::LatLng(double latitude, double longitude) : lat(latitude), lon(longitude) {
    // NaN needs its own test: it compares false with everything, so the range check below would
    // let it through.
    if (std::isnan(lat))
        throw std::domain_error("latitude must not be NaN");
    if (std::isnan(lon))
        throw std::domain_error("longitude must not be NaN");
    if (std::fabs(lat) > 90.0)
        throw std::domain_error("latitude must be between -90 and 90");
    if (std::isinf(lon))
        throw std::domain_error("longitude must not be infinite");
}

LatLngBounds LatLngBounds::hull(const LatLng& a, const LatLng& b) {
    // Each axis is sorted separately: (10, 50) and (20, 40) give southwest (10, 40) and northeast
    // (20, 50).
    return LatLngBounds(LatLng(std::min(a.latitude(), b.latitude()),
                               std::min(a.longitude(), b.longitude())),
                        LatLng(std::max(a.latitude(), b.latitude()),
                               std::max(a.longitude(), b.longitude())));
}

}  // namespace map

namespace map::style {
namespace {

SourceObserver& nullSourceObserver() {
    static SourceObserver observer;
    return observer;
}

}  // namespace

Source::Source(Immutable<Impl> impl) : baseImpl(std::move(impl)), observer(&nullSourceObserver()) {}

void Source::setObserver(SourceObserver* observer_) {
    observer = observer_ ? observer_ : &nullSourceObserver();
}

VectorSource::VectorSource(std::string id, const std::variant<std::string, Tileset>&,
                           std::optional<float> maxZoom_, std::optional<float> minZoom_)
    : Source(std::make_shared<Impl>(std::move(id))),
      weakAnchor(std::make_shared<Source*>(this)),
      maxZoom(maxZoom_),
      minZoom(minZoom_) {}

VectorSource::~VectorSource() {
    // Weak references find the anchor gone; nothing waits for their holders.
    weakAnchor.reset();
}

// The info is dereferenced unchecked, so it must not be null.
bool VectorSource::supportsLayerType(const LayerTypeInfo* info) const {
    return info->tileKind == LayerTypeInfo::TileKind::Geometry;
}

std::shared_ptr<Source::Impl> VectorSource::createMutable() const {
    // Copies as the derived type, since a copy of the base part would lose the tileset.
    return std::make_shared<Impl>(static_cast<const Impl&>(*baseImpl));
}

}  // namespace map::style
