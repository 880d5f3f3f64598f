#version 300 es
precision highp float;
in vec4 v_maptexcoord0;
in vec4 v_normshadowdist;
in vec3 v_sight;
out vec4 fragColor;
void main() {
    if (v_normshadowdist.w > 1.0)
        discard;  // a triangle touching terrain that is not drawn
    if (abs(atan(v_sight.y, v_sight.z) - v_sight.x) > 1.0)
        discard;  // a triangle spread across the seam behind the viewer
    fragColor = v_normshadowdist;
}
