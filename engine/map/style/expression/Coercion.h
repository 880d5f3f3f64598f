#pragma once

#include "map/style/expression/Assertion.h"
