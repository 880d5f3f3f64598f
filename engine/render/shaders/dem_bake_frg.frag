#version 300 es
precision highp float;
flat in vec4 v_baked;
out vec4 fragColor;
void main() {
    fragColor = v_baked;
}
