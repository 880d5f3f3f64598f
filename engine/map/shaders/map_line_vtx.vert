#include "map_line_vtx_body.glsl"
