// Legacy file downloads end to end on the engine's side: the legacy job
// against a legacy tree (the real legacy elevation files that the legacy
// builder writes when they are there) served as the shell hands answers over.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "ServedTransfers.h"
#include "base/BuildTree.h"
#include "core/AppPaths.h"
#include "core/CommandQueue.h"
#include "data/DemoLocationAreas.h"
#include "data/DownloadController.h"
#include "data/LegacyTileDownloadJob.h"
#include "data/LegacyTileFiles.h"

namespace fs = std::filesystem;

namespace {

using datatest::ServedAnswer;
using datatest::ServedTransfers;

const fs::path kBinary = buildtree::binaryDir();

// A file that cannot be opened reads as an empty string, so a comparison of two missing files
// would succeed. Callers that need the file to exist must check for that separately.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Missing parent folders are created and an existing file is overwritten, so tests can place a
// file anywhere below their root in one call.
void writeFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// Plays both sides the controller talks to: the host that owns the command queue and the callback
// that a job reports to. It only records, and the tests compare the records once the transfers
// have ended.
struct Recorder : DownloadJob::Callback, DownloadController::Host {
    CommandQueue queue;
    std::vector<uint64_t> received;
    std::vector<uint64_t> totals;
    std::vector<float> fractions;
    std::vector<std::pair<std::string, bool>> messages;
    int finishedType = -1;
    int finishedCount = 0;

