#pragma once

#include <functional>
#include <string>

/// Where an export's outcome goes: the file written is offered; a file that
/// could not be written is reported, never passed off as a success.
struct ExportReport {
    std::function<void(const std::string& path)> offer;
    std::function<void(const std::string& path)> failed;
};

/// The one flow of every export (marks, visible peaks, shared texts,
/// pictures): the file's folder is made, a file left from an earlier export
/// is removed (it must not pass for this one), `write` writes the file, and
/// the file is offered when it is there with content; else the failure is
/// logged and reported. True when the file was written.
bool exportFile(const std::string& path, const std::function<void(const std::string& path)>& write,
                const ExportReport& report);
