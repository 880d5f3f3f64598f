#include "map_fill_outline_frg_body.glsl"
