#version 300 es
precision highp float;
in vec4 v_maptexcoord0;
in vec4 v_normshadowdist;
in vec3 v_indices;
out vec4 fragColor;
void main() {
    if (v_normshadowdist.w > 1.0)
        discard;  // a triangle touching terrain that is not drawn
    fragColor = vec4(v_indices, 1.0);
}
