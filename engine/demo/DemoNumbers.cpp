/*
 * Wraps std::stof and std::stoi, whose invalid_argument and out_of_range both derive from
 * std::logic_error, so one catch covers both.
 */
#include "demo/DemoNumbers.h"

#include <stdexcept>

std::optional<float> demoFloat(const std::string& text) {
    try {
        return std::stof(text);
    } catch (const std::logic_error&) {
        return std::nullopt;
    }
}

std::optional<int> demoInt(const std::string& text) {
    try {
        return std::stoi(text);
    } catch (const std::logic_error&) {
        return std::nullopt;
    }
}
