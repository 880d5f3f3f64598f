#pragma once

#include <functional>
#include <optional>
#include <string>

#include "shell/RegisterLocalizations.h"
#include "shell/ScreenFramework.h"

/// The one offer of a file the application wrote (an export of marks or of
/// the visible peaks): save a copy elsewhere (asked before it replaces a
/// file), open its folder, copy its path; and the one report of an export
/// that wrote nothing.
class FileOffer {
public:
    FileOffer(AlertCenter& alerts, Toasts& toasts, const LocalizedStrings& strings,
              std::function<void(const std::string&)> copyText)
        : alerts_(alerts), toasts_(toasts), strings_(strings), copyText_(std::move(copyText)) {}

    void offer(const std::string& path);
    void failed(const std::string& path);

private:
    void askSaveAs(const std::string& path);
    /// Why a copy cannot go to `target` (a folder, a link that leads
    /// nowhere, a device), in the person's language; none for a new name or
    /// a file (or a link to one) that may be replaced.
    std::optional<std::string> refusal(const std::string& target) const;
    /// Asks before a copy replaces the file at `target`.
    void askReplace(const std::string& path, const std::string& target);
    void saveCopy(const std::string& path, const std::string& target);

    AlertCenter& alerts_;
    Toasts& toasts_;
    const LocalizedStrings& strings_;
    std::function<void(const std::string&)> copyText_;
};
