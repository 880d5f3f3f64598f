#pragma once

#include <memory>

#include "core/DataLoader.h"
#include "core/WorldMeters.h"

class GlyphSet;
class MainApp;

/// The application's data loader over the Mercator tile stores. It keeps the
/// label character set in step with the zoom-8 area the viewer is in and
/// with the characters of the users' mark names near it, tells whether the
/// area of a position is installed, and drops the search database after a
/// download. Engine thread only.
class DataLoaderAppTiles final : public DataLoader {
public:
    /// The area `init` stores: outside every valid zoom-8 index (0 .. 255),
    /// so the next `prepare` always rebuilds.
    static constexpr AreaTile kNoArea{1024, 1024};

    explicit DataLoaderAppTiles(MainApp& main);
    ~DataLoaderAppTiles() override;

    void init() override;
    /// Rebuilds the label character set for the position when it lies in
    /// another zoom-8 area than last time, or when the names of nearby marks
    /// brought new characters.
    void prepare(const LatLng& position) override;
    /// False while a download job runs; otherwise whether the zoom-8 offline
    /// area holding the position is missing from the offline-area store.
    /// Without a Mercator tile manager nothing can be downloaded: false.
    bool needsData(const LatLng& position) override;
    /// Removes the search database file (the result does not matter: a
    /// missing file needs no rebuild either).
    void reset() override;

    AreaTile lastArea() const noexcept { return lastArea_; }

private:
    MainApp& main_;
    AreaTile lastArea_{0, 0};
    /// Grows with the characters of the users' mark names near the places
    /// visited; empty when the application provides no glyph sets.
    std::shared_ptr<GlyphSet> markGlyphs_;
};
