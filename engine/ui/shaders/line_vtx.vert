#include "line_vtx_body.glsl"
