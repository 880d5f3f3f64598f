#define OUTLINE 1
#include "map_fill_vtx_body.glsl"
