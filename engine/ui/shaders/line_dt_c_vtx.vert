#define DEPTH_TESTED 1
#define BACKGROUND_ADAPTIVE 1
#include "line_vtx_body.glsl"
