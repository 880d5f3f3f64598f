#version 300 es
precision highp float;
// Distance-field coverage: the atlas' red channel is about 0.75 on the glyph
// edge; (buffer, gamma) choose where and how soft the edge is drawn.
in vec2 v_texcoord0;
uniform sampler2D s_texColor;
uniform vec4 u_color;
uniform vec4 u_buffer_gamma;
#ifdef BACKGROUND_ADAPTIVE
uniform sampler2D s_bgrTexture;
uniform vec4 u_invcolor;
uniform vec4 u_fragmentParams;
#endif
out vec4 fragColor;
void main() {
    float t = texture(s_texColor, v_texcoord0).r;
    float a = smoothstep(u_buffer_gamma.x - u_buffer_gamma.y, u_buffer_gamma.x + u_buffer_gamma.y, t);
    if (a == 0.0) {
        discard;
    }
    vec4 color = u_color;
#ifdef BACKGROUND_ADAPTIVE
    // One background sample for the whole sprite: dark backgrounds switch to
    // the inverse colour.
    vec3 bg = texture(s_bgrTexture, u_fragmentParams.xy).rgb;
    float luminance = dot(bg, vec3(0.299, 0.587, 0.114));
    color = luminance - 0.42 * u_fragmentParams.z >= 0.0 ? u_color : u_invcolor;
#endif
    fragColor = vec4(color.rgb, a * color.a);
}
