#define DEPTH_TESTED 1
#define BACKGROUND_ADAPTIVE 1
#include "line_frg_body.glsl"
