#pragma once

#include <SDL2/SDL.h>

#include <optional>

/// The window tests' settle marker. A test sets the window's
/// "_ORVANTA_SETTLE" property (a number) after the input it sent; the X
/// server delivers that change after the input, so once the loop has taken
/// the marker it has taken every event before it. Needs SDL's system events
/// (`SDL_SYSWMEVENT`) on; other events and other systems give none.
std::optional<long long> settleMarker(const SDL_Event& event);
