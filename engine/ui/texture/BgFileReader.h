#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

/// The reader all engine resources are read through: every path is prefixed
/// with a base folder (plain concatenation; callers pass paths beginning with
/// "/" or a base ending in one).
class BgFileReader {
public:
    enum class Whence { Begin, Current, End };

    explicit BgFileReader(std::string basePath);
    virtual ~BgFileReader();
    BgFileReader(const BgFileReader&) = delete;
    BgFileReader& operator=(const BgFileReader&) = delete;

    /// Opens basePath + path for reading; false (with the reason) when it cannot.
    virtual bool open(const std::string& path, std::string* error = nullptr);
    void close();
    /// Moves the position and returns the new one (-1 when not open).
    std::int64_t seek(std::int64_t offset, Whence whence = Whence::Current);
    /// Reads up to size bytes; returns the count read.
    std::int32_t read(void* data, std::int32_t size);
    bool isOpen() const noexcept { return file_ != nullptr; }
    const std::string& basePath() const noexcept { return basePath_; }

private:
    std::string basePath_;
    std::FILE* file_ = nullptr;
};
