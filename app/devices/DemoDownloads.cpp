#include "devices/DemoDownloads.h"

#include <curl/curl.h>
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "shell/FileUtils.h"

namespace fs = std::filesystem;

namespace {

std::size_t appendBody(char* data, std::size_t size, std::size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

/// Writes beside the target and renames over it: a reader sees the old file
/// or the new one, never a part.
bool writeAtomically(const std::string& path, const std::string& bytes, std::string& error) {
    std::error_code code;
    fs::create_directories(fs::path(path).parent_path(), code);
    const std::string temporary = path + ".download";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            error = "cannot write " + path;
            fs::remove(temporary, code);
            return false;
        }
    }
    fs::rename(temporary, path, code);
    if (code) {
        error = "cannot write " + path + ": " + code.message();
        fs::remove(temporary, code);
        return false;
    }
    return true;
}

}  // namespace

HttpGet curlHttpGet(std::function<void(std::function<void()>)> post) {
    return [post](const std::string& url, std::function<void(HttpAnswer)> done) {
        std::thread([post, url, done = std::move(done)] {
            HttpAnswer answer;
            if (CURL* curl = curl_easy_init()) {
                curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
                curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
                curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
                curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
                curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
                curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
                curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, appendBody);
                curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
                const CURLcode code = curl_easy_perform(curl);
                curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
                if (code != CURLE_OK)
                    answer.error = curl_easy_strerror(code);
                else if (answer.status < 200 || answer.status > 299)
                    answer.error = "the server answered " + std::to_string(answer.status);
                answer.ok = answer.error.empty();
                curl_easy_cleanup(curl);
            } else {
                answer.error = "no HTTP client";
            }
            post([done, answer] { done(answer); });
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
    get_(remote, [remote, local, done = std::move(done)](HttpAnswer answer) {
        if (!answer.ok) {
            done(remote + ": " + answer.error);
            return;
        }
        if (!nlohmann::json::accept(answer.body)) {
            done(remote + ": the answer is not JSON");
            return;
        }
        std::string error;
        if (!writeAtomically(local, answer.body, error))
            done(error);
        else
            done(std::nullopt);
    });
}

void DemoDownloads::downloadFile(const std::string& remote, const std::string& local,
                                 Completion done) {
    get_(remote, [remote, local, done = std::move(done)](HttpAnswer answer) {
        std::string error;
        if (!answer.ok)
            done(remote + ": " + answer.error);
        else if (!writeAtomically(local, answer.body, error))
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
    auto self = shared_from_this();
    download(remote, local, [self, &engine, local, remote, configIndex, language,
                             done](std::optional<std::string> error) {
        if (error) {
            done(error);
            return;
        }
        spdlog::info("app: download {}", remote);
        engine.demoProgramLoad(local, configIndex, self->photos_, language);
        self->filestodownload_.clear();
        for (const std::string& name : engine.demoProgramPrerequisitesImages()) {
            if (!isPlainFileName(name)) {
                self->filestodownload_.clear();
                done("the photo name \"" + name + "\" is not a plain file name");
                return;
            }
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
                     self->filestodownload_.erase(self->filestodownload_.begin());
                     self->downloadNextPhoto(done);
                 });
}
