#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

/// The answer of one HTTP GET: the body when the status was 2xx, else the
/// error in words.
struct HttpAnswer {
    bool ok = false;
    long status = 0;
    std::string body;
    std::string error;
};
/// Starts a GET of at most `maxBytes` of body; the answer arrives later on
/// the UI thread.
using HttpGet = std::function<void(const std::string& url, std::size_t maxBytes,
                                   std::function<void(HttpAnswer)> done)>;
/// A GET through libcurl on a worker thread (60 s time-out), answered through
/// `post` on the UI thread. Only addresses the server check allows
/// (`isAllowedServerAddress`) are fetched; up to five redirects are followed,
/// each only to such an address and never from https down to http. A body
/// longer than `maxBytes` ends the transfer as it arrives and is refused.
HttpGet curlHttpGet(std::function<void(std::function<void()>)> post);

/// What the downloads need of the engine: loading a program and the photos
/// its configuration needs (the bridge's demo methods).
class DemoEngine {
public:
    virtual ~DemoEngine() = default;
    virtual void demoProgramLoad(const std::string& path, int configIndex,
                                 const std::string& photosPath, const std::string& language) = 0;
    virtual std::vector<std::string> demoProgramPrerequisitesImages() = 0;
};

/// Demo programs and their photos from the content server: the index, a
/// program file, then the photos the chosen configuration needs that are
/// not yet in the photos folder, strictly one after the other. Names come
/// from downloaded documents, so each must be a plain file name: one with
/// "/", "..", a NUL or an absolute path is refused before anything is
/// written. UI thread.
class DemoDownloads : public std::enable_shared_from_this<DemoDownloads> {
public:
    using Completion = std::function<void(std::optional<std::string> error)>;

    /// `base` is the content server's address (no trailing "/").
    DemoDownloads(std::string base, std::string programsDirectory, std::string photosDirectory,
                  HttpGet get);

    /// The largest index or program document, and the largest photo.
    static constexpr std::size_t kMaxDocumentBytes = 4u << 20;
    static constexpr std::size_t kMaxPhotoBytes = 64u << 20;

    static constexpr const char* kProgramsPath = "/app/earth/demomode/programs/";
    static constexpr const char* kPhotosPath = "/app/earth/demomode/photos/";

    /// Whether a downloaded name may become a file name in our folders.
    static bool isPlainFileName(const std::string& name);
    /// application support + "demomode/programs", created when missing.
    static std::string programsDirectory(const std::string& applicationSupport);

    /// Fetches a JSON document into a file (written atomically, UTF-8); a
    /// failed answer or a body that is not JSON writes nothing.
    void download(const std::string& remote, const std::string& local, Completion done);
    /// Fetches any file into a file (atomically; replaces what was there).
    void downloadFile(const std::string& remote, const std::string& local, Completion done);
    /// The index "index.json" into the programs folder.
    void downloadIndex(Completion done);
    /// The program file, its loading into the engine, then its missing photos.
    void downloadProgramFile(DemoEngine& engine, const std::string& fileName, int configIndex,
                             const std::string& language, Completion done);

    /// The photos still to fetch for the current program.
    const std::vector<std::string>& filesToDownload() const { return filestodownload_; }

private:
    void downloadNextPhoto(Completion done);

    std::string base_, programs_, photos_;
    HttpGet get_;
    std::vector<std::string> filestodownload_;
};
