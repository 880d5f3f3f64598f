/*
 * Builds the address and the local path of the demo index and starts the downloads, each on a new
 * DemoDownloads made from the stored base, folders and HTTP function.
 */
#include "screens/DemoModeBridgeEngine.h"

#include <filesystem>

DemoModeContentFiles::DemoModeContentFiles(DemoEngine& engine, std::string base,
                                           std::string programsDirectory,
                                           std::string photosDirectory, std::string language,
                                           HttpGet get)
    : engine_(engine),
      base_(std::move(base)),
      programs_(std::move(programsDirectory)),
      photos_(std::move(photosDirectory)),
      language_(std::move(language)),
      get_(std::move(get)) {}

std::shared_ptr<DemoDownloads> DemoModeContentFiles::downloader() const {
    return std::make_shared<DemoDownloads>(base_, programs_, photos_, get_);
}

std::string DemoModeContentFiles::indexAddress() const {
    // The base carries no trailing slash, so kProgramsPath has to bring the slashes on both of its
    // ends.
    return base_ + DemoDownloads::kProgramsPath + "index.json";
}

std::string DemoModeContentFiles::indexFile() const {
    return (std::filesystem::path(programs_) / "index.json").string();
}

void DemoModeContentFiles::downloadIndex(Completion done) {
    // The downloader is a temporary here: once this statement ends, only references taken inside
    // DemoDownloads can keep it alive.
    downloader()->downloadIndex(std::move(done));
}

void DemoModeContentFiles::downloadProgramFile(const std::string& fileName, int configIndex,
                                               Completion done) {
    downloader()->downloadProgramFile(engine_, fileName, configIndex, language_, std::move(done));
}
