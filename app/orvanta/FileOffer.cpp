/*
 * Offers a file already written and copies it elsewhere on request, all through alerts whose
 * buttons start the next step. The path runs from offer() to askSaveAs(), where the typed target
 * is checked by refusal(), then to askReplace() if something is there, and ends in saveCopy().
 * Nothing is kept between steps: each callback carries its paths by value. The callbacks also
 * capture this object, which therefore has to outlive any alert it has presented.
 */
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
               // The copy function may be empty, and calling an empty std::function throws.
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
    // The proposal joins the home folder and the file's own name: /tmp/out/marks.gpx with the home
    // /home/user gives /home/user/marks.gpx.
    const std::string suggested = (fs::path(XdgDirectories::home()) / fs::path(path).filename()).string();
    alerts_.present(
        {strings_.text("save_as", "Save as"),
         strings_.text("save_as_where", "Where the copy goes:"),
         {{strings_.text("cancel", "Cancel"), ShellAlert::Style::Cancel, {}},
          {strings_.text("save", "Save"), ShellAlert::Style::Preferred,
           [this, path](const std::string& target) {
               // A target ending in a slash, such as /home/user/, has an empty file name and is
               // turned away like an empty text.
               if (target.empty() || fs::path(target).filename().empty()) {
                   toasts_.show(strings_.text("save_as_no_name", "Not saved: give a file name"),
                                Toasts::Clock::now());
                   return;
               }
               // What cannot be replaced by a file is refused at once, with why.
               if (const auto refused = refusal(target)) {
                   toasts_.show(
                       strings_.filled("save_as_refused", "Not saved: %@: %@", {target, *refused}),
                       Toasts::Clock::now());
                   return;
               }
               // A file already there (or a link to one) is replaced only when the person says so.
               std::error_code error;
               // The link itself is examined, not what it leads to. After refusal() has passed,
               // whatever exists here is an ordinary file or a link to one.
               if (fs::exists(fs::symlink_status(target, error)))
                   askReplace(path, target);
               else
                   saveCopy(path, target);
           }}},
         suggested});
}

std::optional<std::string> FileOffer::refusal(const std::string& target) const {
    std::error_code error;
    // The first status describes the entry itself and the second what it leads to; they differ
    // only for links. The error_code overloads report failures without throwing.
    const fs::file_status own = fs::symlink_status(target, error);
    // A status that could not be read also counts as not existing, so such a target goes on to the
    // copy, which reports its own reason.
    if (!fs::exists(own))
        return std::nullopt;
    const fs::file_status led = fs::status(target, error);
    // This has to come before the other tests: a dangling link is neither a folder nor a file and
    // would otherwise get the vaguer last reason.
    if (fs::is_symlink(own) && !fs::exists(led))
        return strings_.text("reason_dangling_link", "it is a link that leads nowhere");
    if (fs::is_directory(led))
        return strings_.text("reason_is_folder", "it is a folder");
    // Devices, pipes and sockets end here; /dev/null, for example, is a character device and is
    // refused.
    if (!fs::is_regular_file(led))
        return strings_.text("reason_not_a_file", "it is no ordinary file");
    return std::nullopt;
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
    // The reason is shown only on failure; a success names the target instead.
    toasts_.show(saved ? strings_.filled("saved_as", "Saved as %@", {target})
                       : strings_.filled("save_as_failed", "Not saved: %@", {reason}),
                 Toasts::Clock::now());
}
