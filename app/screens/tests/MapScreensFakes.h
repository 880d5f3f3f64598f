/*
 * Stands in for the real map engine in tests: presence, target, format and the coordinate table
 * are set beforehand, and the calls and viewpoints are read back afterwards. Both vectors grow in
 * call order and are not cleared here between steps.
 */
#pragma once

// Engines of the map screens that record what the screens ask of them.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "screens/MapScreenModel.h"

struct RecordingMapEngine : MapScreenEngine {
    bool there = true;
    shell::LatLng target{46.5, 8.0};
    int format = 1;
    std::vector<std::string> calls;
    std::vector<shell::ViewPoint> viewpoints;

    bool present() const override { return there; }
    shell::LatLng targetViewpointCoords() override { return target; }
    void startLoadingViewpoint(const shell::ViewPoint& v) override {
        calls.push_back("startLoadingViewpoint");
        viewpoints.push_back(v);
    }
    void setSnapshotViewpoint(const shell::ViewPoint& v) override {
        calls.push_back("setSnapshotViewpoint");
        viewpoints.push_back(v);
    }
    // The arguments are folded into the entry itself, so image "a", json "b" and a true parent
    // record "startLoadingSnapshot a b true".
    void startLoadingSnapshot(const std::string& image, const std::string& json, bool parent) override {
        calls.push_back("startLoadingSnapshot " + image + " " + json + (parent ? " true" : " false"));
    }
    int coordinateFormat() const override { return format; }
    /// The coordinate texts it reads.
    std::map<std::string, shell::LatLng> coordinates;
    // An exact lookup without trimming; a text not in the table reads as no coordinate.
    std::optional<shell::LatLng> parseCoords(const std::string& text) override {
        const auto it = coordinates.find(text);
        return it == coordinates.end() ? std::nullopt : std::optional(it->second);
    }
};
