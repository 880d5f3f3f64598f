#pragma once

#include <stdexcept>
#include <string>

/// The engine's own failures. Each carries its message text (an
/// `IOException` also whether space ran out); callers catch by base class.

class IOException : public std::runtime_error {
public:
    /// The one cause a reader of the text would otherwise have to guess:
    /// the disk (or the store's quota) ran out of space.
    enum class Cause { Other, NoSpace };

    explicit IOException(const std::string& text, Cause cause = Cause::Other)
        : std::runtime_error(text), cause_(cause) {}

    bool noSpace() const noexcept { return cause_ == Cause::NoSpace; }

private:
    Cause cause_;
};

class FileNotFoundException : public IOException {
public:
    explicit FileNotFoundException(const std::string& path)
        : IOException("File '" + path + "' not found.") {}
};

class InvalidFileFormatException : public IOException {
public:
    InvalidFileFormatException(const std::string& file, const std::string& detail)
        : IOException("Invalid format of '" + file + "' file. " + detail) {}
};

class ArgumentException : public std::runtime_error {
public:
    explicit ArgumentException(const std::string& text) : std::runtime_error(text) {}
};

class ArgumentOutOfRangeException : public ArgumentException {
public:
    explicit ArgumentOutOfRangeException(const std::string& text) : ArgumentException(text) {}
};

class NotSupportedException : public std::runtime_error {
public:
    explicit NotSupportedException(const std::string& text) : std::runtime_error(text) {}
};

class LibraryException : public std::runtime_error {
public:
    explicit LibraryException(const std::string& text) : std::runtime_error(text) {}
};
