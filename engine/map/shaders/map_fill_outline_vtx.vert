#include "map_fill_vtx_body.glsl"
