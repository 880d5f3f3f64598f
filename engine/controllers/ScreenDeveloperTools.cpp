/*
 * Answers the developer dialog by passing its requests on to the screen controller, its panorama
 * renderer and its components. The shading weights make a round trip: postProcessingParameters
 * copies the live values into the array the dialog edits, and requestRedraw writes them back
 * before it asks for a new frame. Tile lists come from the renderer's visible tiles or from the
 * tile manager's stores, and tileOf brings both into the same form. Optional components are
 * checked before use, and without them the answer is empty, zero or false, or the request does
 * nothing.
 */
#include "controllers/ScreenDeveloperTools.h"

#include <spdlog/spdlog.h>

#include <filesystem>
#include <system_error>

#include "astro/AstroManager.h"
#include "controllers/ScreenController.h"
#include "core/AppPaths.h"
#include "core/DebugSettings.h"
#include "core/FileManager.h"
#include "core/LocalPlaneTables.h"
#include "core/Localization.h"
#include "core/MainApp.h"
#include "core/ScreenViews.h"
#include "core/ViewPoint.h"
#include "data/DemoLocationAreas.h"
#include "data/DownloadController.h"
#include "data/MercatorTileManager.h"
#include "data/SqliteOfflineDataAreas.h"
#include "data/TileInfo.h"
#include "render/LocalCoordsTile.h"
#include "render/MapTexture.h"
#include "render/PanoramaRenderer.h"
#include "render/PostProcessing.h"

namespace fs = std::filesystem;

namespace {

/// The shading weights behind the sliders 1 to 9 (the first and the last
/// two sliders are the dialog's own values).
std::array<float*, 12> shadingWeights() {
    using T = PostProcessingTuning;
    // The index is the slider's number, so the order must match that of parameters_: slider 3 is
    // the slope weight. The null entries at 0, 10 and 11 are skipped by both copy loops. The
    // pointers lead to shared static values, so a write through them changes the shading itself.
    return {nullptr,           &T::uvMappingScale, &T::sobelWeight,   &T::slopeWeight,
            &T::silhouetteWeight, &T::maxLighting, &T::ambientLight,  &T::ambientOffset,
            &T::diffuseLight,  &T::shadowWeight,   nullptr,           nullptr};
}

/// Bytes of an SQLite file with its "-shm" and "-wal" companions.
std::int64_t storeSize(const std::string& path) {
    std::int64_t total = 0;
    // Recent writes may still be in the "-wal" file, so the main file alone can understate the
    // store. For example, 1000 bytes with a "-wal" of 500 and no "-shm" give 1500.
    for (const char* suffix : {"", "-shm", "-wal"}) {
        std::error_code error;
        const auto size = fs::file_size(path + suffix, error);
        // On failure file_size returns the largest unsigned value, which must not enter the sum. A
        // missing file thus adds nothing, and a store that does not exist has size 0.
        if (!error)
            total += static_cast<std::int64_t>(size);
    }
    return total;
}

// The corners are passed as west, south, east, north, with longitude before latitude.
debuggeojson::Tile tileOf(const MercatorTile& tile, std::string name) {
    const LatLngBounds b = tile.bounds();
    return {tile.z(), tile.x(), tile.y(), b.west, b.south, b.east, b.north, std::move(name)};
}

/// Removes a folder of the application's own data (nothing while the
/// application folder is unset, so a bare suffix never names a system path).
void removeAppFolder(const std::string& path, bool recreate) {
    if (AppPaths::applicationDirectory().empty() || path.empty())
        return;
    std::error_code error;
    // A folder that does not exist is no error for remove_all, so a repeated deletion gives no
    // warning.
    fs::remove_all(path, error);
    if (error)
        spdlog::warn("developer: cannot remove {}: {}", path, error.message());
    // Runs even if the removal failed part way, so that the folder is there again for later
    // writes.
    if (recreate)
        fs::create_directories(path, error);
}

}  // namespace

// Only a reference to the controller is kept, so the controller must outlive this object. The
// viewpoints are built once here, which lets testViewPoints hand out a reference to a list that
// does not change.
ScreenDeveloperTools::ScreenDeveloperTools(ScreenController& controller)
    : controller_(controller), viewPoints_(makeTestViewPoints()) {}

std::string ScreenDeveloperTools::statusText() {
    PanoramaRenderer& renderer = controller_.panorama();
    return tileStatsText(renderer.fpsText(), renderer.vertexCount(),
                         tileDetailFactor(screenDisplay()), renderer.visibleTiles().size(),
                         renderer.mapTextureTileCount(), renderer.qualityFactor());
}

