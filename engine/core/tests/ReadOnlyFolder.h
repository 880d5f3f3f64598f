#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

/// A scratch folder in the system's temporary folder (where a run as an
/// unprivileged user can write too). `seal()` takes the write bits of the
/// folder, its sub-folders and files, as a read-only data folder has them;
/// the destructor gives them back and removes it all.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(const std::string& name) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / ("orvanta-" + name + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()))
            path_ = pattern;
    }
    ~ReadOnlyFolder() {
        if (path_.empty())
            return;
        setWritable(true);
        std::error_code error;
        std::filesystem::remove_all(path_, error);
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    const std::string& path() const { return path_; }

    /// False when the folder can still be written afterwards: the user
    /// (root) is not bound by the bits, and the test has nothing to show.
    bool seal() {
        setWritable(false);
        return ::access(path_.c_str(), W_OK) != 0;
    }

private:
    void setWritable(bool writable) {
        namespace fs = std::filesystem;
        std::error_code error;
        const auto mode = [&](const fs::path& p, bool folder) {
            ::chmod(p.c_str(), writable ? (folder ? 0700 : 0600) : (folder ? 0555 : 0444));
        };
        if (writable)
            mode(path_, true);  // the folder first, or its entries cannot be reached
        for (fs::recursive_directory_iterator it(path_, error), end; !error && it != end;
             it.increment(error)) {
            const bool folder = it->is_directory(error);
            if (writable && folder)
                mode(it->path(), true);
            else if (!writable && !folder)
                mode(it->path(), false);
        }
        if (!writable) {
            // Folders last, deepest first, so that every entry stays reachable.
            std::vector<fs::path> folders;
            for (fs::recursive_directory_iterator it(path_, error), end; !error && it != end;
                 it.increment(error))
                if (it->is_directory(error))
                    folders.push_back(it->path());
            for (auto f = folders.rbegin(); f != folders.rend(); ++f)
                mode(*f, true);
            mode(path_, true);
        }
    }

    std::string path_;
};
