/*
 * Reads the overlay options one at a time from the command line into the options struct. The flags
 * only set a field, while --sun and --binoculars also take the next argument, which is checked in
 * full before a field is written, so a bad value leaves the options as they were.
 */
#include "HeadlessOverlays.h"

#include <cmath>
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

const char* const kOverlayUsage =
    "  --sun TIME        draw the sun and moon paths and discs for a UTC time,\n"
    "                    YYYY-MM-DDTHH:MM (the rise and set against the terrain)\n"
    "  --compass         draw the compass\n"
    "  --grid            draw the coordinate grid\n"
    "  --horizon         draw the horizon indicator\n"
    "  --binoculars AZ[,ALT]  open the binoculars lens on a direction (degrees)\n";

int parseOverlayOption(int argc, char** argv, int i, DeveloperOverlayOptions& options) {
    const std::string_view name = argv[i];
    if (name == "--compass" || name == "--grid" || name == "--horizon") {
        (name == "--compass" ? options.compass : name == "--grid" ? options.grid : options.horizon) =
            true;
        // The count includes the option itself, 1 for a flag and 2 with a value; the caller's loop
        // steps over one argument on its own and adds the rest.
        return 1;
    }
    if (name != "--sun" && name != "--binoculars")
        return 0;
    if (i + 1 >= argc) {
        std::cerr << "orvanta-headless: missing value for " << name << "\n";
        return -1;
    }
    const std::string value = argv[i + 1];
    if (name == "--sun") {
        int y = 0, mo = 0, d = 0, h = 0, mi = 0;
        char end = 0;
        // Exactly five conversions are wanted: a character after the minutes would be the sixth
        // and refuses the value.
        if (std::sscanf(value.c_str(), "%d-%d-%dT%d:%d%c", &y, &mo, &d, &h, &mi, &end) != 5 ||
            mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59) {
            std::cerr << "orvanta-headless: bad value for --sun (YYYY-MM-DDTHH:MM): " << value
                      << "\n";
            return -1;
        }
        options.sun = true;
        options.year = y;
        options.month = mo;
        options.day = d;
        options.hour = h;
        options.minute = mi;
        options.sunText = value;
        return 2;
    }
    double azimuth = 0, altitude = 0;
    char end = 0;
    const int n = std::sscanf(value.c_str(), "%lf,%lf%c", &azimuth, &altitude, &end);
    // "90" converts one field and "90,10" two; "90,10x" converts three and is refused.
    if ((n != 1 && n != 2) || azimuth < 0 || azimuth > 360 || std::fabs(altitude) > 60) {
        std::cerr << "orvanta-headless: bad value for --binoculars (AZ[,ALT] degrees): " << value
                  << "\n";
        return -1;
    }
    options.binoculars = true;
    options.binocularsAzimuth = azimuth;
    options.binocularsAltitude = n == 2 ? altitude : 0;
    return 2;
}
