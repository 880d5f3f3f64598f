// Default shading: the G-buffer as a line drawing; MAP drapes the map
// colour, CAMERA blends over the background picture.
#include "pp_common.glsl"
void main() {
    bool allSky;
    GSample c;
    float value = lineValue(allSky, c);
    float strength = u_fragmentParams0.w;
#ifdef CAMERA
    vec3 camera = texture(s_bgrTexture, v_cameratexcoord).xyz;
    float blend = u_fragmentParams0.z;
    if (u_fragmentParams0.y > 0.5 && allSky) {
        fragColor = vec4(mix(vec3(u_fragmentColors.x + u_fragmentColors.y), camera, blend), 1.0);
        return;
    }
    float grey = greyOf(value);
    if (v_texcoord0.y < 0.0 || v_texcoord0.y > 1.0)
        grey = 1.0;
    vec3 lined = camera - (luma(camera) >= 0.42 ? 1.0 : -1.0) * value * 0.6 * strength;
    fragColor = vec4(mix(vec3(grey), lined, blend), 1.0);
#else
    if (bareGround(allSky)) {
        fragColor = vec4(vec3(greyOf(kBareGroundLine)), 1.0);
        return;
    }
    if (u_fragmentParams0.y > 0.5 && allSky)
        discard;
    float grey = greyOf(value);
#ifdef MAP
    vec4 map = texture(s_fbTextureMap, v_texcoord0);
    fragColor = vec4((map.xyz - value * 0.6 * strength) * (0.2 + 0.8 * grey), 1.0);
#else
    fragColor = vec4(grey, grey, grey, 1.0);
#endif
#endif
}
