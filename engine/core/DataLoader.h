#pragma once

#include "core/LatLng.h"

/// The hook through which the screen controllers have the application
/// prepare the local data around a viewpoint without knowing how that data
/// is stored. The engine root holds one loader; all calls come from the
/// engine thread, in this order over a run:
///
/// - `init` once the application root has started its infrastructure (its
///   workers wired and the label texture present);
/// - `needsData` when a screen controller loads a viewpoint, and later in the
///   same load `prepare` with that position;
/// - `reset` and then `init` when a download job has stored new data.
class DataLoader {
public:
    virtual ~DataLoader() = default;

    /// Forgets what was prepared, so the next `prepare` does its work.
    virtual void init() {}
    /// Makes the data around the position ready for display.
    virtual void prepare(const LatLng& position) = 0;
    /// Whether data for the position still has to be downloaded.
    virtual bool needsData(const LatLng& position) = 0;
    /// Drops what was derived from the data before a download changed it.
    virtual void reset() {}
};
