/*
 * Forwards a peak list's mark calls to the bridge, so that the code filling rows and opening the
 * mark editor works on `PeakListMarks` alone. A concrete engine derives from this template and
 * adds the rest of its own interface.
 */
#pragma once

#include <functional>
#include <utility>

#include "app/Common/bridge/MainController_Bridge.h"
#include "screens/PeakListRows.h"

/// The marks part of a peak list's engine on the bridge; `Engine` is the
/// list's own engine interface (which includes `PeakListMarks`).
template <class Engine>
class PeakListBridgeMarks : public Engine {
public:
    // The bridge is held by reference and must outlive this object; the drain handler may be
    // empty.
    PeakListBridgeMarks(MainController_Bridge& bridge, std::function<void()> drain)
        : bridge_(bridge), drain_(std::move(drain)) {}

    std::optional<std::string> markIdOfDbid(std::int32_t dbid) override {
        return bridge_.mark_idofdbid(dbid);
    }
    std::string createMark(std::int32_t dbid, double latitude, double longitude,
                           const std::string& name) override {
        return bridge_.mark_createmark(dbid, latitude, longitude, name);
    }
    // The bridge answers with a number, and anything but zero counts as active.
    bool markActive(const std::string& markId) override { return bridge_.mark_active(markId) != 0; }
    std::string markGroup(const std::string& markId) override { return bridge_.mark_group(markId); }
    std::uint32_t markColorHex(const std::string& markId) override {
        return static_cast<std::uint32_t>(bridge_.mark_colorhex(markId));
    }
    // Without a handler this does nothing, and queued commands stay where they are.
    void drainEngineCommands() override {
        if (drain_)
            drain_();
    }

protected:
    MainController_Bridge& bridge_;
    std::function<void()> drain_;
};
