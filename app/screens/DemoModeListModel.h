#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

/// What the demo list needs of the engine: its program index (read through
/// the bridge each time the list asks) and running the loaded program.
class DemoModeEngine {
public:
    virtual ~DemoModeEngine() = default;
    virtual bool available() = 0;
    virtual void demoIndexLoad(const std::string& path) = 0;
    virtual std::int32_t demoIndexNrOfProgram() = 0;
    virtual std::string demoIndexProgramName(std::int32_t program) = 0;
    virtual std::string demoIndexProgramFilename(std::int32_t program) = 0;
    virtual std::int32_t demoIndexNrOfConfigurations(std::int32_t program) = 0;
    virtual std::string demoIndexConfigurationName(std::int32_t program, std::int32_t config) = 0;
    virtual void demoProgramRun(bool record, std::int32_t width, std::int32_t height) = 0;
    virtual void logInfo(const std::string& text) = 0;
    virtual void logError(const std::string& text) = 0;
};

/// The downloads the list starts (the content server's demo files): the
/// index into the programs folder, and a program with its photos, loaded
/// into the engine for one configuration. Completions come on the UI thread
/// with an error text or nothing.
class DemoModeFiles {
public:
    using Completion = std::function<void(std::optional<std::string> error)>;
    virtual ~DemoModeFiles() = default;
    /// The index's address (for the log) and its local file.
    virtual std::string indexAddress() const = 0;
    virtual std::string indexFile() const = 0;
    virtual void downloadIndex(Completion done) = 0;
    virtual void downloadProgramFile(const std::string& fileName, int configIndex,
                                     Completion done) = 0;
};

/// The list of the demo programs the content server offers: a section per
/// program, a row per configuration; a row starts its configuration, its
/// record button the same with recording. Holds nothing of its own: every
/// count and name is the engine's index at the time it is asked. UI thread.
class DemoModeListModel : public std::enable_shared_from_this<DemoModeListModel> {
public:
    static constexpr const char* kTitle = "Demo Mode";

    /// `pop` closes the list (the panorama shows the running program).
    static std::shared_ptr<DemoModeListModel> create(DemoModeEngine& engine, DemoModeFiles& files,
                                                     std::function<void()> pop);

    /// Fetches the index anew; the list changes only when that worked.
    void viewDidLoad();
    std::string title() const { return kTitle; }

    int sections();
    /// No title for an empty name.
    std::optional<std::string> sectionTitle(int section);
    int rows(int section);
    std::string rowTitle(int section, int row);

    /// Starts the configuration (downloads, then runs); false when nothing
    /// was started (no engine, or a program without a file name).
    bool start(int section, int row, bool record);
    /// The record button of a row that is not configured (no position)
    /// does nothing.
    bool recordButtonPressed(std::optional<std::pair<int, int>> indexPath);

    /// Bumped each time the fetched index was loaded (the table reloads).
    int reloads() const { return reloads_; }
    bool starting() const { return starting_; }

private:
    DemoModeListModel(DemoModeEngine& engine, DemoModeFiles& files, std::function<void()> pop);

    DemoModeEngine& engine_;
    DemoModeFiles& files_;
    std::function<void()> pop_;
    int reloads_ = 0;
    bool starting_ = false;
};
