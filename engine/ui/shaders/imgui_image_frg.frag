#version 300 es
precision highp float;
in vec2 v_texcoord0;
uniform sampler2D s_tex;
uniform vec4 u_imageLodEnabled;
out vec4 fragColor;
void main() {
    vec3 color = textureLod(s_tex, v_texcoord0, u_imageLodEnabled.x).rgb;
    fragColor = vec4(color, 0.2 + 0.8 * u_imageLodEnabled.y);
}