    CommandQueue& commandQueue() override { return queue; }
    DownloadJob::Callback* activeCallback() override { return this; }
    // Legacy jobs are expected to start without asking about the size, so a question fails the
    // test at once.
    void onDownloadQuestion(uint64_t) override { ADD_FAILURE() << "no question expected"; }
    // The three lists grow together, so the same index in each belongs to the same report.
    void onDownloadProgress(uint64_t bytes, uint64_t total, float fraction) override {
        received.push_back(bytes);
        totals.push_back(total);
        fractions.push_back(fraction);
    }
    void onDownloadFinished(int type, int, std::shared_ptr<ViewPoint>) override {
        finishedType = type;
        // Counted and not just flagged, so that a job reporting its end twice is noticed.
        ++finishedCount;
    }
    void onDownloadMessage(const std::string& text, bool isError) override {
        messages.emplace_back(text, isError);
    }
};

/// The cells of the demo location Uetliberg whose elevation files the test
/// server holds.
std::vector<AreaTile> servedCells(const fs::path& demFolder) {
    std::vector<AreaTile> cells;
    for (const AreaTile& cell : demoLocationAreas(0)) {
        if (fs::exists(demFolder /
                       legacyTileFileName(TileInfo::Dem, LegacyTileInfo::baseName(cell)))) {
            cells.push_back(cell);
        }
    }
    return cells;
}

class LegacyTileServedTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The process id keeps test processes running at the same time out of each other's
        // folders. The server tree is built once per suite and only read by the tests, while each
        // test writes to its own app folder.
        root_ = kBinary / ("legacy-download-test-" + std::to_string(getpid()));
        fs::remove_all(root_);
        const fs::path server = root_ / "server";
        writeFile(server / "status.json", "{\"cdn\":{\"status\":\"ready\"}}\n");
        const fs::path dem = server / "app/earth/xdem/v10/4";
        const fs::path met = server / "app/earth/meta/v10";
        // The legacy builder's files from the real elevation data when the
        // build has them, else stand-ins: the job moves whole files either way.
        const fs::path built = kBinary / "legacy-tree/tiles/dem/4";
        if (fs::exists(built / "134094.xdem")) {
            fs::create_directories(dem);
            // The copy takes the whole folder, marker included; the tests need a map.png next to
            // the elevation files, just as the other branch writes one.
            for (const auto& entry : fs::directory_iterator(built)) {
                fs::copy_file(entry.path(), dem / entry.path().filename());
            }
            realFiles_ = true;
        } else {
            for (const char* name : {"134093", "134094", "135093", "135094"}) {
                // The filler is the last digit of the name, so 134093 and 135093 share it. The
                // name appended at the end makes each file unique, and content stored under the
                // wrong name shows up.
                writeFile(dem / (std::string(name) + ".xdem"),
                          std::string(70000, static_cast<char>(name[5])) + name);
            }
            writeFile(dem / "map.png", "\x89PNG marker");
        }
        // This must come after the elevation files are in place, since they decide which cells get
        // a metadata file. The base name inside the content keeps these files distinct too.
        for (const AreaTile& cell : servedCells(dem)) {
            const std::string base = LegacyTileInfo::baseName(cell);
            writeFile(met / legacyTileFileName(TileInfo::Met, base),
                      "met " + base + std::string(3000, 'm'));
        }
        writeFile(met / "map.png", "\x89PNG meta marker");
    }
    static void TearDownTestSuite() {
        // The root is still empty if the set-up failed before naming it, and then there is nothing
        // to remove.
        if (!root_.empty()) {
            fs::remove_all(root_);
        }
    }

    void SetUp() override {
        // For parameterised tests the name contains a slash, which gives a nested folder;
        // create_directories makes both levels.
        app_ =
            root_ /
            ("app-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(app_);
        fs::create_directories(app_);
        // The paths are set before the controller is made, so nothing it does can use the folders
        // of the previous test.
        AppPaths::set(app_.string(), app_.string(), app_.string());
        controller_ = std::make_unique<DownloadController>(recorder_, false);
    }

    static fs::path serverFolder(TileInfo::Type kind) {
        // The leading slash has to go: appending an absolute path with the / operator would
        // discard root_ and point at the file system's root.
        return root_ / "server" / LegacyTileInfo::serverPath(kind).substr(1);
    }
    static LegacyTileDownloadJob::CellMap cells() {
        // Both kinds get the same cells, those with an elevation file, because the set-up wrote
        // metadata for just these.
        const auto list = servedCells(serverFolder(TileInfo::Dem));
        return {{TileInfo::Dem, list}, {TileInfo::Met, list}};
    }
    static std::string fileName(TileInfo::Type kind, const AreaTile& cell) {
        return legacyTileFileName(kind, LegacyTileInfo::baseName(cell));
    }

    /// The shell's side until nothing is open: "good" serves the tree, "e404",
    /// "e302" and "drop" answer one metadata file with an error page, a
    /// redirect or a dropped connection; "down" answers nothing.
    void drive(const std::string& location) {
        ServedTransfers http(root_ / "server");
        http.server = location == "down" ? ServedTransfers::Server::Down
                                         : ServedTransfers::Server::Ready;
        const std::map<std::string, ServedAnswer> refused{
            {"e404", {true, 404, "not found", {}}},
            {"e302", {true, 302, "<html>302 Found</html>", {}}},
            {"drop", ServedAnswer::failed(CURLE_GOT_NOTHING, "Server returned nothing (no headers, no data)")}};
        // "good" and "down" are not in the table, so they leave the replacement unset and depend
        // on the server state alone.
        if (const auto it = refused.find(location); it != refused.end()) {
            // The answer is captured by value, so the handler does not depend on the table's
            // lifetime. An empty optional lets the request through to the tree; only the metadata
            // of column 135, row 94 is replaced.
            http.replace = [answer = it->second](const std::string& path, const std::string&) {
                return path == "/app/earth/meta/v10/135094.met" ? std::optional(answer)
                                                                : std::nullopt;
            };
        }
        http.drive(*controller_, recorder_.queue);
        // Commands left in the queue would mean that the transfers stopped before the job had run
        // its course, and later checks would look at a half-finished state.
        EXPECT_TRUE(recorder_.queue.isEmpty()) << "the download did not end";
        // Copied out because the server object ends with this call.
        requests_ = http.requests;
    }

    /// The requests of the last `drive` by path, with their range header
    /// ("-" for none) and status.
    std::multimap<std::string, std::pair<std::string, int>> requests() const {
        // A multimap keeps repeated requests for one path apart, which the test with a doubled
        // cell counts on.
        std::multimap<std::string, std::pair<std::string, int>> out;
        for (const auto& request : requests_) {
            out.emplace(request.path,
                        std::make_pair(request.range.empty() ? "-" : request.range, request.status));
        }
        return out;
    }

    /// Files of the legacy folders, by kind and name; `.part` files count too.
    std::map<std::string, std::string> localFiles() const {
        std::map<std::string, std::string> out;
        for (const auto kind : {TileInfo::Dem, TileInfo::Met}) {
            const fs::path folder = LegacyTileInfo::directory(kind);
            // A folder that was never created counts as holding no files, where the iterator would
            // throw.
            if (!fs::exists(folder)) {
                continue;
            }
            for (const auto& entry : fs::directory_iterator(folder)) {
                // Keys look like "Dem/134094.xdem". The kind is needed because both folders hold a
                // map.png.
                out[TileInfo::typeName(kind) + "/" + entry.path().filename().string()] =
                    readFile(entry.path());
            }
        }
        return out;
    }

    static inline fs::path root_;
    static inline bool realFiles_ = false;
    fs::path app_;
    // Declared before the controller, which refers to it as its host, so it is destroyed after the
    // controller.
    Recorder recorder_;
    std::unique_ptr<DownloadController> controller_;
    std::vector<ServedTransfers::Request> requests_;
};

