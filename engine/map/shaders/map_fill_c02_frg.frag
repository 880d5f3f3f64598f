#include "map_vcolor_frg_body.glsl"
