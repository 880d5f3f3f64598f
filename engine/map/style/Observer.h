#pragma once

#include <exception>

namespace map::style {

class Source;

/// Told by a source when it loads, changes or fails. Every operation does nothing here.
class SourceObserver {
public:
    virtual ~SourceObserver() = default;
    virtual void onSourceLoaded(Source&) {}
    virtual void onSourceChanged(Source&) {}
    virtual void onSourceError(Source&, std::exception_ptr) {}
    virtual void onSourceChangedWithoutUpdate(Source&) {}
};

/// Told about a style's loading, changes and failures. Every operation does nothing here.
class Observer : public SourceObserver {
public:
    virtual void onStyleLoading() {}
    virtual void onStyleLoaded() {}
    virtual void onUpdate() {}
    virtual void onStyleError(std::exception_ptr) {}
    virtual void onResourceError(std::exception_ptr) {}
};

}  // namespace map::style
