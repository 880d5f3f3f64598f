/*
 * Decides, from a position, when the graphics context gets a new label charset and whether map
 * data has to be fetched. The prepare method compares the position's tile with lastArea_, which
 * init sets to kNoArea, so the first call after construction or init rebuilds in any valid area.
 */
#include "data/DataLoaderAppTiles.h"

#include <spdlog/spdlog.h>

#include "core/EngineComponents.h"
#include "core/EngineSettings.h"
#include "core/MainApp.h"
#include "core/ViewPoint.h"
#include "data/MercatorTileManager.h"

DataLoaderAppTiles::DataLoaderAppTiles(MainApp& main)
    : main_(main), markGlyphs_(main.factory().createGlyphSet(true)) {
    init();
}

DataLoaderAppTiles::~DataLoaderAppTiles() = default;

void DataLoaderAppTiles::init() {
    lastArea_ = kNoArea;
}

void DataLoaderAppTiles::prepare(const LatLng& position) {
    const AreaTile area = latLngToTile(position);
    PoiManagerInterface* pois = main_.poiManager();
    // Runs before the area test, so that new mark names force an update even inside an unchanged
    // area; without a POI manager or glyph set the area alone decides.
    if (pois && markGlyphs_ && pois->addMarkNameGlyphsNear(position, *markGlyphs_)) {
        spdlog::debug("dataloader: charset marks has changed");
    } else if (area == lastArea_) {
        return;
    }
    lastArea_ = area;
    GraphicsContextInterface* graphics = main_.graphicsContext();
    if (graphics && markGlyphs_) {
        graphics->updateLabelCharset(position, pois ? pois->nameCharset() : CharsetSource(),
                                     *markGlyphs_, main_.commandQueue());
    }
}

bool DataLoaderAppTiles::needsData(const LatLng& position) {
    // A job that exists but is not running does not count here.
    if (auto downloads = main_.ensureDownloadController(); downloads && downloads->isDownloading())
        return false;
    const auto manager = main_.mercatorTileManager();
    if (!manager)
        return false;
    const ViewPoint viewPoint(position, "", EngineSettings::coordinateFormat.get());
    return manager->isAreaMissing(viewPoint);
}

void DataLoaderAppTiles::reset() {
    main_.factory().deleteSearchDatabase();
}
