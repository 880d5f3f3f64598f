#pragma once

#include "app/Common/bridge/BridgeValues.h"
#include "shell/ShellViewPoint.h"

/// The bridge's viewpoint value with every field of the shell's viewpoint.
ViewPoint_Bridge toBridgeViewPoint(const shell::ViewPoint& viewpoint);
