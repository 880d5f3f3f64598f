/*
 * Shows the engine's demo index as sections and rows and runs the chosen configuration.
 * viewDidLoad downloads the index, loads it into the engine and bumps the reload counter; start
 * downloads a program, runs it and closes the list. Both completions hold the model weakly but the
 * engine by reference, so the list may be gone when they arrive, while the engine must still
 * exist.
 */
#include "screens/DemoModeListModel.h"

std::shared_ptr<DemoModeListModel> DemoModeListModel::create(DemoModeEngine& engine,
                                                             DemoModeFiles& files,
                                                             std::function<void()> pop) {
    // The constructor is private, which rules out make_shared; going through a shared_ptr is
    // needed because weak_from_this yields an empty pointer otherwise.
    return std::shared_ptr<DemoModeListModel>(new DemoModeListModel(engine, files, std::move(pop)));
}

DemoModeListModel::DemoModeListModel(DemoModeEngine& engine, DemoModeFiles& files,
                                     std::function<void()> pop)
    : engine_(engine), files_(files), pop_(std::move(pop)) {}

void DemoModeListModel::viewDidLoad() {
    if (!engine_.available())
        return;
    std::weak_ptr<DemoModeListModel> weak = weak_from_this();
    const std::string source = files_.indexAddress();
    const std::string destination = files_.indexFile();
    // Captured as a reference of its own, so the completion can reach the engine without touching
    // a model that may be destroyed.
    DemoModeEngine& engine = engine_;
    files_.downloadIndex([weak, &engine, source, destination](std::optional<std::string> error) {
        if (error) {
            // The list keeps the index the engine had (none on a first start).
            engine.logInfo("app: download " + *error);
            return;
        }
        engine.logInfo("app: download " + source);
        // Loaded before the counter is bumped, since a table that reloads reads its counts from
        // the engine. The index is loaded even when the list has closed meanwhile.
        engine.demoIndexLoad(destination);
        if (auto self = weak.lock())
            ++self->reloads_;
    });
}

int DemoModeListModel::sections() {
    return engine_.available() ? engine_.demoIndexNrOfProgram() : 0;
}

std::optional<std::string> DemoModeListModel::sectionTitle(int section) {
    if (!engine_.available())
        return std::nullopt;
    std::string name = engine_.demoIndexProgramName(section);
    if (name.empty())
        return std::nullopt;
    return name;
}

int DemoModeListModel::rows(int section) {
    return engine_.available() ? engine_.demoIndexNrOfConfigurations(section) : 0;
}

std::string DemoModeListModel::rowTitle(int section, int row) {
    return engine_.available() ? engine_.demoIndexConfigurationName(section, row) : std::string();
}

bool DemoModeListModel::recordButtonPressed(std::optional<std::pair<int, int>> indexPath) {
    if (!indexPath)
        return false;
    return start(indexPath->first, indexPath->second, true);
}

bool DemoModeListModel::start(int section, int row, bool record) {
    if (!engine_.available())
        return false;
    const std::string fileName = engine_.demoIndexProgramFilename(section);
    if (fileName.empty())
        return false;
    // Set before the download begins: a completion that came at once would clear it first, and it
    // would then stay true.
    starting_ = true;
    std::weak_ptr<DemoModeListModel> weak = weak_from_this();
    DemoModeEngine& engine = engine_;
    files_.downloadProgramFile(fileName, row, [weak, &engine, record](std::optional<std::string> error) {
        // The strong pointer is held to the end of the completion, so pop_ may release the list's
        // last other owner without destroying the model in mid-call.
        auto self = weak.lock();
        if (self)
            self->starting_ = false;
        if (error) {
            // The user stays on the list and may try again.
            engine.logError("app: " + *error);
            return;
        }
        // Running needs only the engine and happens even if the list is gone; only the closing
        // depends on the model.
        engine.demoProgramRun(record, 0, 0);
        if (self && self->pop_)
            self->pop_();
    });
    // Tells that a download was started, not that it worked or that the program ran.
    return true;
}
