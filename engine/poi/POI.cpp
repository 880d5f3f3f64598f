/*
 * Holds the fixed data of one point and the state computed for it relative to the current
 * observer. A new observer position sets the point back to an untested stage, and a later
 * visibility test stores either a result or the hidden level. The numeric state lives in separate
 * atomics, while the name and the mark link share textMutex_. Label text is put together on
 * request from the mark, the name and the elevation.
 */
#include "poi/POI.h"

#include <bit>
#include <cmath>
#include <numbers>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "core/Localization.h"
#include "core/SmallMath.h"
#include "data/MetadataReader.h"
#include "poi/POIMark.h"
#include "core/UnitTexts.h"

namespace {

// Both floats travel as bit patterns in one 64-bit value, `first` in the upper half, so one atomic
// store replaces the pair and a reader never gets one old and one new coordinate.
uint64_t pack(PointF p) noexcept {
    return (static_cast<uint64_t>(std::bit_cast<uint32_t>(p.first)) << 32) |
           std::bit_cast<uint32_t>(p.second);
}

PointF unpack(uint64_t v) noexcept {
    return {std::bit_cast<float>(static_cast<uint32_t>(v >> 32)),
            std::bit_cast<float>(static_cast<uint32_t>(v))};
}

}  // namespace

POI::POI(uint32_t id, const WorldMeters& worldPosition, PointF position, std::string name,
         std::string regions, int16_t elevation, int16_t calcElevation, uint64_t typeAndImportance,
         uint8_t linkFlags)
    : id_(id),
      worldPosition_(worldPosition),
      position_(position),
      type_(static_cast<uint32_t>(typeAndImportance >> 32)),
      linkFlags_(linkFlags),
      importance_(0),
      regions_(std::move(regions)),
      elevation_(elevation),
      calcElevation_(calcElevation),
      visibleElevation_(calcElevation),
      visiblePosition_(pack(position)),
      name_(std::move(name)) {
    // Until updateObserver is called, azimuth and distance are measured from the origin of the
    // local frame.
    setRelative(position);
    // The distance is cut to whole metres, so a point less than 1 m from the origin keeps
    // importance 0.
    if (distance() > 0)
        importance_ = static_cast<int16_t>(static_cast<uint32_t>(typeAndImportance));
}

// The importance is narrowed to 32 bits before it is merged, so a negative one cannot spill into
// the type bits: -1 becomes 0xffffffff in the lower half and is read back as -1.
POI::POI(const MetadataEntry& record, std::string name, std::string regions, PointF position)
    : POI(static_cast<uint32_t>(record.id), record.position, position, std::move(name),
          std::move(regions), record.elevation, record.calcElevation,
          (static_cast<uint64_t>(static_cast<uint32_t>(record.type)) << 32) |
              static_cast<uint32_t>(static_cast<int32_t>(record.importance)),
          record.extra) {}

std::string POI::name() const {
    std::lock_guard lock(textMutex_);
    return name_;
}

void POI::setName(const std::string& name) {
    std::lock_guard lock(textMutex_);
    name_ = name;
}

PointF POI::visiblePosition() const noexcept {
    return unpack(visiblePosition_.load(std::memory_order_relaxed));
}

std::shared_ptr<POIMark> POI::mark() const {
    std::lock_guard lock(textMutex_);
    return mark_;
}

void POI::setMark(std::shared_ptr<POIMark> mark) {
    // Declared before the lock and so destroyed after it: if this was the last reference, the old
    // mark is freed with textMutex_ already released.
    std::shared_ptr<POIMark> previous;
    std::lock_guard lock(textMutex_);
    previous = std::exchange(mark_, std::move(mark));
}

bool POI::hasActiveMark() const {
    // The local shared pointer keeps the mark alive for the test even if another thread replaces
    // the link meanwhile.
    const auto linked = mark();
    return linked && linked->isActive();
}

// `first` grows southwards and `second` eastwards. An offset of (-100, 0) gives -4096 units, and
// -4096 + 20480 = 16384 wraps to 0, north; (0, 100) gives 0 units and ends at 4096, east.
int16_t POI::azimuthOf(PointF offset) noexcept {
    const double angle = std::atan2(static_cast<double>(offset.first), offset.second);
    const long units = std::lround(angle * 16384.0 / (2.0 * std::numbers::pi));
    long azimuth = (units + 20480) % 16384;
    if (azimuth < 0)
        azimuth += 16384;
    return static_cast<int16_t>(azimuth);
}

