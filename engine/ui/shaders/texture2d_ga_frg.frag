#version 300 es
precision highp float;
in vec2 v_texcoord0;
uniform sampler2D s_texColor;
uniform vec4 u_color;
out vec4 fragColor;
void main() {
    vec4 c = texture(s_texColor, v_texcoord0);
    if (c.a == 0.0) {
        discard;
    }
    fragColor = vec4(c.rgb, c.a * u_color.x);
}
