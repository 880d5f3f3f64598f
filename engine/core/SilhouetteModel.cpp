/*
 * Keeps the per-column horizon tables and the line store built from them in step. Construction and
 * reset both empty the columns first and the store after them. A reset also raises the generation,
 * by which a pass can tell that the tables changed under it. The index checks throw before an
 * accessor can touch a table out of range.
 */
#include "core/SilhouetteModel.h"

#include <string>

#include "core/Exceptions.h"

SilhouetteModel::SilhouetteModel(const LinesFactory& makeLines) {
    // The factory gets the model before its tables are filled, so it may keep the reference but
    // must not read them yet.
    if (makeLines)
        lineStore_ = makeLines(*this);
    clearColumns();
    eyeElevation = 0;
    if (lineStore_)
        lineStore_->clear();
}

// The line store goes first (it points back into the tables).
SilhouetteModel::~SilhouetteModel() {
    lineStore_.reset();
}

void SilhouetteModel::clearColumns() noexcept {
    slotPasses.fill(0);
    maxSlope.fill(kNoSlope);
    maxSlopeElevation.fill(0.0f);
    maxSlopeDistance.fill(0.0f);
    ridgeCount.fill(0);
}

void SilhouetteModel::reset(int eyeElevationMetres) noexcept {
    generation_.fetch_add(1, std::memory_order_acq_rel);
    clearColumns();
    // Only the low 16 bits are kept: 40000 would be stored as -25536.
    eyeElevation = static_cast<std::int16_t>(static_cast<std::uint16_t>(eyeElevationMetres));
    if (lineStore_)
        lineStore_->clear();
}

int SilhouetteModel::checkedColumn(int column) {
    if (column < 0 || column >= kColumns)
        throw ArgumentOutOfRangeException("silhouette: column " + std::to_string(column) +
                                          " outside 0.." + std::to_string(kColumns - 1));
    return column;
}

int SilhouetteModel::checkedSlot(int slot) {
    if (slot < 0 || slot >= kSlots)
        throw ArgumentOutOfRangeException("silhouette: slot " + std::to_string(slot) +
                                          " outside 0.." + std::to_string(kSlots - 1));
    return slot;
}

std::size_t SilhouetteModel::ridgeIndex(int column, int ridge) {
    checkedColumn(column);
    if (ridge < 0 || ridge >= kRidges)
        throw ArgumentOutOfRangeException("silhouette: ridge " + std::to_string(ridge) +
                                          " outside 0.." + std::to_string(kRidges - 1));
    // The ridges of one column lie side by side: column 2, ridge 5 is entry 2 * 48 + 5 = 101.
    return static_cast<std::size_t>(column) * kRidges + static_cast<std::size_t>(ridge);
}
