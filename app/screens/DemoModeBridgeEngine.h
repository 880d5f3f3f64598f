/*
 * Connects the demo list to the bridge and to the content server's files. DemoModeBridgeEngine
 * answers the list's questions about the index and also offers the loading calls that a program
 * download needs; DemoModeContentFiles takes it, as a DemoEngine, and hands it to the downloader.
 * Program data thus enters the engine through the download, and the list afterwards only has to
 * run it.
 */
#pragma once

#include <memory>
#include <string>

#include "app/Common/bridge/MainController_Bridge.h"
#include "devices/DemoDownloads.h"
#include "screens/DemoModeListModel.h"

/// The demo list's engine side on the bridge.
class DemoModeBridgeEngine : public DemoModeEngine, public DemoEngine {
public:
    explicit DemoModeBridgeEngine(MainController_Bridge& bridge) : bridge_(bridge) {}

    // The bridge is a reference and so is there from the start; the list's branches for an absent
    // engine are not taken with this class.
    bool available() override { return true; }
    void demoIndexLoad(const std::string& path) override { bridge_.demoIndexLoad(path); }
    std::int32_t demoIndexNrOfProgram() override { return bridge_.demoIndexNrOfProgram(); }
    std::string demoIndexProgramName(std::int32_t program) override {
        return bridge_.demoIndexProgramName(program);
    }
    std::string demoIndexProgramFilename(std::int32_t program) override {
        return bridge_.demoIndexProgramFilename(program);
    }
    std::int32_t demoIndexNrOfConfigurations(std::int32_t program) override {
        return bridge_.demoIndexNrOfConfigurations(program);
    }
    std::string demoIndexConfigurationName(std::int32_t program, std::int32_t config) override {
        return bridge_.demoIndexConfigurationName(program, config);
    }
    // The list passes 0 for both width and height; they go to the bridge unchanged.
    void demoProgramRun(bool record, std::int32_t width, std::int32_t height) override {
        bridge_.demoProgramRun(record, width, height);
    }
    // Both log calls are static on the bridge and do not use bridge_.
    void logInfo(const std::string& text) override { MainController_Bridge::log_info(text); }
    void logError(const std::string& text) override { MainController_Bridge::log_error(text); }

    // what the downloads need
    void demoProgramLoad(const std::string& path, int configIndex, const std::string& photosPath,
                         const std::string& language) override {
        bridge_.demoProgramLoad(path, configIndex, photosPath, language);
    }
    std::vector<std::string> demoProgramPrerequisitesImages() override {
        return bridge_.demoProgramPrerequisitesImages();
    }

private:
    MainController_Bridge& bridge_;
};

/// The demo files from the content server through `DemoDownloads`: each
/// program start gets a downloader of its own.
class DemoModeContentFiles : public DemoModeFiles {
public:
    /// `base`: the content server's address without a trailing "/".
    DemoModeContentFiles(DemoEngine& engine, std::string base, std::string programsDirectory,
                         std::string photosDirectory, std::string language, HttpGet get);

    std::string indexAddress() const override;
    std::string indexFile() const override;
    void downloadIndex(Completion done) override;
    void downloadProgramFile(const std::string& fileName, int configIndex, Completion done) override;

private:
    std::shared_ptr<DemoDownloads> downloader() const;

    // Not owned: the engine must live as long as this object and the program downloads that were
    // given it.
    DemoEngine& engine_;
    // Copies taken at construction, so a later change of language or folder needs a new object to
    // take effect.
    std::string base_, programs_, photos_, language_;
    HttpGet get_;
};
