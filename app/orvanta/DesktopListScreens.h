#pragma once

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "screens/DemoModeBridgeEngine.h"
#include "screens/PeakDirectoryBridgeEngine.h"
#include "screens/VisiblePeaksBridgeEngine.h"
#include "shell/ScreenFramework.h"

class FileOffer;
class PanoramaScreen;
class UserDefaults;

/// The window's list screens: the visible peaks, the peak directory, the
/// demo programs and the start-up news. Owns their engine sides for the
/// whole run (one visible-peaks table and one search database serve every
/// opening) and the background build's thread, which it joins at the end.
class DesktopListScreens {
public:
    DesktopListScreens(PanoramaScreen& panorama, ScreenStack& screens, FileOffer& files,
                       UserDefaults& defaults);
    ~DesktopListScreens();

    void openVisiblePeaks();
    void openPeakDirectory();
    void openDemoList();
    /// The demo programs and photos of the content server (made on first use).
    DemoModeContentFiles* demoFiles();
    /// Shows the news pager over the start-up; `resume` continues it.
    void presentNews(std::function<void()> resume);

    /// The mark editor for a peak's mark; the window fills it in.
    std::function<void(const std::string& markId, std::function<void()> finished)> editMark;

    /// The content server's base address for the demo files: the setting
    /// "content.serverurl" without trailing "/"; empty when it is missing
    /// or neither https nor http on loopback (no host is built in).
    static std::string contentServer(const UserDefaults& defaults);

private:
    PeakListNavigation navigation();

    PanoramaScreen& panorama_;
    ScreenStack& screens_;
    FileOffer& files_;
    UserDefaults& defaults_;
    std::unique_ptr<VisiblePeaksBridgeEngine> visiblePeaks_;
    std::unique_ptr<PeakDirectoryBridgeEngine> peakDirectory_;
    std::unique_ptr<DemoModeBridgeEngine> demoEngine_;
    std::unique_ptr<DemoModeContentFiles> demoFiles_;
    std::vector<std::thread> background_;
};
