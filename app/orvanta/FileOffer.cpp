#include "FileOffer.h"

#include <filesystem>

#include "DesktopEffects.h"
#include "base/DurableFile.h"
#include "shell/XdgDirectories.h"

namespace fs = std::filesystem;

void FileOffer::offer(const std::string& path) {
    const std::string folder = fs::path(path).parent_path().string();
    alerts_.present(
        {fs::path(path).filename().string(),
         path,
         {{strings_.text("save_as", "Save as"), ShellAlert::Style::Preferred,
           [this, path](const std::string&) { askSaveAs(path); }},
          {strings_.text("open_folder", "Open folder"), ShellAlert::Style::Normal,
           [folder](const std::string&) { DesktopEffects::spawnDetached({"xdg-open", folder}); }},
          {strings_.text("copy_path", "Copy path"), ShellAlert::Style::Normal,
           [this, path](const std::string&) {
               if (copyText_)
                   copyText_(path);
           }},
          {strings_.text("close", "Close"), ShellAlert::Style::Cancel, {}}},
         {}});
}

void FileOffer::failed(const std::string& path) {
    alerts_.present({strings_.text("export", "Export"),
                     strings_.filled("file_not_written", "The file could not be written:\n%@", {path}),
                     {{strings_.text("ok", "Ok"), ShellAlert::Style::Preferred, {}}}, {}});
}

void FileOffer::askSaveAs(const std::string& path) {
    const std::string suggested = (fs::path(XdgDirectories::home()) / fs::path(path).filename()).string();
    alerts_.present(
        {strings_.text("save_as", "Save as"), strings_.text("save_as_where", "Where the copy goes:"),
         {{strings_.text("cancel", "Cancel"), ShellAlert::Style::Cancel, {}},
          {strings_.text("save", "Save"), ShellAlert::Style::Preferred,
           [this, path](const std::string& target) {
               std::error_code error;
               if (target.empty() || fs::is_directory(target, error)) {
                   toasts_.show(strings_.text("save_as_no_name", "Not saved: give a file name"),
                                Toasts::Clock::now());
                   return;
               }
               // A file already there (or a link) is replaced only when the person says so.
               if (fs::exists(fs::symlink_status(target, error)))
                   askReplace(path, target);
               else
                   saveCopy(path, target);
           }}},
         suggested});
}

void FileOffer::askReplace(const std::string& path, const std::string& target) {
    alerts_.present(
        {strings_.filled("replace_file", "Replace %@?", {fs::path(target).filename().string()}),
         strings_.filled("replace_file_message",
                         "A file of this name already is in %@. Replacing it overwrites what it holds.",
                         {fs::path(target).parent_path().string()}),
         {{strings_.text("cancel", "Cancel"), ShellAlert::Style::Cancel, {}},
          {strings_.text("replace", "Replace"), ShellAlert::Style::Destructive,
           [this, path, target](const std::string&) { saveCopy(path, target); }}},
         {}});
}

void FileOffer::saveCopy(const std::string& path, const std::string& target) {
    // A copy that fails (a full disk) leaves a file already there whole; one
    // that replaces it keeps its permissions, and a link there stays and
    // leads to the copy.
    std::string reason;
    const bool saved = copyFileDurably(path, target, &reason);
    toasts_.show(saved ? strings_.filled("saved_as", "Saved as %@", {target})
                       : strings_.filled("save_as_failed", "Not saved: %@", {reason}),
                 Toasts::Clock::now());
}
