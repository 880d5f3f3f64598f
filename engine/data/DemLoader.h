#pragma once

#include <exception>

#include "astro/AziAltJd.h"
#include "core/AziAlt.h"
#include "core/EngineComponents.h"
#include "core/LatLng.h"
#include "core/ObserverList.h"

/// The elevation loader as the engine sees it: requests from the UI thread,
/// events fired on the loader thread. Handlers may only hand the event on
/// (the engine root posts it to its task queue).
///
/// demChangedHandlers: -1 once all grids were reset, then 11, 10, 9, 8 as
/// each grid is filled. shadowsChangedHandlers: the sun direction once all
/// shadow grids were computed for it. errorHandlers: what a strategy threw.
class DemLoader : public DemLoaderInterface {
public:
    virtual void cancel() = 0;
    virtual void loadData(const LatLng& location) = 0;
    virtual void updateShadows(const AziAltJd& sun) = 0;
    void invalidateShadows() override {}
    virtual bool isCalculatingShadows() const { return false; }

    ObserverList<int>& demChangedHandlers() override { return demChanged_; }
    ObserverList<AziAlt>& shadowsChangedHandlers() override { return shadowsChanged_; }
    ObserverList<std::exception_ptr>& errorHandlers() override { return errors_; }

protected:
    ObserverList<int> demChanged_;
    ObserverList<AziAlt> shadowsChanged_;
    ObserverList<std::exception_ptr> errors_;
};
