#define BACKGROUND_ADAPTIVE 1
#include "sdf_body.glsl"