void POI::setRelative(PointF relative) noexcept {
    azimuth_.store(azimuthOf(relative), std::memory_order_relaxed);
    distance_.store(static_cast<int32_t>(relative.length()), std::memory_order_relaxed);
}

void POI::updateObserver(PointF observer) {
    stage_.store(CalcStage::None, std::memory_order_relaxed);
    visiblePosition_.store(pack(position_), std::memory_order_relaxed);
    visibleHeight_.store(0, std::memory_order_relaxed);
    setRelative(PointF(position_.first - observer.first, position_.second - observer.second));
}

void POI::setVisibilityResult(int16_t level, int16_t visibleElevation, PointF visiblePosition,
                              int16_t referenceElevation) {
    // Above level 2 the visible height keeps its earlier value. Below that it is the part of the
    // slope in sight: 1500 seen over a reference of 1200 gives 300.
    if (level <= 2)
        visibleHeight_.store(static_cast<int16_t>(visibleElevation - referenceElevation),
                             std::memory_order_relaxed);
    visibleElevation_.store(visibleElevation, std::memory_order_relaxed);
    visiblePosition_.store(pack(visiblePosition), std::memory_order_relaxed);
    stage_.store(CalcStage::All, std::memory_order_relaxed);
    // Stored last with release order: a reader that gets this level through visibleLevel() also
    // sees the values stored above.
    visibleLevel_.store(level, std::memory_order_release);
}

void POI::resetVisibility(CalcStage stage) {
    stage_.store(stage, std::memory_order_relaxed);
    // kHidden is 32767, so isVisibleAtHeight fails for any lower eye height. Position and
    // elevation of the last result are left in place.
    visibleLevel_.store(kHidden, std::memory_order_release);
}

// Mask 0 switches the filter off and also passes points without a mark. Otherwise one shared bit
// is enough: mask 6 passes group 4 but not group 1.
bool POI::matchesMarkFilter(int32_t mask) const {
    if (mask == 0)
        return true;
    const auto linked = mark();
    return linked && linked->isActive() && (linked->group() & mask) != 0;
}

float POI::elevationAngle(float observerHeight) const noexcept {
    const int32_t d = distance();
    const float rise =
        static_cast<float>(calcElevation()) - static_cast<float>(curvatureDrop(d)) - observerHeight;
    // atan2 also copes with distance 0, where a positive rise gives a right angle.
    return std::atan2(rise, static_cast<float>(d));
}

std::string POI::displayName(bool elevationWhenUnnamed) const {
    const auto linked = mark();
    if (linked && linked->isActive() && !linked->editedName().empty())
        return linked->editedName();
    std::string text = name();
    if (text.empty() && elevation() > 0 && elevationWhenUnnamed)
        return heightToString(elevation());
    return text;
}

std::string POI::toString() const {
    std::string text =
        fmt::format("{}: az:{}, daz:{}, e:{} ({}), p:{}, p:{}, n:{} visible: {}", id_,
                    position_.azimuth(), azimuth(), calcElevation(), visibleElevation(),
                    importance_, position_.toString(), name(), visibleLevel());
    // The letters add up: flags 5 append ", l:wg".
    if (linkFlags_ != 0) {
        text += ", l:";
        if (linkFlags_ & 1)
            text += "w";
        if (linkFlags_ & 2)
            text += "o";
        if (linkFlags_ & 4)
            text += "g";
    }
    return text;
}

const char* calcStageName(POI::CalcStage stage) noexcept {
    switch (stage) {
        case POI::CalcStage::All:
            return "All";
        case POI::CalcStage::Terrain:
            return "Terrain";
        default:
            return "None";
    }
}

// Reads groups of four characters, two for the country and two for the region, with "__" for no
// region. "CHVSCHBEIT__" gives the CH name with " (VS, BE)", then ", " and the IT name. Only the
// previous country is remembered, so groups of one country must stand together.
std::string formatRegions(const std::string& regions) {
    std::string text;
    std::string previousCountry;
    std::string separator;
    bool open = false;
    // A rest of fewer than four characters at the end is ignored.
    for (std::size_t i = 0; i + 4 <= regions.size(); i += 4) {
        const std::string country = regions.substr(i, 2);
        const std::string region = regions.substr(i + 2, 2);
        if (country != previousCountry) {
            if (open)
                text += ")";
            previousCountry = country;
            text += separator + countryDisplayName(country);
            if (region != "__") {
                text += " (" + region;
                open = true;
            } else {
                open = false;
            }
            separator = ", ";
        } else if (region != "__") {
            text += ", " + region;
            open = true;
        }
    }
    if (open)
        text += ")";
    return text;
}
