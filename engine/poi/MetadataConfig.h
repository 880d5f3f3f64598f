#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

/// The two optional amenity categories shown in the panorama: grill places
/// (type 99) and farms (type 100), both hidden unless switched on; kept in a
/// small JSON file. The switches are atomics: the POI worker reads them
/// while the engine thread switches them.
class MetadataConfig {
public:
    static constexpr int32_t kGrill = 99;
    static constexpr int32_t kFarm = 100;

    /// Remembers the path and reads the switches from it (both hidden when
    /// the file is missing or unreadable).
    static void load(const std::string& path);
    /// Writes the two switches to the remembered path; false when that
    /// failed (the switches in memory stay).
    static bool save();
    static bool anyAmenityShown();
    static bool isAmenityShown(int32_t type);
    /// Flips the category's switch and tells the listeners; not saved.
    static void toggleAmenity(int32_t type);
    static std::string toString();

    static void addListener(std::function<void(int32_t, bool)> listener);
    static const std::string& path() { return path_; }

private:
    static inline std::string path_;
    static inline std::atomic<bool> showGrill_{false};
    static inline std::atomic<bool> showFarm_{false};
    static inline std::vector<std::function<void(int32_t, bool)>> listeners_;
};
