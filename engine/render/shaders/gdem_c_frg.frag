#version 300 es
precision highp float;
#include "dem_seam.glsl"
in vec4 v_maptexcoord0;
in vec4 v_normshadowdist;
in vec4 v_sight;
in vec2 v_direction;
uniform sampler2D s_maptexture;
uniform vec4 u_params0;
layout(location = 0) out vec4 fragColor0;
layout(location = 1) out vec4 fragColor1;
void main() {
    if (v_normshadowdist.w > 1.0)
        discard;  // a triangle touching terrain that is not drawn
    if (leftOutAtSeam(v_sight, v_direction))
        discard;  // a triangle spread across the seam behind the viewer
    fragColor0 = v_normshadowdist;
    fragColor1 = mix(vec4(1.0, 1.0, 1.0, 0.0), texture(s_maptexture, v_maptexcoord0.xy), u_params0.w);
}
