#version 300 es
precision highp float;
in vec2 v_texcoord0;
in vec4 v_color0;
uniform sampler2D s_tex;
out vec4 fragColor;
void main() {
    fragColor = texture(s_tex, v_texcoord0) * v_color0;
}
