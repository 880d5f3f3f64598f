#define DEPTH_TESTED 1
#include "line_vtx_body.glsl"
