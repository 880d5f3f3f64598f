#version 300 es
precision highp float;
#include "dem_seam.glsl"
in vec4 v_maptexcoord0;
in vec4 v_normshadowdist;
in vec4 v_sight;
in vec2 v_direction;
in vec3 v_indices;
uniform vec4 u_tilecoords;
layout(location = 0) out vec4 fragColor0;
layout(location = 1) out vec4 fragColor1;
void main() {
    vec3 width = 1.5 * (abs(dFdx(v_indices)) + abs(dFdy(v_indices)));
    if (v_normshadowdist.w > 1.0)
        discard;  // a triangle touching terrain that is not drawn
    if (leftOutAtSeam(v_sight, v_direction))
        discard;  // a triangle spread across the seam behind the viewer
    vec3 inside = step(width, v_indices);
    float edge = min(min(inside.x, inside.y), inside.z);
    fragColor0 = vec4(u_tilecoords.xyz, 0.0);
    fragColor1 = vec4(edge, edge, edge, 1.0);
}
