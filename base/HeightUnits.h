#pragma once

#include <cmath>

/// Heights in feet. Heights are kept in whole metres (a mark's offset too:
/// its store, the bridge and the backend hold whole metres), and every text
/// that shows one in feet, the engine's and the screens' alike, converts it
/// here, so that a list and an editor showing the same height agree.
namespace heightunits {

constexpr double kFeetPerMetre = 3.280839895013;

/// The whole feet a height in whole metres shows as: rounded up. A typed
/// value that this gives back is stored as its metre by `metresOfFeet`
/// rounded to the nearest metre, so showing, typing and storing it again
/// changes nothing.
inline long long feetShown(long long metres) {
    // Kept within the result's range (a 32-bit height is far inside it).
    constexpr double kLimit = 9.0e18;
    const double feet = std::ceil(static_cast<double>(metres) * kFeetPerMetre);
    return static_cast<long long>(std::fmax(-kLimit, std::fmin(feet, kLimit)));
}

/// Feet in metres, not rounded.
inline double metresOfFeet(double feet) { return feet / kFeetPerMetre; }

}  // namespace heightunits
