/*
 * Looks up a pressed button in a fixed table and tells the delegate the format's number and
 * extension: button 0 reports 2 and "kml", button 3 nothing.
 */
#include "ExportChoiceModel.h"

const std::array<ExportChoiceModel::Format, 3>& ExportChoiceModel::formats() {
    static const std::array<Format, 3> table{{
        {"export_kml", "KML", 2, "kml"},
        {"export_gpx", "GPX", 1, "gpx"},
        {"export_json", "GeoJSON", 3, "json"},
    }};
    return table;
}

void ExportChoiceModel::requestExport(std::size_t button) {
    if (button < formats().size() && delegate_)
        delegate_(formats()[button].number, formats()[button].extension);
}
