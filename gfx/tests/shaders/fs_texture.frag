#version 300 es
precision highp float;
in vec4 v_color;
uniform sampler2D s_tex;
out vec4 fragColor;
void main() {
    fragColor = texture(s_tex, vec2(0.5, 0.5));
}
