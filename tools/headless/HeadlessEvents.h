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
/// start|stop|init <w> <h> <fov> <maxzoom>|snapshot; select <peak name>;
/// mark poi|viewpoint; share gpx|kml|geouri|copy|viewpoint; download later|now.
class HeadlessEvents {
public:
    /// Reads the script; on a malformed line returns false with `error` set
    /// ("line N: ...").
    bool load(std::istream& in, std::string& error);
    /// Runs the events of `frame` through the bridge as the shell would, and
    /// those `sinceReady` frames after the data was complete (negative: not
    /// yet); unknown targets are logged.
    void replay(MainController_Bridge& bridge, DeveloperBridge& developer, int frame,
                int sinceReady = -1) const;
    /// The frame of the last event; -1 without events.
    int lastFrame() const;
    /// The offset of the last event counted from the ready frame; -1 without.
    int lastReadyFrame() const;
    std::size_t size() const;

private:
    std::multimap<int, std::vector<std::string>> events_;
    std::multimap<int, std::vector<std::string>> readyEvents_;
};
