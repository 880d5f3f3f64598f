#include <algorithm>
#include <limits>
#include <optional>

#include "core/ScreenViews.h"
#include "poi/POI.h"
#include "poi/POIMark.h"
#include "ui/labels/UiVisiblePOIs.h"

namespace {

constexpr float kDiagonal = 0.7071067811865476f;

/// Whether the label's pill would end beyond the right edge of a view
/// `width` pixels wide. The pill runs from the anchor along the diagonal for
/// the text (and the mark's icon) and ends about a line further right with
/// its round cap; it starts about 1.3 lines left of the anchor. A label cut
/// there shows only the start of its name, which reads as another name: it
/// is shown whole or not at all. One whose pill starts beyond the edge shows
/// nothing yet; it is let in so that the label comes in at once when the
/// view turns towards it.
bool cutAtTheRightEdge(const UiPOI& entry, float width, const LabelMetrics& m) {
    const float anchor = (entry.x + 1.0f) * width / 2.0f;
    if (anchor - 1.3f * m.lineHeight() >= width)
        return false;
    const float text = (entry.width() + entry.iconWidth()) * m.textScale * kDiagonal;
    return !(anchor + text + 1.1f * m.lineHeight() <= width);
}

/// How far the label rises above the band line on its diagonal: its text
/// and the mark's icon, and for an active mark the shift that makes room
/// for the mark's symbol at its foot.
float diagonalRise(const UiPOI& entry, const LabelMetrics& m) {
    const float text = (entry.width() + entry.iconWidth()) * m.textScale * kDiagonal;
    const float shift = entry.hasActiveMark() ? 16.0f * m.scale * m.textScale * kDiagonal : 0.0f;
    return text + shift;
}

/// Whether the label would end above the top edge of the view: it needs
/// the room the band measures for it (its rise and a line) above the band
/// line, `bandRow` pixels below the top. Like a label cut at a side, it is
/// shown whole or not at all.
bool cutAtTheTopEdge(const UiPOI& entry, float bandRow, const LabelMetrics& m) {
    return !(bandRow - diagonalRise(entry, m) - m.lineHeight() >= 0.0f);
}

}  // namespace

std::shared_ptr<UiPOI> UiVisiblePeakLabels::createEntry(const std::shared_ptr<POI>& poi) {
    return std::make_shared<UiPeakLabel>(poi, true);
}

void UiVisiblePeakLabels::animate(double seconds) {
    UiVisiblePOIs::animate(seconds);
    if (!bandAnimation_.step(static_cast<float>(seconds)))
        return;
    const float value = bandAnimation_.value();
    if (value != band_) {
        band_ = value;
        dirty_ = true;
    }
}

float UiVisiblePeakLabels::bandEdge() const {
    const float live =
        liveHeight_ > 0.0f ? liveHeight_ : static_cast<float>(std::max(screenDisplay().height, 1));
    return 1.0f - 2.0f * band_ / live;
}

bool UiVisiblePeakLabels::admit(const UiPOI& entry, float width, float height,
                                float distanceLimit) const {
    const POI& poi = *entry.poi;
    if (static_cast<float>(poi.distance()) > distanceLimit)
        return false;
    if (entry.y > bandEdge())
        return false;
    if (const auto mark = poi.mark(); mark && !mark->isActive() && static_cast<int32_t>(poi.id()) < 0)
        return false;
    // A label cut at the left edge shows only the end of its name ("...pf
    // 2571"), which reads as another name: it is shown whole or not at all.
    // Its pill starts about 1.3 lines left of the anchor (the name's origin
    // a diagonal line to the left, the glyphs rising from there).
    if (!((entry.x + 1.0f) * width / 2.0f >= 1.3f * metrics.lineHeight()))
        return false;
    if (cutAtTheRightEdge(entry, width, metrics))
        return false;
    if (cutAtTheTopEdge(entry, (1.0f - bandEdge()) * height / 2.0f, metrics))
        return false;
    if (fitToScreen) {
        const float s = metrics.scale * metrics.textScale;
        if (!(entry.x > (s * metrics.fontSize * kDiagonal * 2.0f) / width - 1.0f))
            return false;
        const float room = width - 0.707f * (1.1f * s + 0.7f * entry.width());
        if (!(entry.x < room * 2.0f / width - 1.0f))
            return false;
    }
    return true;
}

