// Shared part of the post-processing fragment shaders: the G-buffer inputs,
// the normal decoding and the default line-drawing value.
precision highp float;
precision highp sampler2D;
in vec2 v_texcoord0;
in vec2 v_offset;
in vec4 v_viewRay;
#ifdef CAMERA
in vec2 v_cameratexcoord;
#endif
uniform sampler2D s_fbTextureDem;
uniform sampler2D s_fbTextureDepth;
uniform sampler2D s_fbTextureMap;
uniform sampler2D s_bgrTexture;
uniform vec4 u_displayParams;
uniform vec4 u_fragmentParams0;
uniform vec4 u_fragmentParams1;
uniform vec4 u_fragmentParams2;
uniform vec4 u_fragmentParams3;
uniform vec4 u_fragmentColors;
uniform vec4 u_sunDirection;
uniform vec4 u_cameraPosition;
out vec4 fragColor;

struct GSample {
    vec3 normal;
    float shade;
    float w;
    float d;  // distance for edges: sky counts 1.2
};

GSample gsample(vec2 uv) {
    vec4 t = texture(s_fbTextureDem, uv);
    GSample s;
    float nx = 2.0 * t.x - 1.0;
    float nz = 2.0 * t.y - 1.0;
    s.normal = normalize(vec3(nx, 1.0 - abs(nx) - abs(nz), nz));
    s.shade = t.z;
    s.w = t.w;
    s.d = t.w < 1.0 ? t.w : 1.2 * t.w;
    return s;
}

float luma(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }

// The line value of the default shading (1 = full line, 0 = surface); also
// says whether all four neighbours are sky.
float lineValue(out bool allSky, out GSample c) {
    c = gsample(v_texcoord0);
    GSample up = gsample(v_texcoord0 + vec2(0.0, v_offset.y));
    GSample left = gsample(v_texcoord0 - vec2(v_offset.x, 0.0));
    GSample right = gsample(v_texcoord0 + vec2(v_offset.x, 0.0));
    GSample down = gsample(v_texcoord0 - vec2(0.0, v_offset.y));
    allSky = up.w == 1.0 && left.w == 1.0 && right.w == 1.0 && down.w == 1.0;
    vec4 h = vec4(right.normal, right.d) - vec4(left.normal, left.d);
    vec4 v = vec4(down.normal, down.d) - vec4(up.normal, up.d);
    float n = sqrt(dot(vec2(h.x, v.x), vec2(h.x, v.x)) + dot(vec2(h.z, v.z), vec2(h.z, v.z)));
    float e = length(vec2(h.w, v.w));
    float a = min(n * u_fragmentParams1.x + smoothstep(0.005, 0.02, e) * e * u_fragmentParams1.w, 1.0);
    float b = min(a + length(c.normal.xz) * u_fragmentParams1.z, 1.0);
    vec3 sun = u_sunDirection.xyz;
    float g = max(0.0, 0.2 - sun.y) * u_fragmentParams2.y;
    float k = min(g + max(-0.2, -dot(sun, c.normal)) * u_fragmentParams2.w, 1.0);
    float q = max(0.0, 0.5 - c.shade) * (1.0 - smoothstep(0.7050514, 0.73524985, c.w));
    float light = min(k + q * u_fragmentParams3.x, 1.0);
    float farFade = u_fragmentParams0.x;
    float f = smoothstep(farFade - 0.05, farFade + 0.15, c.w);
    return min(min(b + min(light, u_fragmentParams2.x), 1.0), 1.0 - f);
}

float greyOf(float value) { return u_fragmentColors.x + (1.0 - value) * u_fragmentColors.y; }

// The direction of the pixel's view ray (y up); PROJ_CYLINDRICAL turns the
// cylindrical screen mapping into it.
vec3 viewDirection() {
#ifdef PROJ_CYLINDRICAL
    float azimuth = 3.14159265358979 - v_viewRay.x;
    float altitude = atan(-v_viewRay.y);
    return vec3(sin(azimuth) * cos(altitude), sin(altitude), -cos(azimuth) * cos(altitude));
#else
    return normalize(v_viewRay.xyz / v_viewRay.w);
#endif
}

// Where the eye stands over no elevation data (u_fragmentParams3.z), a view
// below the horizon that meets no terrain looks at ground without data: it
// is drawn as plain ground, not as the sky.
bool bareGround(bool allSky) {
    return allSky && u_fragmentParams3.z > 0.5 && viewDirection().y < 0.0;
}
const float kBareGroundLine = 0.25;
