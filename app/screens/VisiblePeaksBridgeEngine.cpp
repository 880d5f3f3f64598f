/*
 * Forwards the visible-peaks list's calls to one bridge table, which the first call that needs it
 * creates and which then lives as long as this engine. Searches, row lookups and exports read that
 * table, so they find peaks only after loadVisiblePois has filled it. A lookup turns the bridge's
 * optional strings into a plain PeakRow.
 */
#include "screens/VisiblePeaksBridgeEngine.h"

VisiblePeaksBridgeEngine::VisiblePeaksBridgeEngine(MainController_Bridge& bridge,
                                                   std::function<void()> drain)
    : PeakListBridgeMarks(bridge, std::move(drain)) {}

VisiblePoisDatabase_Bridge& VisiblePeaksBridgeEngine::database() {
    // Made on first use, so an engine whose list never opens builds no table. No lock guards the
    // check: calls must stay on one thread.
    if (!database_)
        database_ = std::make_unique<VisiblePoisDatabase_Bridge>();
    return *database_;
}

bool VisiblePeaksBridgeEngine::loadVisiblePois() { return database().loadVisiblePois(bridge_); }

std::vector<std::int64_t> VisiblePeaksBridgeEngine::visiblePOIIds(const std::string& text,
                                                                  bool wildcard,
                                                                  std::int32_t sortorder) {
    return database().visiblePOIIds(text, wildcard, sortorder);
}

PeakRow VisiblePeaksBridgeEngine::visiblePOI(std::int32_t dbid) {
    const VisiblePOI_Bridge peak = database().visiblePOI(nullptr, dbid);
    PeakRow row;
    // An id the table no longer holds comes back with id 0 and no name.
    row.found = peak.dbid() != 0 || peak.name().has_value();
    // Only found is set on this path, so callers must test it before they use the other fields.
    if (!row.found)
        return row;
    row.dbid = peak.dbid();
    row.name = peak.name().value_or("");
    row.title = peak.nameelevation().value_or("");
    row.details = peak.details().value_or("");
    row.latitude = peak.latitude();
    row.longitude = peak.longitude();
    return row;
}

void VisiblePeaksBridgeEngine::exportVisiblePois(const std::string& path, std::uint64_t format,
                                                 const std::string& searchstr,
                                                 std::int32_t sortorder) {
    database().exportVisiblePoisToFile(path, format, searchstr, sortorder);
}
