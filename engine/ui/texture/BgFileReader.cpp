/*
 * Wraps one C file handle at a time, opened below a fixed base folder and closed on reopening or
 * destruction.
 */
#include "ui/texture/BgFileReader.h"

#include <cerrno>
#include <cstring>

BgFileReader::BgFileReader(std::string basePath) : basePath_(std::move(basePath)) {}

BgFileReader::~BgFileReader() {
    close();
}

bool BgFileReader::open(const std::string& path, std::string* error) {
    // Closing first keeps a reader that is opened twice from leaking the earlier handle, and after
    // a failed open no old file remains.
    close();
    file_ = std::fopen((basePath_ + path).c_str(), "rb");
    if (!file_ && error)
        *error = std::strerror(errno);
    return file_ != nullptr;
}

void BgFileReader::close() {
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
}

std::int64_t BgFileReader::seek(std::int64_t offset, Whence whence) {
    if (!file_)
        return -1;
    const int origin = whence == Whence::Begin ? SEEK_SET : whence == Whence::End ? SEEK_END : SEEK_CUR;
    if (std::fseek(file_, static_cast<long>(offset), origin) != 0)
        return -1;
    return std::ftell(file_);
}

std::int32_t BgFileReader::read(void* data, std::int32_t size) {
    // Zero also comes back at the end of the file, so it does not tell that apart from a closed
    // reader.
    if (!file_ || size <= 0)
        return 0;
    return static_cast<std::int32_t>(std::fread(data, 1, static_cast<std::size_t>(size), file_));
}
