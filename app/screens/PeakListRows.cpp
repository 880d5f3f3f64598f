/*
 * Turns a peak's mark into what its row shows, and a tap on the row into an action. Both lists
 * share one path: `fillRowMark` sets the row's mark id, `peakRowZone` classifies a tap, and
 * `editPeakMark` uses or creates that id.
 */
#include "screens/PeakListRows.h"

namespace {

constexpr float kTapMargin = 20.0f;

}  // namespace

// Example: 0xFF8000 gives red 1.0, green 128/255 (about 0.5) and blue 0.
void colourFromHex(std::uint32_t hex, float& red, float& green, float& blue) {
    red = static_cast<float>((hex >> 16) & 0xff) / 255.0f;
    green = static_cast<float>((hex >> 8) & 0xff) / 255.0f;
    blue = static_cast<float>(hex & 0xff) / 255.0f;
}

void fillRowMark(PeakRow& row, PeakListMarks& marks) {
    row.markId = marks.markIdOfDbid(row.dbid);
    // An empty id becomes no id, because `editPeakMark` creates a mark only when the optional is
    // unset.
    if (!row.markId || row.markId->empty()) {
        row.markId.reset();
        return;
    }
    if (!marks.markActive(*row.markId))
        return;
    row.groupImage = "mark_" + marks.markGroup(*row.markId);
    row.tinted = true;
    colourFromHex(marks.markColorHex(*row.markId), row.red, row.green, row.blue);
}

PeakRowZone peakRowZone(float x, float y, float leftInset, const RowRect& gotoImage,
                        const RowRect& groupImage) {
    const float px = x - leftInset;
    if (gotoImage.containsGrown(px, y, kTapMargin))
        return PeakRowZone::GoTo;
    if (groupImage.containsGrown(px, y, kTapMargin))
        return PeakRowZone::Group;
    return PeakRowZone::None;
}

void editPeakMark(PeakRow& peak, PeakListMarks& marks, const PeakListNavigation& navigation,
                  std::function<void()> finished) {
    if (!peak.markId) {
        const std::string created =
            marks.createMark(peak.dbid, peak.latitude, peak.longitude, peak.name);
        // Stored in the row so that a second tap edits this mark instead of creating another.
        if (!created.empty())
            peak.markId = created;
    }
    if (peak.markId && navigation.editMark)
        navigation.editMark(*peak.markId, std::move(finished));
}
