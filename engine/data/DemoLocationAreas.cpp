/*
 * Turns compact tables of column and row ranges into flat lists of area tiles. Each table
 * describes one location as ColumnGroup entries; append unrolls them, and demoLocationAreas picks
 * the table or pair of tables for a location number. The tables are constant, and each call builds
 * a new vector that belongs to the caller.
 */
#include "data/DemoLocationAreas.h"

#include <span>

namespace {

/// Columns `first` to `last`, each with the rows of the given ranges.
struct ColumnGroup {
    int first;
    int last;
    // Inclusive low and high pairs. More than one pair leaves gaps, as in column 110 of kIsland,
    // where {78, 79} and {81, 81} give rows 78, 79 and 81.
    std::vector<std::pair<int, int>> rows;
};

const std::vector<ColumnGroup> kUetliberg = {
    {129, 129, {{92, 96}}}, {130, 130, {{91, 96}}}, {131, 136, {{91, 97}}},
    {137, 137, {{91, 96}}}, {138, 138, {{92, 96}}},
};

const std::vector<ColumnGroup> kMtBlanc = {
    {128, 128, {{93, 97}}}, {129, 129, {{92, 97}}}, {130, 130, {{92, 98}}}, {131, 132, {{92, 97}}},
    {133, 134, {{92, 98}}}, {135, 136, {{92, 97}}}, {137, 137, {{93, 96}}},
};

const std::vector<ColumnGroup> kIsland = {
    {108, 108, {{79, 79}}},           {109, 109, {{79, 79}}}, {110, 110, {{78, 79}, {81, 81}}},
    {111, 112, {{78, 78}, {80, 82}}}, {113, 117, {{80, 82}}}, {118, 118, {{81, 81}}},
    {122, 122, {{83, 83}}},
};

const std::vector<ColumnGroup> kKerguelen = {
    {176, 178, {{162, 163}}},
    {179, 180, {{165, 165}}},
};

const std::vector<ColumnGroup> kUsaWest = {
    {39, 39, {{94, 100}}},
    {40, 45, {{94, 101}}},
};

// Straddles the date line: columns 253 to 255 and 0 to 2.
const std::vector<ColumnGroup> kFidji = {
    {0, 0, {{139, 142}}},     {1, 1, {{138, 138}, {140, 142}}},
    {2, 2, {{137, 139}}},     {253, 253, {{136, 136}, {140, 140}}},
    {254, 255, {{139, 141}}},
};

void append(std::vector<AreaTile>& out, std::span<const ColumnGroup> groups) {
    for (const ColumnGroup& group : groups) {
        for (int column = group.first; column <= group.last; ++column) {
            for (const auto& [low, high] : group.rows) {
                for (int row = low; row <= high; ++row) {
                    // The row comes first in AreaTile, while the tables lead with the column;
                    // swapping the two would still compile, as both are int.
                    out.push_back(AreaTile{row, column});
                }
            }
        }
    }
}

}  // namespace

std::vector<AreaTile> demoLocationAreas(int location) {
    std::vector<AreaTile> out;
    switch (location) {
        case 0:
            append(out, kUetliberg);
            break;
        case 1:
            append(out, kMtBlanc);
            break;
        case 2:
            append(out, kIsland);
            break;
        case 3:
            append(out, kKerguelen);
            break;
        case 4:
            append(out, kUsaWest);
            break;
        case 5:
            append(out, kFidji);
            break;
        case 6:
            // These two lists overlap: row 93 of column 129, for example, is added by both, so the
            // 64 and 60 tiles give 124 entries with repeats.
            append(out, kUetliberg);
            append(out, kMtBlanc);
            break;
        case 7:
            append(out, kUetliberg);
            append(out, kIsland);
            break;
        default:
            break;
    }
    return out;
}
