#include "ui/widgets/ViewListSnapshot.h"

#include "ui/widgets/UiView.h"

namespace {

// One buffer per nesting depth; each held by pointer, so that a deeper walk
// adding a buffer never moves one in use.
thread_local std::vector<std::unique_ptr<ViewListSnapshot::List>> t_buffers;
thread_local std::size_t t_depth = 0;

}  // namespace

ViewListSnapshot::ViewListSnapshot(const List& views) {
    if (t_depth == t_buffers.size())
        t_buffers.push_back(std::make_unique<List>());
    views_ = t_buffers[t_depth++].get();
    views_->assign(views.begin(), views.end());
}

ViewListSnapshot::~ViewListSnapshot() {
    // Released here, not at the next use: a view dropped from the list dies now.
    views_->clear();
    --t_depth;
}
