#pragma once

#include <functional>
#include <string>

class MainApp;

/// The panorama overlays the driver shows in the live screen's widget tree
/// for the written picture: the sun and moon of a date and time, the
/// compass, the coordinate grid, the horizon indicator and the binoculars
/// lens at a direction. The tree's other controls stay hidden, so the
/// picture shows the panorama, its labels and what was asked for.
struct HeadlessOverlayOptions {
    std::string sunTime;  // "YYYY-MM-DDTHH:MM" UTC; empty: no sun and moon
    double julianDay = 0;
    bool compass = false;
    bool grid = false;
    bool horizon = false;
    bool binoculars = false;
    double binocularsAzimuth = 0;   // degrees
    double binocularsAltitude = 0;  // degrees above the horizon

    bool any() const { return !sunTime.empty() || compass || grid || horizon || binoculars; }
};

/// The option at argv[i] when it is one of the overlays': returns the number
/// of arguments it took (0 when it is none of them, -1 when its value is bad,
/// with a message on standard error).
int parseOverlayOption(int argc, char** argv, int i, HeadlessOverlayOptions& options);
/// Usage lines of the overlay options.
extern const char* const kOverlayUsage;

/// The widget sprites (demo visuals and other widgets) for a run that
/// draws no overlay of its own.
void loadWidgetAtlases(MainApp& app, float density);

/// Before the viewpoint loads: fixes the astronomy date, so shadows and the
/// rise and set searches use it, and shows only the asked-for overlays.
void prepareOverlays(MainApp& app, const HeadlessOverlayOptions& options);
/// Waits for the astronomy results, loads the atlases the overlays draw
/// with, shows only the asked-for overlays (the lens on its direction) and
/// draws a few frames with them through `drawFrame`. Call before the picture is
/// read back.
void showOverlays(MainApp& app, const HeadlessOverlayOptions& options, float density,
                  const std::function<void()>& drawFrame);