TEST_F(LegacyTileServedTest, MissingFilesArriveWholeWithTheirMarkers) {
    const auto wanted = cells();
    ASSERT_GE(wanted.at(TileInfo::Dem).size(), 4u);
    controller_->addLegacyTileDownloadJob(wanted, &recorder_);
    ASSERT_TRUE(controller_->isDownloading());
    EXPECT_EQ(controller_->job()->name(), "legacy download");
    drive("good");

    EXPECT_TRUE(recorder_.messages.empty());
    EXPECT_EQ(recorder_.finishedType, DownloadJob::Download);
    EXPECT_EQ(recorder_.finishedCount, 1);
    EXPECT_FALSE(controller_->isDownloading());

    // Every file and marker holds the server's bytes; nothing else is there.
    std::map<std::string, std::string> expected;
    uint64_t bytes = 0;
    for (const auto& [kind, list] : wanted) {
        std::vector<std::string> names{"map.png"};
        for (const AreaTile& cell : list) {
            names.push_back(fileName(kind, cell));
        }
        for (const auto& name : names) {
            const std::string content = readFile(serverFolder(kind) / name);
            // Guards the comparison: a file missing on the server reads as empty and could
            // otherwise match an empty download.
            ASSERT_FALSE(content.empty()) << name;
            expected[TileInfo::typeName(kind) + "/" + name] = content;
            bytes += content.size();
        }
    }
    // Comparing whole maps finds missing files, wrong bytes and extra files, leftover .part files
    // among them.
    EXPECT_EQ(localFiles(), expected);
    if (realFiles_) {
        EXPECT_GT(bytes, 5000000u);  // the real elevation files are megabytes each
    }

    // Whole files: one plain request each, no range.
    const auto log = requests();
    // One request per file and marker: with four cells that is 2 * (4 + 1) = 10.
    EXPECT_EQ(log.size(), expected.size());
    for (const auto& [kind, list] : wanted) {
        for (const AreaTile& cell : list) {
            const std::string path = LegacyTileInfo::serverPath(kind) + fileName(kind, cell);
            ASSERT_EQ(log.count(path), 1u) << path;
            EXPECT_EQ(log.find(path)->second, std::make_pair(std::string("-"), 200)) << path;
        }
    }

    // Progress counts the bytes; whole files announce no total.
    ASSERT_EQ(recorder_.received.size(), expected.size());
    EXPECT_TRUE(std::is_sorted(recorder_.received.begin(), recorder_.received.end()));
    EXPECT_EQ(recorder_.received.back(), bytes);
    EXPECT_TRUE(std::all_of(recorder_.totals.begin(), recorder_.totals.end(),
                            [](uint64_t t) { return t == 0; }));
    EXPECT_TRUE(std::all_of(recorder_.fractions.begin(), recorder_.fractions.end(),
                            [](float f) { return f == 0.0f; }));
}

TEST_F(LegacyTileServedTest, FilesOnTheDeviceAreLeftAloneEvenWhenTruncated) {
    const auto wanted = cells();
    const AreaTile first = wanted.at(TileInfo::Dem).front();
    const fs::path dem = LegacyTileInfo::directory(TileInfo::Dem);
    const fs::path met = LegacyTileInfo::directory(TileInfo::Met);
    // Three files are put in place beforehand, one of them a marker. Their contents differ from
    // the server's, so any replacement would be visible.
    writeFile(dem / "map.png", "old marker");
    writeFile(dem / fileName(TileInfo::Dem, first), "truncated");
    writeFile(met / fileName(TileInfo::Met, first), "older met");
    controller_->addLegacyTileDownloadJob(wanted, &recorder_);
    drive("good");

    EXPECT_EQ(recorder_.finishedCount, 1);
    // Presence alone decides whether a file is fetched; neither size nor content is compared with
    // the server.
    EXPECT_EQ(readFile(dem / "map.png"), "old marker");
    EXPECT_EQ(readFile(dem / fileName(TileInfo::Dem, first)), "truncated");
    EXPECT_EQ(readFile(met / fileName(TileInfo::Met, first)), "older met");
    const auto log = requests();
    EXPECT_EQ(log.count(LegacyTileInfo::serverPath(TileInfo::Dem) + "map.png"), 0u);
    EXPECT_EQ(log.count(LegacyTileInfo::serverPath(TileInfo::Met) + "map.png"), 1u);
    // Two files per cell plus the Met marker, less the two cell files already present: with four
    // cells, 2 * 4 + 1 - 2 = 7.
    EXPECT_EQ(log.size(), 2 * wanted.at(TileInfo::Dem).size() + 1 - 2);
    // The last cell had no local file, which shows that skipping the first one does not stop the
    // rest.
    const AreaTile last = wanted.at(TileInfo::Met).back();
    EXPECT_EQ(readFile(met / fileName(TileInfo::Met, last)),
              readFile(serverFolder(TileInfo::Met) / fileName(TileInfo::Met, last)));
}

