#pragma once

#include <memory>
#include <vector>

class UiView;

/// A copy of a list of views to iterate over while the calls may change the
/// list (add or remove views, or drop the owner of the list elsewhere). The
/// copies live in buffers kept per thread and nesting depth, so that the
/// per-frame walks over the widget tree allocate nothing once warm.
class ViewListSnapshot {
public:
    using List = std::vector<std::shared_ptr<UiView>>;

    explicit ViewListSnapshot(const List& views);
    ~ViewListSnapshot();
    ViewListSnapshot(const ViewListSnapshot&) = delete;
    ViewListSnapshot& operator=(const ViewListSnapshot&) = delete;

    List::const_iterator begin() const noexcept { return views_->begin(); }
    List::const_iterator end() const noexcept { return views_->end(); }
    List::const_reverse_iterator rbegin() const noexcept { return views_->rbegin(); }
    List::const_reverse_iterator rend() const noexcept { return views_->rend(); }
    const List& views() const noexcept { return *views_; }

private:
    List* views_;
};
