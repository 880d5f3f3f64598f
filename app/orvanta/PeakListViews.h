#pragma once

#include <functional>
#include <memory>

#include "screens/PeakDirectoryModel.h"
#include "screens/VisiblePeaksListModel.h"
#include "shell/RegisterLocalizations.h"
#include "shell/ScreenFramework.h"

/// The visible-peaks list and the peak directory drawn with Dear ImGui:
/// a search field, rows in a scrolling region (the wheel scrolls them), the
/// arrows move the selected row and Enter acts on it as the go-to image does;
/// a click lands in a row's go-to or group zone as the models decide.
namespace peaklistviews {

/// `exportChoice` offers the three export formats (1 GPX, 2 KML, 3 GeoJSON)
/// and calls back with the chosen one.
/// Their texts come from `strings`, which outlives the screens.
std::shared_ptr<Screen> visiblePeaks(std::shared_ptr<VisiblePeaksListModel> model,
                                     const LocalizedStrings& strings);
std::shared_ptr<Screen> peakDirectory(std::shared_ptr<PeakDirectoryModel> model,
                                      const LocalizedStrings& strings);

}  // namespace peaklistviews
