#pragma once

#include "map/util/Geometry.h"

#include <string>

namespace map::style::expression {

/// Reference to an image by name, with whether it was among the available images.
struct Image {
    Image() = default;
    explicit Image(std::string name_) : name(std::move(name_)) {}
    Image(std::string name_, bool available_) : name(std::move(name_)), available(available_) {}
    Image(const char* name_) : name(name_) {}

    bool isAvailable() const noexcept { return available; }
    const std::string& id() const noexcept { return name; }
    /// {"name": ..., "available": ...}
    FeatureValue toValue() const {
        return PropertyMap{{"name", FeatureValue(name)}, {"available", FeatureValue(available)}};
    }

    friend bool operator==(const Image&, const Image&) = default;

    std::string name;
    bool available = false;
};

}  // namespace map::style::expression
