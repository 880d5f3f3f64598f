#pragma once

#include <vector>

#include "core/WorldMeters.h"

/// The area tiles of the built-in demo locations (the values of
/// `DemoLocation`), column by column, rows ascending within a column. The two
/// combined locations give both lists one after the other, so tiles in both
/// appear twice. Any other value gives an empty list.
std::vector<AreaTile> demoLocationAreas(int location);
