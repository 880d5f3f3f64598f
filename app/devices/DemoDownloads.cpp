/*
 * Fetches demo programs and their photos over HTTP into local folders. curlHttpGet() runs fetch()
 * on a detached worker and hands the answer to post; DemoDownloads knows just the HttpGet function
 * and continues in its callbacks. A program download is a chain: the document is checked, written
 * and loaded into the engine, which then names its photos, and those not on disk are fetched one
 * by one from filestodownload_. The first error ends the chain and goes to the completion.
 */
#include "devices/DemoDownloads.h"
#include "cloud/CurlOptions.h"

#include <curl/curl.h>
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <filesystem>
#include <thread>

#include "base/DurableFile.h"
#include "shell/FileUtils.h"
#include "shell/WebAddress.h"

namespace fs = std::filesystem;

namespace {

// fetch() counts hops from 0, so five redirects make at most six requests; a redirect answered at
// hop 5 is refused.
constexpr int kMaxRedirects = 5;

/// Whether a redirect may go to `url`: an address the server check allows,
/// and no step down from https to plain http.
bool mayFollow(const std::string& url, bool firstWasHttps) {
    if (!isAllowedServerAddress(url))
        return false;
    // parse() is dereferenced untested, relying on the check above having passed. From an http
    // start either scheme may follow, from https only https.
    return !firstWasHttps || WebAddress::parse(url)->scheme == "https";
}

/// One GET with its redirects, each checked before it is followed; the body
/// bounded while it arrives.
HttpAnswer fetch(const std::string& first, std::size_t maxBytes) {
    HttpAnswer answer;
    if (!isAllowedServerAddress(first)) {
        answer.error = "the address " + first + " is not allowed";
        return answer;
    }
    initCurlOnce();
    CURL* curl = curl_easy_init();
    if (!curl) {
        answer.error = "no HTTP client";
        return answer;
    }
    const bool firstWasHttps = WebAddress::parse(first)->scheme == "https";
    std::string url = first;
    for (int hop = 0;; ++hop) {
        answer.body.clear();
        CurlBody<std::string> sink{&answer.body, maxBytes};
        // Clears the previous hop's options but keeps the handle's open connections, so the
        // options are set again below.
        curl_easy_reset(curl);
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        // Redirects are followed here, each address checked first.
        setCurlOptions(curl, 10, 60);
        collectCurlBody(curl, sink);
        const CURLcode code = curl_easy_perform(curl);
        answer.status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
        // Tested before the curl code, so an oversized answer is reported by its size, not by the
        // code of the cut transfer.
        if (sink.exceeded) {
            answer.error = "the answer is larger than " + std::to_string(maxBytes) + " bytes";
            answer.body.clear();
            break;
        }
        if (code != CURLE_OK) {
            answer.error = curl_easy_strerror(code);
            break;
        }
        const bool redirect = answer.status == 301 || answer.status == 302 ||
                              answer.status == 303 || answer.status == 307 ||
                              answer.status == 308;
        if (redirect) {
            char* next = nullptr;
            // curl gives an absolute address, or null when the answer named no target. The string
            // belongs to the handle, so url takes a copy before the next reset.
            curl_easy_getinfo(curl, CURLINFO_REDIRECT_URL, &next);
            if (!next) {
                answer.error = "the server answered " + std::to_string(answer.status);
            } else if (hop == kMaxRedirects) {
                answer.error = "too many redirects";
            } else if (!mayFollow(next, firstWasHttps)) {
                answer.error = std::string("a redirect to ") + next + " is not followed";
            } else {
                url = next;
                continue;
            }
            break;
        }
        if (answer.status < 200 || answer.status > 299)
            answer.error = "the server answered " + std::to_string(answer.status);
        break;
    }
    curl_easy_cleanup(curl);
    if (!answer.error.empty())
        answer.body.clear();
    // ok follows from error alone: a 2xx answer with an empty body succeeds.
    answer.ok = answer.error.empty();
    return answer;
}

}  // namespace

HttpGet curlHttpGet(std::function<void(std::function<void()>)> post) {
    return [post](const std::string& url, std::size_t maxBytes,
                  std::function<void(HttpAnswer)> done) {
        // The worker cannot be cancelled, so what done captures must stay valid until the posted
        // call has run.
        std::thread([post, url, maxBytes, done = std::move(done)] {
            HttpAnswer answer = fetch(url, maxBytes);
            post([done, answer = std::move(answer)] { done(answer); });
        }).detach();
    };
}

DemoDownloads::DemoDownloads(std::string base, std::string programsDirectory,
                             std::string photosDirectory, HttpGet get)
    : base_(std::move(base)),
      programs_(std::move(programsDirectory)),
      photos_(std::move(photosDirectory)),
      get_(std::move(get)) {}

