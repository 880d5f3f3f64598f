#define VARIANT_GREEN 1
#include "variant_body.glsl"
