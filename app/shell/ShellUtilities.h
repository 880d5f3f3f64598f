#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// Coordinates as the shell writes them: decimal degrees (format code 1) or
/// degrees, minutes (and seconds in the precise form) for any other code.
class LocalizedStrings;

class CoordinatesFormatter {
public:
    struct Dms {
        bool negative = false;
        int degrees = 0, minutes = 0, seconds = 0;
    };
    static Dms toDegreesMinutesSeconds(double degrees);
    /// Minutes and seconds are clamped to 0..59; degrees are not.
    static double fromDegreesMinutesSeconds(bool negative, int degrees, int minutes, int seconds);
    /// `value` is the coordinate's absolute value; `letter` its hemisphere.
    static std::string format(std::string_view letter, bool precise, int formatCode, double value);
    /// "47.35080°N 8.49080°E" in the precise decimal form.
    static std::string formatLatLng(bool precise, int formatCode, double latitude,
                                    double longitude);
    /// The letter of a hemisphere ('N', 'S', 'E' or 'W') as the person's
    /// language writes it on a screen (German writes east "O").
    static std::string hemisphereLetter(const LocalizedStrings& strings, char hemisphere);
};

/// True when the text reads as a decimal number with "." or with "," as
/// the separator.
bool isDecimalNumber(std::string_view text);
/// That number as a float; 0 when the text is none.
float parseDecimalFloat(std::string_view text);

/// A whole-text C-locale number (no leading blank, nothing left over) as
/// links and viewpoint texts take it; false for anything else, and for a
/// value that is not finite.
bool parseWholeNumber(std::string_view text, double& value);

/// An opaque colour with components 0..1.
struct ShellColor {
    float red = 0, green = 0, blue = 0;
    bool operator==(const ShellColor&) const = default;
};
/// The drawing colour of a mark's colour name (exact, case-sensitive); other
/// names give white in the dark appearance and grey 0.2 otherwise.
ShellColor markColor(std::string_view name, bool darkAppearance);
/// The mark group names for the group bits 1, 2, 4 and 8.
const std::vector<std::string>& markGroupNames();

/// The texts of the capture groups of the pattern's first match in the text,
/// groups that took no part skipped; empty when the pattern does not compile
/// or nothing matches.
std::vector<std::string> capturedGroups(const std::string& text, const std::string& pattern);

/// Whether a network interface other than loopback is up and has an address.
bool isConnectedToNetwork();
/// Whether the machine has a mobile data interface ("pdp_ip0", or a wwan
/// modem as Linux names it).
bool isCellularDevice();

/// An RGBA image made from the engine's pixel buffers (memory order blue,
/// green, red and an ignored byte); the bytes are copied, alpha is 255.
struct RgbaImage {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
    bool empty() const noexcept { return pixels.empty(); }
};
RgbaImage makeImageFromPixels(const std::uint8_t* bgrx, int width, int height);
