#pragma once

#include <iosfwd>
#include <map>
#include <string>
#include <vector>

class DeveloperBridge;
class MainController_Bridge;

/// A recorded session: the inputs the shell would send (links, touches,
/// pinches, wheel scrolls, motion matrices, location fixes, camera reports,
/// button presses), one event per line with the frame it arrives before:
///
///     <frame> <verb> [arguments]     # comment
///
/// A frame written "ready+N" (N at least 1) counts from the frame in which
/// the loaded viewpoint's data and labels were complete, so that a label
/// can be aimed at.
///
/// Verbs: link <query text>; touch began|moved|ended <x> <y>; tap <x> <y>;
/// tap label <peak name> (a tap where that label is drawn);
/// pinch <x1> <y1> <x2> <y2> (the vectors between the fingers before and
/// now); scroll <delta> <dx> <dy>; rotation <nine matrix entries, row after
/// row>; location <lat> <lng> <accuracy>; gps start|stop; camera
/// start|stop|stopped|init <w> <h> <fov> <maxzoom>|snapshot (stopped: the
/// shell's report that its camera stopped); select <peak name>;
/// mark poi|viewpoint; share gpx|kml|geouri|copy|viewpoint; download later|now;
/// photo open <file in the photos folder> <origin: 0 browser, 1 camera,
/// 2 import>; photo menu|back (the photo screen's buttons); setting
/// range|minelev <m>, setting projection <name> (the settings screen),
/// setting report (the three printed as "settings ..."); screen live (the
/// shell shows the live screen again); the live screen's words of
/// HeadlessLiveEvents.h (setting sun|moon|grid, date, showme, calibration, png); wait (the events after it, on both counts, are held back until the
/// live screen has arrived again: no flight, its data, labels and sky in).
class HeadlessEvents {
public:
    /// Reads the script; on a malformed line returns false with `error` set
    /// ("line N: ...").
    bool load(std::istream& in, std::string& error);
    /// Runs the events of `frame` through the bridge as the shell would, and
    /// those `sinceReady` frames after the data was complete (negative: not
    /// yet); unknown targets are logged.
    void replay(MainController_Bridge& bridge, DeveloperBridge& developer, int frame,
                int sinceReady = -1);
    /// Whether events are still to run (or held by a wait) at this frame.
    bool pending(int frame, int sinceReady) const;
    /// The frame of the last event; -1 without events.
    int lastFrame() const;
    /// The offset of the last event counted from the ready frame; -1 without.
    int lastReadyFrame() const;
    std::size_t size() const;

private:
    std::multimap<int, std::vector<std::string>> events_;
    std::multimap<int, std::vector<std::string>> readyEvents_;
    /// Frames spent in waits so far: later events run that much later.
    int shift_ = 0;
    /// The events after a wait that has not ended, in order.
    std::vector<std::vector<std::string>> held_;
    bool waiting_ = false;
};
