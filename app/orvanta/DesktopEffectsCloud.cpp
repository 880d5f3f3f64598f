// The engine commands that reach the accounts side: sync, the immediate
// upload of a changed mark, the hidden-mode prompt, the debug mail and the
// rating prompt.

#include <spdlog/spdlog.h>

#include <chrono>

#include "DesktopCloud.h"
#include "DesktopEffects.h"
#include "cloud/AppRater.h"

// The window sets `cloud` only once the backend side exists, so each use of it in these methods is
// guarded and a command that comes earlier is dropped, not queued.
void DesktopEffects::startNetworkMonitor() {
    if (cloud)
        cloud->startNetworkMonitor();
}

void DesktopEffects::stopNetworkMonitor() {
    if (cloud)
        cloud->stopNetworkMonitor();
}

void DesktopEffects::markCreatedOrUpdated(const std::string& markId) {
    if (cloud)
        cloud->markCreatedOrUpdated(markId);
}

void DesktopEffects::backendSync() {
    if (cloud)
        cloud->sync();
}

void DesktopEffects::presentCheatCodePrompt() {
    if (cloud)
        cloud->presentCheatCodePrompt();
}

// Fetches and logs the status even without an accounts side; only the mail depends on `cloud`.
void DesktopEffects::mailStatus() {
    const std::string status = bridge_.logCurrentStatus();
    spdlog::info("app: status: {}", status);
    if (cloud)
        cloud->sendDebugMail(status);
}

long long DesktopEffects::appBuildNumber() {
    return AppRater::appBuildNumber(std::string(ORVANTA_BUILD_NUMBER));
}

bool DesktopEffects::shouldRequestReview() {
    // Without `cloud` there is no defaults store to read the rating state from, so the answer is
    // no.
    if (!cloud)
        return false;
    // AppRater gets the wall clock as whole seconds since the epoch.
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::system_clock::now().time_since_epoch());
    return AppRater::shouldRequestReview(cloud->cloudDefaults(), appBuildNumber(), now.count());
}

// False without `cloud`; the short circuit keeps the null pointer from being followed.
bool DesktopEffects::requestReview() { return cloud && cloud->requestReview(); }

void DesktopEffects::reviewRequestShown() {
    if (cloud)
        AppRater::requestShown(cloud->cloudDefaults(), appBuildNumber());
}
