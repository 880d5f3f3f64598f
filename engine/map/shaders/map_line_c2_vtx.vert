#define PARAMS_ATTRIBUTE 1
#include "map_line_vtx_body.glsl"
