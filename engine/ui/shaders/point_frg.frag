#include "sdf_body.glsl"
