#pragma once

#include <functional>
#include <string>

#include "HistoryModel.h"
#include "InfoPageModel.h"
#include "MarkEditorModel.h"
#include "MarksListModel.h"

class MainController_Bridge;
class Settings;

/// How the screens reach the panorama: its engine bridge and settings (both
/// absent while there is no panorama) and its command handler.
struct PanoramaReach {
    std::function<MainController_Bridge*()> bridge;
    std::function<Settings*()> settings;
    /// Hands every queued engine command to the panorama's handler.
    std::function<void()> drainEngineCommands;
};

/// The marks list's and the mark editor's engine over the bridge.
class BridgeMarksEngine final : public MarksListEngine, public MarkEditorEngine {
public:
    BridgeMarksEngine(PanoramaReach reach, std::string cachesDirectory)
        : reach_(std::move(reach)), caches_(std::move(cachesDirectory)) {}

    bool available() override;
    std::optional<std::vector<std::string>> searchByGroup(const std::string& group,
                                                          const std::string& text,
                                                          bool prefix) override;
    std::optional<Mark> mark(const std::string& id) override;
    bool saveMark(const Mark& mark) override;
    void drainEngineCommands() override;
    std::string createMarkOfCurrentViewpoint() override;
    void exportMarks(const std::string& path, std::uint64_t format) override;
    void startLoadingViewpoint(const shell::ViewPoint& viewpoint) override;
    std::string cachesDirectory() override { return caches_; }
    void logInfo(const std::string& text) override;
    std::optional<std::uint32_t> distanceUnit() override;

private:
    PanoramaReach reach_;
    std::string caches_;
};

/// The history list's engine over the bridge.
class BridgeHistoryEngine final : public HistoryEngine {
public:
    explicit BridgeHistoryEngine(PanoramaReach reach) : reach_(std::move(reach)) {}
    bool available() override;
    int viewpointHistoryCount() override;
    shell::ViewPoint viewpointHistory(int index) override;
    void startLoadingViewpoint(const shell::ViewPoint& viewpoint) override;
    void logInfo(const std::string& text) override;

private:
    PanoramaReach reach_;
};

/// The info page's engine over the bridge; the log-file flag is kept under
/// "settings.writelogfile" by `storeLog`.
class BridgeInfoPageEngine final : public InfoPageEngine {
public:
    BridgeInfoPageEngine(PanoramaReach reach, std::function<void(bool)> storeLog,
                         std::string favoritesFile)
        : reach_(std::move(reach)), storeLog_(std::move(storeLog)), favorites_(std::move(favoritesFile)) {}
    Settings* settings() override { return reach_.settings ? reach_.settings() : nullptr; }
    void storeLogSetting(bool on) override { storeLog_(on); }
    bool debugMode() override;
    std::string markFilename() override;
    void withMarksStoreClosed(const std::function<void()>& work) override;
    std::string favoritesFile() override { return favorites_; }
    void logInfo(const std::string& text) override;
    void logDebug(const std::string& text) override;

private:
    PanoramaReach reach_;
    std::function<void(bool)> storeLog_;
    std::string favorites_;
};
