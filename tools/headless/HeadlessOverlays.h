#pragma once

#include "app/Common/bridge/developer/DeveloperBridge.h"

/// The option at argv[i] when it is one of the overlays': returns the number
/// of arguments it took (0 when it is none of them, -1 when its value is bad,
/// with a message on standard error).
int parseOverlayOption(int argc, char** argv, int i, DeveloperOverlayOptions& options);
/// Usage lines of the overlay options.
extern const char* const kOverlayUsage;
