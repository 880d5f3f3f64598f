#define BACKGROUND_ADAPTIVE 1
#include "line_vtx_body.glsl"
