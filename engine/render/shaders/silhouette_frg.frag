#version 300 es
precision highp float;
in vec2 v_normal;
uniform vec4 u_color;
out vec4 fragColor;
void main() {
    fragColor = vec4(u_color.rgb, 1.0 - length(v_normal));
}
