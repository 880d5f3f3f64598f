#pragma once

// The unit texts moved to the core, where the widgets reach them too.
#include "core/UnitTexts.h"
