#version 300 es
precision highp float;
#include "dem_seam.glsl"
in vec4 v_maptexcoord0;
in vec4 v_normshadowdist;
in vec4 v_sight;
in vec2 v_direction;
in vec3 v_indices;
out vec4 fragColor;
void main() {
    if (v_normshadowdist.w > 1.0)
        discard;  // a triangle touching terrain that is not drawn
    if (leftOutAtSeam(v_sight, v_direction))
        discard;  // a triangle spread across the seam behind the viewer
    fragColor = vec4(v_indices, 1.0);
}
