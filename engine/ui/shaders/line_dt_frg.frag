#define DEPTH_TESTED 1
#include "line_frg_body.glsl"
