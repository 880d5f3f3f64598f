#pragma once

// The cache moved to the core, where the widgets reach it too.
#include "core/LruCache.h"
