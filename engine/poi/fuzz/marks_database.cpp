// The marks database as found on disk (restored from a backup, copied from
// another device, cut off by a full disk): opening it, listing and searching
// the marks, reading and writing the settings. A write reported as done must
// be there when read back.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "FuzzSupport.h"
#include "core/AppPaths.h"
#include "core/LatLng.h"
#include "poi/LocalStorage.h"
#include "poi/POIMark.h"

namespace {

/// A document folder of this process whose marks file the input becomes.
const std::string& documents() {
    static const std::string folder = [] {
        const auto root = std::filesystem::temp_directory_path() /
                          ("orvanta_fuzz_marks_" + std::to_string(::getpid()));
        std::filesystem::create_directories(root / "userdata");
        AppPaths::set(root.string(), root.string(), root.string());
        // Gone again when the process ends.
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(AppPaths::documentDirectory(), ignored);
        });
        return root.string();
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietLogs();
    (void)documents();
    const std::string path = LocalStorage::databaseFileName();
    std::error_code ignored;
    std::filesystem::remove(path + "-journal", ignored);
    {
        const fuzz::TempFile input(data, size, "_marks.db");
        std::filesystem::copy_file(input.path(), path,
                                   std::filesystem::copy_options::overwrite_existing, ignored);
    }
    LocalStorage storage;
    if (!storage.open())
        return 0;
    auto& marks = *storage.marksStorage();
    for (const auto& mark : marks.getMarks())
        (void)mark->name();
    (void)marks.getMarkIds(0, "", false);
    (void)marks.getMarkIds(2, "a", true);
    (void)marks.markIdsBySource(1);
    (void)storage.lastCloudSync();
    const std::string device = storage.getOrCreateDeviceId();
    if (storage.setLastLocalSync("2026-12-15T10:00:00Z") &&
        storage.lastLocalSync() != "2026-12-15T10:00:00Z")
        std::abort();  // a setting reported as stored is not there
    const POIMark mark("fuzz-mark-id", 1, LatLng(47.1, 9.5), POIMarkGroup::Star, "black", "Alp",
                       "", 0);
    const bool existed = marks.existsMark(mark.objectId());
    if (!existed && marks.createMark(mark, 0) && !marks.existsMark(mark.objectId()))
        std::abort();  // a mark reported as saved is not there
    if (marks.deleteMark(mark.objectId()) && marks.existsMark(mark.objectId()))
        std::abort();  // a mark reported as deleted is still there
    (void)device;
    std::filesystem::remove(path, ignored);
    return 0;
}
