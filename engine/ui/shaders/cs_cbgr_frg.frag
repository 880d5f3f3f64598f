#version 300 es
precision highp float;
in vec2 v_texcoord0;
uniform sampler2D s_texColor0;
out vec4 fragColor;
void main() {
    fragColor = texture(s_texColor0, v_texcoord0);
}
