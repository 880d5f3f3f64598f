#define OUTLINE 1
#define COLOR_ATTRIBUTE 1
#include "map_fill_vtx_body.glsl"
