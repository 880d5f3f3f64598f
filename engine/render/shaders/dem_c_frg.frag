#version 300 es
precision highp float;
in vec4 v_maptexcoord0;
in vec4 v_normshadowdist;
out vec4 fragColor;
void main() {
    fragColor = v_normshadowdist;
}
