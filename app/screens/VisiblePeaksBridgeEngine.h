#pragma once

#include <memory>

#include "app/Common/bridge/VisiblePoisDatabase_Bridge.h"
#include "screens/PeakListBridgeMarks.h"
#include "screens/VisiblePeaksListModel.h"

/// The visible-peaks list on the bridge: one in-memory table of visible
/// peaks, made when the first list opens and kept for the whole run.
class VisiblePeaksBridgeEngine : public PeakListBridgeMarks<VisiblePeaksEngine> {
public:
    /// `drain` empties the engine's command queue through the shell.
    VisiblePeaksBridgeEngine(MainController_Bridge& bridge, std::function<void()> drain);

    bool available() override { return true; }
    bool loadVisiblePois() override;
    std::vector<std::int64_t> visiblePOIIds(const std::string& text, bool wildcard,
                                            std::int32_t sortorder) override;
    PeakRow visiblePOI(std::int32_t dbid) override;
    void exportVisiblePois(const std::string& path, std::uint64_t format,
                           const std::string& searchstr, std::int32_t sortorder) override;
    void displayShowMe(std::int32_t dbid) override { bridge_.displayShowMe(dbid); }
    void logInfo(const std::string& text) override { MainController_Bridge::log_info(text); }

private:
    VisiblePoisDatabase_Bridge& database();
    std::unique_ptr<VisiblePoisDatabase_Bridge> database_;
};
