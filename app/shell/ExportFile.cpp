/*
 * Runs a caller's writer and judges the outcome by the file on disk, as the writer returns
 * nothing; one of the two report callbacks then gets the path, if it is set.
 */
#include "shell/ExportFile.h"

#include <spdlog/spdlog.h>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

bool exportFile(const std::string& path, const std::function<void(const std::string& path)>& write,
                const ExportReport& report) {
    std::error_code error;
    const fs::path folder = fs::path(path).parent_path();
    if (!folder.empty())
        fs::create_directories(folder, error);
    fs::remove(path, error);
    if (write)
        write(path);
    // A writer that could not open the file says nothing; an empty file is
    // no export either.
    const bool written = fs::is_regular_file(path, error) && fs::file_size(path, error) > 0 && !error;
    // On error file_size returns the largest value, which passes the "> 0" test, so `error` is
    // checked after it.
    if (!written) {
        spdlog::error("app: export failed: {}", path);
        fs::remove(path, error);
        if (report.failed)
            report.failed(path);
        return false;
    }
    if (report.offer)
        report.offer(path);
    return true;
}