TEST_F(LegacyTileServedTest, NothingMissingStartsNothing) {
    const auto wanted = cells();
    for (const auto& [kind, list] : wanted) {
        // One byte per file is enough to count as present, so nothing is left to queue for either
        // kind.
        writeFile(fs::path(LegacyTileInfo::directory(kind)) / "map.png", "m");
        for (const AreaTile& cell : list) {
            writeFile(fs::path(LegacyTileInfo::directory(kind)) / fileName(kind, cell), "x");
        }
    }
    controller_->addLegacyTileDownloadJob(wanted, &recorder_);
    // The job is still kept by the controller, but it is not running, queues no command and
    // reports no end. Code waiting for the finished callback would wait in vain here.
    EXPECT_TRUE(controller_->hasJob());
    EXPECT_FALSE(controller_->isDownloading());
    EXPECT_FALSE(controller_->hasDownloadTasks());
    EXPECT_TRUE(recorder_.queue.isEmpty());
    EXPECT_EQ(recorder_.finishedCount, 0);
    EXPECT_TRUE(recorder_.received.empty());
}

TEST_F(LegacyTileServedTest, CellListedTwiceIsFetchedTwice) {
    auto list = cells().at(TileInfo::Dem);
    // The missing files are determined before the first one arrives, so the repeated cell is
    // queued twice. The second arrival must leave a whole file behind, not an appended or partial
    // one.
    list.push_back(list.front());
    controller_->addLegacyTileDownloadJob({{TileInfo::Dem, list}}, &recorder_);
    drive("good");
    EXPECT_EQ(recorder_.finishedCount, 1);
    const std::string path =
        LegacyTileInfo::serverPath(TileInfo::Dem) + fileName(TileInfo::Dem, list.front());
    EXPECT_EQ(requests().count(path), 2u);
    EXPECT_EQ(readFile(fs::path(LegacyTileInfo::directory(TileInfo::Dem)) /
                       fileName(TileInfo::Dem, list.front())),
              readFile(serverFolder(TileInfo::Dem) / fileName(TileInfo::Dem, list.front())));
}

struct FailureCase {
    // Becomes the suffix of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    const char* location;  // of `drive`
    /// None: nothing arrives; All: every file but the refused one; Some:
    /// what arrived before the failure, which depends on timing.
    enum Stored { None, All, Some } stored;
};

class LegacyTileServedFailureTest : public LegacyTileServedTest,
                                      public ::testing::WithParamInterface<FailureCase> {};

TEST_P(LegacyTileServedFailureTest, UserIsToldAndNothingWrongIsStored) {
    const auto wanted = cells();
    controller_->addLegacyTileDownloadJob(wanted, &recorder_);
    drive(GetParam().location);

    // Only that there is a message is required, since the number may depend on how many transfers
    // fail.
    EXPECT_FALSE(recorder_.messages.empty());
    EXPECT_EQ(recorder_.finishedCount, 0);
    // A failure also ends the job and empties its queue, so the controller is not left waiting for
    // answers.
    EXPECT_FALSE(controller_->isDownloading());
    EXPECT_FALSE(controller_->hasDownloadTasks());
    // Whatever is on the device is a whole, correct file; the one the server
    // refused is not there.
    const auto files = localFiles();
    for (const auto& [name, content] : files) {
        const auto kind = name.starts_with("Dem/") ? TileInfo::Dem : TileInfo::Met;
        // Both prefixes, "Dem/" and "Met/", are four characters long.
        const std::string file = name.substr(4);
        ASSERT_NE(fs::path(file).extension(), ".part") << name;
        EXPECT_EQ(content, readFile(serverFolder(kind) / file)) << name;
    }
    EXPECT_FALSE(files.contains("Met/135094.met"));
    // Cells plus one marker, for both kinds: ten files with four cells. A single refused file then
    // leaves nine, so an error page does not keep the other files from arriving.
    const std::size_t all = 2 * (wanted.at(TileInfo::Dem).size() + 1);
    switch (GetParam().stored) {
        case FailureCase::None:
            EXPECT_TRUE(files.empty());
            break;
        case FailureCase::All:
            EXPECT_EQ(files.size(), all - 1);
            break;
        case FailureCase::Some:
            // Just an upper bound, as the dropped file can never be there and the others may or
            // may not have made it.
            EXPECT_LT(files.size(), all);
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(Server, LegacyTileServedFailureTest,
                         ::testing::Values(FailureCase{"ServerDown", "down", FailureCase::None},
                                           FailureCase{"ErrorPage", "e404", FailureCase::All},
                                           FailureCase{"Redirect", "e302", FailureCase::All},
                                           FailureCase{"ConnectionDropped", "drop",
                                                       FailureCase::Some}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
