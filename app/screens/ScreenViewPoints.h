#pragma once

#include "app/Common/bridge/BridgeValues.h"
#include "shell/ShellViewPoint.h"

/// The shell's viewpoint and the bridge's, field by field.
ViewPoint_Bridge toBridge(const shell::ViewPoint& viewpoint);
shell::ViewPoint fromBridge(const ViewPoint_Bridge& viewpoint);
