#pragma once

#include <chrono>
#include <string>

class UserDefaults;

/// Where the shell keeps its folders and files: the three base folders the
/// engine gets (application support and documents under
/// $XDG_DATA_HOME/orvanta, caches under $XDG_CACHE_HOME/orvanta), the photos
/// folder, photo and export file names.
class FileNames {
public:
    static std::string applicationSupportDirectory();  ///< $XDG_DATA_HOME/orvanta/support
    static std::string documentsDirectory();           ///< $XDG_DATA_HOME/orvanta/documents
    static std::string cachesDirectory();              ///< $XDG_CACHE_HOME/orvanta
    /// The folder shared with the photo share hand-over.
    static std::string sharedContainerDirectory();     ///< $XDG_DATA_HOME/orvanta/shared
    static std::string photosDirectory();              ///< documents/photos

    /// "snapshotthumb.png" in the photos folder (created when missing).
    static std::string snapshotThumbnailFile();
    /// "OV_%05d.jpg" with n in the photos folder (created when missing).
    static std::string photoFile(long long n);
    /// The same in another photos folder (a documents folder given by hand).
    static std::string photoFile(long long n, const std::string& folder);
    static std::string favoritesFile();

    /// The next free photo file after the number stored under "photoid":
    /// the file is created empty (exclusively) before the number is stored,
    /// under a process-wide lock, so two snapshots at once can never get the
    /// same file and a file put there by other means is skipped. Empty when
    /// the photos folder cannot be written. A stored number outside
    /// 0..kMaxPhotoId (a damaged settings file) counts from 0 again.
    static constexpr long long kMaxPhotoId = 999999999;
    static std::string nextPhotoFile(UserDefaults& defaults);
    static std::string nextPhotoFile(UserDefaults& defaults, const std::string& folder);

    /// A new file "yyyy-MM-dd-HHmmss.<extension>" (24-hour local time) in
    /// the temporary folder, created exclusively; a second call within the
    /// same second gets "-2", "-3" ... before the extension. Empty when the
    /// folder cannot be written.
    static std::string temporaryExportFile(const std::string& extension);
    static std::string temporaryExportFile(const std::string& extension,
                                           std::chrono::system_clock::time_point now,
                                           const std::string& folder);
};
