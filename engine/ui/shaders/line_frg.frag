#include "line_frg_body.glsl"