std::string ScreenDeveloperTools::secondStatusText() {
    auto* textures = controller_.components().mapTextures;
    return textures ? textures->statusText() : std::string();
}

std::string ScreenDeveloperTools::cpuText() { return cpu_.text(controller_.panorama()); }

std::string ScreenDeveloperTools::displaySummary() { return currentDisplay().summary(); }

std::array<float, 3> ScreenDeveloperTools::sunDirection() {
    auto* astro = controller_.components().astro;
    return astro ? astro->sunDirection() : std::array<float, 3>{0, 0, 0};
}

void ScreenDeveloperTools::requestRedraw() {
    // Writes all nine weights, edited or not. The array must have been filled by
    // postProcessingParameters before, or its initial values would replace the live ones.
    const auto weights = shadingWeights();
    for (std::size_t i = 0; i < weights.size(); ++i)
        if (weights[i])
            *weights[i] = parameters_[i];
    controller_.requestRedraw();
}

void ScreenDeveloperTools::logTiles() { logVisibleTiles(controller_.panorama().visibleTiles()); }

std::array<float, 12>& ScreenDeveloperTools::postProcessingParameters() {
    // Reads the weights afresh on each call, so the sliders also show changes made elsewhere. The
    // dialog's own values at 0, 10 and 11 keep what was last entered.
    const auto weights = shadingWeights();
    for (std::size_t i = 0; i < weights.size(); ++i)
        if (weights[i])
            parameters_[i] = *weights[i];
    return parameters_;
}

std::vector<std::pair<double, double>> ScreenDeveloperTools::viewFootprint() {
    std::vector<std::pair<double, double>> ring;
    const auto target = controller_.journeyTarget();
    // The footprint is in local plane coordinates, which need the target as their origin. Without
    // a target the ring stays empty.
    if (!target)
        return ring;
    const PanoramaCamera& camera = controller_.panorama().camera();
    for (const Vec2f& point : camera.frustumFootprint(camera.azimuth(), camera.altitude(),
                                                      camera.verticalFieldOfView())) {
        const LatLng position = localPointToLatLng(target->latLng(), PointF(point.x, point.y));
        // Longitude goes first, as in viewPointLngLat, while LatLng itself names the latitude
        // first.
        ring.emplace_back(position.longitude, position.latitude);
    }
    return ring;
}

std::pair<double, double> ScreenDeveloperTools::viewPointLngLat() {
    const auto target = controller_.journeyTarget();
    // Without a target the result is 0, 0, which a caller cannot tell from a real position there.
    return target ? std::make_pair(target->longitude(), target->latitude())
                  : std::make_pair(0.0, 0.0);
}

std::vector<debuggeojson::Tile> ScreenDeveloperTools::currentTiles() {
    std::vector<debuggeojson::Tile> tiles;
    // The list of visible tiles may hold null entries, which are skipped. Each tile is named by
    // its bounds.
    for (const auto& tile : controller_.panorama().visibleTiles())
        if (tile)
            tiles.push_back(tileOf(tile->tile(), tile->tile().bounds().toString()));
    return tiles;
}

bool ScreenDeveloperTools::storedTiles(const std::string& kind,
                                       std::vector<debuggeojson::Tile>& tiles) {
    auto manager = controller_.mainApp().mercatorTileManager();
    // False means only that there is no tile manager. An empty store still gives true, and found
    // tiles are appended to whatever the caller's list already holds.
    if (!manager)
        return false;
    if (kind == "offline") {
        // Without an area store the answer is still true, with nothing added.
        if (auto areas = manager->offlineDataAreas())
            for (const OfflineDataArea& area : areas->all())
                tiles.push_back(tileOf(area.tile, area.toString()));
        return true;
    }
    // Any kind other than "offline", "met" and "ovt" is answered with the Dem tiles.
    const TileInfo::Type type = kind == "met"   ? TileInfo::Met
                                : kind == "ovt" ? TileInfo::Ovt
                                                : TileInfo::Dem;
    for (const MercatorTile& tile : manager->allTiles(type))
        tiles.push_back(tileOf(tile, tile.toString(",")));
    return true;
}