bool DemoDownloads::isPlainFileName(const std::string& name) {
    // Dots within a name are allowed: "a..b.json" passes, while ".." and "a/b" fail. A NUL would
    // end the path early in the system's file calls.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

std::string DemoDownloads::programsDirectory(const std::string& applicationSupport) {
    const std::string demomode = (fs::path(applicationSupport) / "demomode").string();
    FileUtils::createDirectory(demomode);
    const std::string programs = (fs::path(demomode) / "programs").string();
    FileUtils::createDirectory(programs);
    return programs;
}

void DemoDownloads::download(const std::string& remote, const std::string& local, Completion done) {
    get_(remote, kMaxDocumentBytes, [remote, local, done = std::move(done)](HttpAnswer answer) {
        if (!answer.ok) {
            done(remote + ": " + answer.error);
            return;
        }
        // Checks syntax, not content: a bare number passes. Coming before the write, it lets an
        // HTML page sent with status 200 leave an existing file untouched.
        if (!nlohmann::json::accept(answer.body)) {
            done(remote + ": the answer is not JSON");
            return;
        }
        std::string error;
        if (!writeFileDurably(local, answer.body, &error, {.createFolders = true}))
            done(error);
        else
            done(std::nullopt);
    });
}

void DemoDownloads::downloadFile(const std::string& remote, const std::string& local,
                                 Completion done) {
    // Unlike download(), takes the body as it is, whatever its content.
    get_(remote, kMaxPhotoBytes, [remote, local, done = std::move(done)](HttpAnswer answer) {
        std::string error;
        if (!answer.ok)
            done(remote + ": " + answer.error);
        else if (!writeFileDurably(local, answer.body, &error, {.createFolders = true}))
            done(error);
        else
            done(std::nullopt);
    });
}

void DemoDownloads::downloadIndex(Completion done) {
    download(base_ + kProgramsPath + "index.json", (fs::path(programs_) / "index.json").string(),
             std::move(done));
}

void DemoDownloads::downloadProgramFile(DemoEngine& engine, const std::string& fileName,
                                        int configIndex, const std::string& language,
                                        Completion done) {
    if (!isPlainFileName(fileName)) {
        done("the program name \"" + fileName + "\" is not a plain file name");
        return;
    }
    const std::string local = (fs::path(programs_) / fileName).string();
    const std::string remote = base_ + kProgramsPath + fileName;
    spdlog::info("app: download {}", remote);
    // Keeps this object alive until the answer; without a shared_ptr owner shared_from_this()
    // throws. engine is captured by reference and must outlive the chain.
    auto self = shared_from_this();
    download(remote, local, [self, &engine, local, remote, configIndex, language,
                             done](std::optional<std::string> error) {
        if (error) {
            done(error);
            return;
        }
        spdlog::info("app: download {}", remote);
        // Must come before the images are asked for, as they depend on the loaded program.
        // filestodownload_ is shared, so a second program must wait for the first one's
        // completion.
        engine.demoProgramLoad(local, configIndex, self->photos_, language);
        self->filestodownload_.clear();
        for (const std::string& name : engine.demoProgramPrerequisitesImages()) {
            if (!isPlainFileName(name)) {
                // One bad name refuses the whole set and no photo is fetched, though the program
                // is already written and loaded.
                self->filestodownload_.clear();
                done("the photo name \"" + name + "\" is not a plain file name");
                return;
            }
            // With an error_code exists() does not throw; a failed lookup gives false and the
            // photo is fetched. A name listed twice is queued twice and written again.
            std::error_code code;
            if (!fs::exists(fs::path(self->photos_) / name, code))
                self->filestodownload_.push_back(name);
        }
        self->downloadNextPhoto(done);
    });
}

void DemoDownloads::downloadNextPhoto(Completion done) {
    if (filestodownload_.empty()) {
        done(std::nullopt);
        return;
    }
    const std::string name = filestodownload_.front();
    const std::string remote = base_ + kPhotosPath + name;
    auto self = shared_from_this();
    downloadFile(remote, (fs::path(photos_) / name).string(),
                 [self, remote, done](std::optional<std::string> error) {
                     if (error) {
                         done(error);
                         return;
                     }
                     spdlog::info("app: download {}", remote);
                     // Removed only once its file is written: with a, b and c queued and b
                     // failing, b and c stay listed. The front is still this photo because one is
                     // fetched at a time.
                     self->filestodownload_.erase(self->filestodownload_.begin());
                     self->downloadNextPhoto(done);
                 });
}
