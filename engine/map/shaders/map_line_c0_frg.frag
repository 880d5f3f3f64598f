#include "map_line_frg_body.glsl"
