#version 300 es
precision highp float;
in vec2 v_normal;
#ifdef BACKGROUND_ADAPTIVE
in vec2 v_bgcoord;
uniform sampler2D s_bgrTexture;
uniform vec4 u_invcolor;
#endif
#ifdef DEPTH_TESTED
in vec3 v_screen;
uniform sampler2D s_fbTextureDepth;
#endif
uniform vec4 u_color;
uniform vec4 u_fragmentParams;
// (width, edge buffer, edge gamma, 0); a gamma of 0 keeps the plain fade.
uniform vec4 u_linewidth;
out vec4 fragColor;
void main() {
#ifdef DEPTH_TESTED
    // Clip x, y to texture coordinates (row 0 is the bottom of a rendered
    // image here), the stored 0..1 depth to clip depth -1..1.
    float sceneDepth = texture(s_fbTextureDepth, v_screen.xy * 0.5 + 0.5).r * 2.0 - 1.0;
    if (sceneDepth < v_screen.z) {
        discard;
    }
#endif
    float r = clamp(length(v_normal), 0.0, 1.0);
    float alpha;
    if (u_linewidth.z > 0.0) {
        // The cross-section as a distance field: 1 on the centre line, 0.5
        // at the edges of the width.
        float field = 1.0 - 0.5 * r;
        alpha = u_color.a * smoothstep(u_linewidth.y - u_linewidth.z, u_linewidth.y + u_linewidth.z, field);
        if (alpha == 0.0) {
            discard;
        }
    } else {
        alpha = u_color.a * (1.0 - 0.5 * smoothstep(0.0, 1.0, r));
    }
    vec3 rgb = u_color.rgb;
#ifdef BACKGROUND_ADAPTIVE
    vec3 bg = texture(s_bgrTexture, v_bgcoord).rgb;
    float luminance = dot(bg, vec3(0.299, 0.587, 0.114));
    rgb = luminance - 0.42 * u_fragmentParams.z >= 0.0 ? u_color.rgb : u_invcolor.rgb;
#endif
    fragColor = vec4(rgb, alpha);
}
