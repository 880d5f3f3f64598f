#pragma once

#include <stdexcept>
#include <string>

/// The engine's own failures. Each carries only its message text; callers
/// catch by base class.

class IOException : public std::runtime_error {
public:
    explicit IOException(const std::string& text) : std::runtime_error(text) {}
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
