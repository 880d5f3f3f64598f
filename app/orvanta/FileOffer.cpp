#include "FileOffer.h"

#include <filesystem>

#include "DesktopEffects.h"
#include "shell/XdgDirectories.h"

namespace fs = std::filesystem;

void FileOffer::offer(const std::string& path) {
    const std::string folder = fs::path(path).parent_path().string();
    alerts_.present(
        {fs::path(path).filename().string(),
         path,
         {{"Save as", ShellAlert::Style::Preferred, [this, path](const std::string&) { askSaveAs(path); }},
          {"Open folder", ShellAlert::Style::Normal,
           [folder](const std::string&) { DesktopEffects::spawnDetached({"xdg-open", folder}); }},
          {"Copy path", ShellAlert::Style::Normal,
           [this, path](const std::string&) {
               if (copyText_)
                   copyText_(path);
           }},
          {"Close", ShellAlert::Style::Cancel, {}}},
         {}});
}

void FileOffer::failed(const std::string& path) {
    alerts_.present({"Export", "The file could not be written:\n" + path,
                     {{"Ok", ShellAlert::Style::Preferred, {}}}, {}});
}

void FileOffer::askSaveAs(const std::string& path) {
    const std::string suggested = (fs::path(XdgDirectories::home()) / fs::path(path).filename()).string();
    alerts_.present(
        {"Save as", "Where the copy goes:",
         {{"Cancel", ShellAlert::Style::Cancel, {}},
          {"Save", ShellAlert::Style::Preferred,
           [this, path](const std::string& target) {
               std::error_code error;
               if (target.empty() || fs::is_directory(target, error)) {
                   toasts_.show("Not saved: give a file name", Toasts::Clock::now());
                   return;
               }
               fs::copy_file(path, target, fs::copy_options::overwrite_existing, error);
               toasts_.show(error ? "Not saved: " + error.message() : "Saved as " + target,
                            Toasts::Clock::now());
           }}},
         suggested});
}