void UiVisiblePeakLabels::computeBandLimits() { computeBandLimits(LabelMetrics::current()); }

void UiVisiblePeakLabels::computeBandLimits(const LabelMetrics& m) {
    bandMin_ = std::max(110.0f * m.scale, std::min(m.height / 3.25f, 200.0f * m.scale));
    bandMax_ = m.height * 0.5f;
}

float UiVisiblePeakLabels::extent(float a, float b, const LabelMetrics& m) const {
    // The room of the longest label, a mark's icon and shift included.
    float highest = 0.0f;
    for (const auto& entry : currentList_)
        if (!entry->poi->isHidden() && entry->x > a && entry->x < b)
            highest = std::max(highest, diagonalRise(*entry, m));
    return highest + m.fontSize * m.scale * m.textScale;
}

float UiVisiblePeakLabels::gap(float a, float b, const LabelMetrics& m) const {
    float highest = -1.0f;
    for (const auto& entry : currentList_)
        if (!entry->poi->isHidden() && entry->x > a && entry->x < b)
            highest = std::max(highest, entry->y);
    return m.height * (1.0f - highest) / 2.0f - 5.0f * m.scale;
}

float UiVisiblePeakLabels::clampBand(float v) const { return std::max(bandMin_, std::min(v, bandMax_)); }

void UiVisiblePeakLabels::animateBandTo(float target, float duration) {
    // The band is re-evaluated every frame: a movement already heading for
    // the same edge runs on, or restarting it each frame would never arrive.
    if (bandAnimation_.isActive() && bandAnimation_.to() == target)
        return;
    bandAnimation_.start(band_, target, duration, 0.0f);
}

void UiVisiblePeakLabels::updateBand() { updateBand(LabelMetrics::current()); }

float UiVisiblePeakLabels::clampGap(float v, const LabelMetrics& m) const {
    // Peaks reaching into the band push it up past its usual minimum, as
    // far as the widest label in view still fits above them (and never
    // below 110 points): on a short window the minimum is a third of the
    // height, and the highest summits, standing in it, had no label.
    const float fits = std::max(110.0f * m.scale, extent(-1.2f, 0.8f, m));
    return std::max(std::min(bandMin_, fits), std::min(v, bandMax_));
}

std::optional<UiVisiblePeakLabels::BandMove> UiVisiblePeakLabels::nextBandMove(
    const LabelMetrics& m) const {
    const float g1 = clampGap(gap(-1.2f, 0.8f, m), m);
    if (g1 > band_) {
        // Growing, the band stops above the peaks it would reach.
        const float t = std::min(clampBand(extent(-0.8f, 0.6f, m)), g1);
        if (t > band_)
            return BandMove{t, 0.15f};
        return std::nullopt;
    }
    const float g3 = clampGap(gap(-0.3f, 0.3f, m), m);
    if (g3 < band_)
        return BandMove{g3, 0.0f};
    const float g2 = clampGap(gap(-0.6f, 0.6f, m), m);
    if (g2 < band_)
        return BandMove{g2, 0.02f};
    if (band_ != g1)
        return BandMove{g1, 0.15f};
    return std::nullopt;
}

void UiVisiblePeakLabels::updateBand(const LabelMetrics& m) {
    const auto move = nextBandMove(m);
    if (!move)
        return;
    if (move->duration == 0.0f)
        setBandNow(move->target);
    else
        animateBandTo(move->target, move->duration);
}

bool UiVisiblePeakLabels::bandAtRest() const {
    return !bandAnimation_.isActive() && !nextBandMove(metrics);
}

void UiVisiblePeakLabels::setBandNow(float height) {
    bandAnimation_.stop();
    band_ = height;
    dirty_ = true;
}

void UiVisiblePeakLabels::resetBand(int32_t displayMode) {
    if (holdBand) {
        holdBand = false;
        return;
    }
    if (displayMode == 2) {
        holdBand = true;
        return;
    }
    bandAnimation_.stop();
    band_ = bandMin_;
}
