#pragma once

// The shell's side of the download protocol without a network, for the
// engine's download tests: each "download handletasks" the engine queues
// starts a batch whose tasks are answered from a folder as the content
// server answers (a range with 206 and its bytes, a whole file with 200, a
// missing file with 404, a range past the end with 416), after the regions
// its status names, and handed back as
// the shell's HTTP side hands them over: an answer longer than the range
// asked for, or an empty one, as a failed transfer, and after a failure no
// further task taken. A test replaces answers to play a server that
// misbehaves. The shell's own tests hold its HTTP side to these rules
// against a real server.

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/CommandQueue.h"
#include "core/LatLng.h"
#include "data/DownloadController.h"
#include "data/DownloadTask.h"

namespace datatest {

/// One transfer's outcome: an answer with its status and body, or a failed
/// transfer with the client's result code (libcurl's CURLcode) and text.
struct ServedAnswer {
    bool arrived = true;
    int status = 200;
    std::string body;
    std::string error;
    int curlCode = 0;

    static ServedAnswer failed(int curlCode, std::string error) {
        return {false, 0, {}, std::move(error), curlCode};
    }
};

class ServedTransfers {
public:
    /// How the batch's server check ends: with a ready server, with none
    /// reachable ("no internet"), with none ready ("cannot resolve"), or
    /// with none answering in time.
    enum class Server { Ready, Down, NotReady, Stalled };

    /// One task as it was answered.
    struct Request {
        std::string path;
        std::string range;
        bool arrived = false;
        int status = 0;
        std::size_t bytes = 0;
    };

    explicit ServedTransfers(std::filesystem::path folder) : folder_(std::move(folder)) {}

    Server server = Server::Ready;
    /// Takes the place of the folder's answer to a task when it returns one.
    std::function<std::optional<ServedAnswer>(const std::string& path, const std::string& range)>
        replace;
    /// Called after every answer handed back (the shell's poll).
    std::function<void()> eachAnswer;

    std::vector<Request> requests;
    /// The texts of the failed transfers, as the batch reports them.
    std::vector<std::string> failures;
    /// Ranges asked for that are no "first-last" with first <= last.
    std::vector<std::string> badRanges;

    /// The regions the folder's status names ("areas": [west, south, east,
    /// north] boxes), as the shell hands them over once it accepted the
    /// server; none without a status or areas.
    std::vector<LatLngBounds> servedAreas() const {
        std::ifstream in(folder_ / "status.json");
        const auto json = nlohmann::json::parse(in, nullptr, false);
        std::vector<LatLngBounds> areas;
        if (!json.is_object() || !json.contains("areas") || !json["areas"].is_array())
            return areas;
        for (const auto& box : json["areas"])
            if (box.is_array() && box.size() == 4)
                areas.emplace_back(box[0].get<double>(), box[1].get<double>(),
                                   box[2].get<double>(), box[3].get<double>());
        return areas;
    }

    /// The folder's answer to a task.
    ServedAnswer serve(const std::string& path, const std::string& range) const {
        const std::filesystem::path file = folder_ / std::filesystem::path(path).relative_path();
        if (path.find("..") != std::string::npos || !std::filesystem::is_regular_file(file))
            return {true, 404, "not found", {}};
        std::ifstream in(file, std::ios::binary);
        const std::string content((std::istreambuf_iterator<char>(in)), {});
        if (range.empty())
            return {true, 200, content, {}};
        const auto [first, last] = parseRange(range);
        if (first >= content.size())
            return {true, 416, kRangePage, {}};
        const std::size_t end = std::min<std::size_t>(last + 1, content.size());
        return {true, 206, content.substr(first, end - first), {}};
    }

    /// Runs batches until the engine queues no more; the other commands it
    /// queued meanwhile are returned in order.
    std::vector<std::string> drive(DownloadController& engine, CommandQueue& commands) {
        std::vector<std::string> others;
        for (int batches = 0; !commands.isEmpty(); ++batches) {
            if (batches > 10000) {
                ADD_FAILURE() << "the engine keeps asking for transfers";
                break;
            }
            const std::string command = commands.dequeue();
            if (command == "download handletasks")
                runBatch(engine);
            else
                others.push_back(command);
        }
        return others;
    }

private:
    /// nginx's page for a range past the end of a file.
    static constexpr const char* kRangePage =
        "<html>\r\n<head><title>416 Requested Range Not Satisfiable</title></head>\r\n<body>\r\n"
        "<center><h1>416 Requested Range Not Satisfiable</h1></center>\r\n<hr><center>nginx</center>\r\n"
        "</body>\r\n</html>\r\n";

    /// At most this many tasks are taken ahead, as the shell does.
    static constexpr std::size_t kOpen = 20;

    static std::pair<std::uint64_t, std::uint64_t> parseRange(const std::string& range) {
        const auto dash = range.find('-');
        try {
            return {std::stoull(range.substr(0, dash)), std::stoull(range.substr(dash + 1))};
        } catch (const std::exception&) {
            return {1, 0};
        }
    }

    void runBatch(DownloadController& engine) {
        engine.initDownload();
        if (server == Server::Down) {
            engine.noInternetConnection();
            return;
        }
        if (server == Server::NotReady) {
            engine.cannotResolveCDN();
            return;
        }
        if (server == Server::Stalled) {
            engine.contentServerTimedOut();
            return;
        }
        engine.servedAreas(servedAreas());
        std::deque<std::shared_ptr<DownloadTask>> open;
        const auto refill = [&] {
            while (open.size() < kOpen) {
                auto task = engine.popDownloadTask();
                if (!task)
                    break;
                open.push_back(std::move(task));
            }
        };
        refill();
        while (!open.empty()) {
            const auto task = open.front();
            open.pop_front();
            const std::string path = task->urlPath(), range = task->rangeText();
            std::uint64_t length = 0;
            if (!range.empty()) {
                const auto [first, last] = parseRange(range);
                if (first > last)
                    badRanges.push_back(path + " " + range);
                else
                    length = last - first + 1;
            }
            ServedAnswer answer = serve(path, range);
            if (replace)
                if (auto other = replace(path, range))
                    answer = std::move(*other);
            // What the shell does not hand over as an answer.
            if (answer.arrived && length > 0 && answer.body.size() > length)
                answer = ServedAnswer::failed(CURLE_WRITE_ERROR, "answer longer than the " +
                                                                     std::to_string(length) + " bytes asked for");
            else if (answer.arrived && answer.body.empty() && answer.status != 204 &&
                     answer.status != 205)
                answer = ServedAnswer::failed(CURLE_OK, "empty response");
            requests.push_back({path, range, answer.arrived, answer.status, answer.body.size()});
            if (answer.arrived) {
                const auto* bytes = reinterpret_cast<const std::uint8_t*>(answer.body.data());
                engine.handleTaskSucceeded(task->id, ByteView{bytes, answer.body.size()},
                                           answer.status);
                refill();
            } else {
                const std::string text = "cdn " + path + ": " + answer.error;
                engine.handleTaskFailed(task->id, TransferError{answer.curlCode, answer.status, text});
                failures.push_back(text);
            }
            if (eachAnswer)
                eachAnswer();
        }
    }

    std::filesystem::path folder_;
};

}  // namespace datatest
