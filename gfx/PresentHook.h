#pragma once

#include <functional>

namespace gfx {

/// Called by the window back end after a frame is drawn and before it is
/// shown, with the window's context current and its own frame buffer bound:
/// the desktop shell draws its interface over the panorama there. An empty
/// function removes it. The headless and recording back ends never call it.
void setPresentHook(std::function<void()> hook);

/// The hook set last (empty when none).
std::function<void()>& presentHook();

}  // namespace gfx
