#pragma once

#include <iosfwd>
#include <map>
#include <string>
#include <vector>

class MainApp;

/// A recorded session: the inputs the shell would send (links, touches,
/// pinches, wheel scrolls, motion matrices, location fixes, camera reports,
/// button presses), one event per line with the frame it arrives before:
///
///     <frame> <verb> [arguments]     # comment
///
/// Verbs: link <query text>; touch began|moved|ended <x> <y>;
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
    /// Runs the events of `frame` on the engine; unknown targets are logged.
    void replay(MainApp& app, int frame) const;
    /// The frame of the last event; -1 without events.
    int lastFrame() const;
    std::size_t size() const;

private:
    std::multimap<int, std::vector<std::string>> events_;
};
