// Silhouette-line pipeline: the G-buffer already holds line intensities.
precision highp float;
precision highp sampler2D;
in vec2 v_texcoord0;
#ifdef CAMERA
in vec2 v_cameratexcoord;
#endif
uniform sampler2D s_fbTextureDem;
uniform sampler2D s_bgrTexture;
uniform vec4 u_fragmentParams0;
uniform vec4 u_fragmentColors;
out vec4 fragColor;
void main() {
    vec4 texel = texture(s_fbTextureDem, v_texcoord0);
    vec4 colour = u_fragmentColors.x + texel * u_fragmentColors.y;
#ifdef CAMERA
    vec3 camera = texture(s_bgrTexture, v_cameratexcoord).xyz;
    float l = dot(camera, vec3(0.299, 0.587, 0.114));
    vec3 lined = camera + (l >= 0.42 ? 1.0 : -1.0) * (1.0 - texel.x) * 0.6 * u_fragmentParams0.w;
    fragColor = vec4(mix(vec3(colour.x), lined, u_fragmentParams0.z), 1.0);
#else
    if (u_fragmentParams0.y > 0.5 && colour.z == 0.0)
        discard;
    fragColor = vec4(colour.x, colour.x, colour.x, 1.0);
#endif
}