std::string ScreenDeveloperTools::dataInfoText() {
    std::string text = "dem: " + formatFileSize(storeSize(TileInfo::containerPath(TileInfo::Dem))) +
                       ", met: " + formatFileSize(storeSize(TileInfo::containerPath(TileInfo::Met)));
    const std::string ovt = TileInfo::containerPath(TileInfo::Ovt);
    std::error_code error;
    // This part is left out if there is no such file, while the other stores are listed even when
    // missing, with a size of 0.
    if (!ovt.empty() && fs::exists(ovt, error))
        text += ", ovt: " + formatFileSize(storeSize(ovt));
    return text + ", offline: " + formatFileSize(storeSize(TileInfo::offlineAreasPath())) + "\n";
}

void ScreenDeveloperTools::downloadLegacyData(int preset) {
    const auto areas = demoLocationAreas(preset);
    spdlog::debug("download data {}", areas.size());
    LegacyTileDownloadJob::CellMap cells;
    cells[static_cast<TileInfo::Type>(1)] = areas;
    auto* downloads = controller_.components().downloads();
    // Without a download controller the areas are only logged and no job starts. The controller
    // goes along with the job as its second argument.
    if (downloads)
        downloads->addLegacyTileDownloadJob(cells, &controller_);
}

void ScreenDeveloperTools::deleteLegacyData() {
    // The legacy folders are created again empty, whereas deleteTileData leaves its folders
    // removed.
    for (TileInfo::Type kind : {TileInfo::Dem, TileInfo::Met})
        removeAppFolder(LegacyTileInfo::directory(kind), true);
}

void ScreenDeveloperTools::deleteTileData() {
    removeAppFolder(TileInfo::localTilesDirectory(), false);
    removeAppFolder(TileInfo::fileSystemDirectory(), false);
}

void ScreenDeveloperTools::showMessage(const std::string& text, float seconds) {
    controller_.showMessage(text, seconds);
}

std::string ScreenDeveloperTools::localized(const std::string& key) { return localizedString(key); }

const std::vector<DeveloperDialogHost::ViewPointEntry>& ScreenDeveloperTools::testViewPoints() {
    return viewPoints_;
}

void ScreenDeveloperTools::loadViewPoint(const ViewPointEntry& entry) {
    // The entry holds only a name and coordinates, so the viewpoint is made anew on each load and
    // takes the coordinate format set at that moment.
    auto viewPoint = std::make_shared<ViewPoint>(entry.name, EngineSettings::coordinateFormat.get(),
                                                 entry.latitude, entry.longitude);
    // Has to come before the load, which takes over the pointer.
    viewPoint->setSource(1);
    controller_.loadViewpoint(std::move(viewPoint), true, 0);
}

std::vector<DeveloperDialogHost::ViewPointEntry> ScreenDeveloperTools::makeTestViewPoints() {
    std::vector<ViewPointEntry> entries;
    for (const auto& preset :
         {ViewPoint::defaultViewPoint(), ViewPoint::finsteraarhorn(), ViewPoint::matterhorn(),
          ViewPoint::mountWhitney(), ViewPoint::tehran(), ViewPoint::magerholm(),
          ViewPoint::fraenkeltoppen(), ViewPoint::staelibuckturm(), ViewPoint::zollikofen()})
        entries.push_back({preset->name(), preset->latitude(), preset->longitude()});
    // Each place is a name, latitude and longitude in degrees, with south and west negative:
    // Aconcagua is at -32.6532, -70.0109.
    const ViewPointEntry places[] = {
        {"Zugspitze", 47.4211, 10.9853},    {"Mont Ventoux", 44.1741, 5.2788},
        {"Ben Nevis", 56.7969, -5.0036},    {"Triglav", 46.3785, 13.8369},
        {"Olympus", 40.0859, 22.3583},      {"Etna", 37.7510, 14.9934},
        {"Galdhoepiggen", 61.6364, 8.3125}, {"Aneto", 42.6310, 0.6578},
        {"Rysy", 49.1795, 20.0881},         {"Fuji", 35.3606, 138.7274},
        {"Kala Patthar", 28.0026, 86.8528}, {"Ararat", 39.7016, 44.2983},
        {"Elbrus", 43.3499, 42.4453},       {"Kinabalu", 6.0753, 116.5583},
        {"Denali", 63.0695, -151.0074},     {"Aconcagua", -32.6532, -70.0109},
        {"Chimborazo", -1.4693, -78.8175},  {"Rainier", 46.8523, -121.7603},
        {"Popocatepetl", 19.0225, -98.6278}};
    entries.insert(entries.end(), std::begin(places), std::end(places));
    return entries;
}
