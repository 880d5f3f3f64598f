/*
 * Helpers shared by the device tests: an empty work folder, shell calls that capture a tool's
 * output, and a picture computed from its size. The tool helpers report failure through empty
 * results instead of exceptions, so a test sees a missing tool as missing data.
 */
#pragma once

#include <nlohmann/json.hpp>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/ShellUtilities.h"

namespace devices_test {

/// A fresh folder under the build's test folder.
inline std::filesystem::path freshFolder(const std::string& name) {
    // The name is the only thing that separates tests, and whatever an earlier run left under it
    // is deleted.
    const auto folder = std::filesystem::current_path() / "devices_test" / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

inline bool haveTool(const std::string& name) {
    const std::string command = "command -v " + name + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

/// Runs a program by argv and gives its standard output.
inline std::string run(const std::vector<std::string>& argv) {
    std::string command;
    for (const auto& arg : argv) {
        command += "'";
        // Inside single quotes the shell takes everything literally except the quote itself, which
        // is closed, escaped and opened again: it's becomes 'it'\''s'.
        for (char c : arg)
            command += c == '\'' ? std::string("'\\''") : std::string(1, c);
        command += "' ";
    }
    std::string out;
    if (FILE* pipe = popen((command + "2>/dev/null").c_str(), "r")) {
        std::array<char, 4096> buffer{};
        std::size_t n;
        while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
            out.append(buffer.data(), n);
        pclose(pipe);
    }
    return out;
}

/// exiftool's numeric reading of the file's tags (one JSON object).
inline nlohmann::json exif(const std::string& path) {
    const auto text = run({"exiftool", "-j", "-n", "-G1", path});
    // Parsing without exceptions turns bad or empty output into a discarded value, which is no
    // array and so ends as an empty object.
    const auto parsed = nlohmann::json::parse(text, nullptr, false);
    return parsed.is_array() && !parsed.empty() ? parsed[0] : nlohmann::json::object();
}

/// A test picture: a horizontal gradient with a vertical green band.
inline RgbaImage picture(int width, int height) {
    RgbaImage image;
    image.width = width;
    image.height = height;
    image.pixels.resize(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = image.pixels.data() + (static_cast<std::size_t>(y) * width + x) * 4;
            // max() avoids a division by zero for a picture one pixel wide. With width 5, x = 2
            // gives 255 * 2 / 4 = 127.
            p[0] = static_cast<std::uint8_t>(255 * x / std::max(1, width - 1));
            p[1] = static_cast<std::uint8_t>(60);
            p[2] = static_cast<std::uint8_t>(255 * y / std::max(1, height - 1));
            p[3] = 255;
        }
    return image;
}

}  // namespace devices_test
