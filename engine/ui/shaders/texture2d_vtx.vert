#include "quad_vtx_body.glsl"
