#version 300 es
precision highp float;
in vec2 v_texcoord0;
uniform sampler2D s_texColor;
uniform vec4 u_color;
out vec4 fragColor;
void main() {
    fragColor = vec4(texture(s_texColor, v_texcoord0).rgb, u_color.x);
}
