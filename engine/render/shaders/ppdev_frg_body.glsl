// Diagnostic views of the G-buffer, chosen by u_fragmentParamsDev.x.
// PROJ_CYLINDRICAL turns the cylindrical screen mapping into view rays.
#include "pp_common.glsl"
uniform vec4 u_fragmentParamsDev;

vec3 rainbow(float x) {
    float h = clamp(x, 0.0, 1.0) * 4.0;
    return clamp(vec3(h - 2.0, 2.0 - abs(h - 2.0), 2.0 - h), 0.0, 1.0);
}

vec3 bands(float metres) {
    if (metres > 256000.0)
        return vec3(0.0, 0.0, 1.0);
    float level = floor(log2(max(metres, 1.0) / 500.0));
    int k = int(mod(max(level, 0.0), 6.0));
    if (metres < 500.0)
        k = 0;
    vec3 colours[6] = vec3[6](vec3(1, 0, 0), vec3(1, 1, 0), vec3(0, 1, 0), vec3(0, 1, 1),
                              vec3(0, 0, 1), vec3(1, 0, 1));
    return colours[k];
}

vec3 hypsometric(float h) {
    if (h < 0.0)
        return vec3(0.2, 0.4, 0.9);
    if (h < 1200.0)
        return mix(vec3(0.1, 0.5, 0.1), vec3(0.5, 0.7, 0.2), h / 1200.0);
    if (h < 3000.0)
        return mix(vec3(0.5, 0.7, 0.2), vec3(0.55, 0.35, 0.15), (h - 1200.0) / 1800.0);
    if (h < 6000.0)
        return mix(vec3(0.55, 0.35, 0.15), vec3(0.9, 0.1, 0.1), (h - 3000.0) / 3000.0);
    return mix(vec3(0.9, 0.1, 0.1), vec3(1.0, 0.6, 0.6), clamp((h - 6000.0) / 3000.0, 0.0, 1.0));
}

float hash(vec2 p) { return fract(sin(dot(p, vec2(12.9898, 78.233))) * 43758.5453); }

float noise(vec2 p) {
    vec2 i = floor(p);
    vec2 f = fract(p);
    vec2 u = f * f * (3.0 - 2.0 * f);
    return mix(mix(hash(i), hash(i + vec2(1, 0)), u.x), mix(hash(i + vec2(0, 1)), hash(i + vec2(1, 1)), u.x), u.y);
}

float hatch(vec2 p, float angle, float width) {
    float s = dot(p, vec2(cos(angle), sin(angle)));
    return step(width, fract(s));
}

void main() {
    bool allSky;
    GSample c;
    float value = lineValue(allSky, c);
    if (allSky)
        discard;
    float line = 1.0 - value;
    int mode = int(u_fragmentParamsDev.x + 0.5);
    vec4 g = texture(s_fbTextureDem, v_texcoord0);
    float depth = texture(s_fbTextureDepth, v_texcoord0).x;
    float distance = (2.0 * depth - 1.0) * 380000.0;
    vec3 ray = viewDirection();
    vec3 p = u_cameraPosition.xyz + ray * distance;
    float horizontal = length(p.xz);
    float detail = u_displayParams.w;
    vec2 uv = p.xz / sqrt((horizontal + 5.0) * detail) / 16.0 * u_fragmentParams3.y;
    vec3 sun = u_sunDirection.xyz;
    float ambient = (1.0 - u_fragmentParams2.y) +
                    clamp((u_fragmentParams2.z + sun.y) * 1.5, 0.0, 1.0) * u_fragmentParams2.y;
    float diffuse = dot(sun, c.normal) + 0.5;
    float slope = acos(clamp(c.normal.y, -1.0, 1.0)) / 1.5707963;
    float aspect = atan(c.normal.x, -c.normal.z) / 6.2831853 + 0.5;
    vec3 colour = vec3(1.0);
    float alpha = 1.0;
    if (mode == 1) {
        colour = g.xyz;
        alpha = 1.0 - 0.8 * g.w;
    } else if (mode == 2) {
        colour = min(bands(distance), vec3(line));
    } else if (mode == 3) {
        colour = p / max(horizontal, 1.0) + 0.5;
    } else if (mode == 4) {
        colour = texture(s_fbTextureMap, v_texcoord0).xyz;
    } else if (mode == 5) {
        colour = min(vec3(fract(uv), 0.0), vec3(line));
    } else if (mode == 6) {
        colour = ray * 0.5 + 0.5;
    } else if (mode == 7) {
        colour = max(1.0 - texture(s_fbTextureMap, v_texcoord0).xyz, g.xyz);
    } else if (mode == 8) {
        colour = min(rainbow(slope), vec3(line));
    } else if (mode == 9) {
        colour = min(bands(horizontal), vec3(line));
    } else if (mode == 10) {
        colour = min(hypsometric(p.y), vec3(line));
    } else if (mode == 11) {
        float steps = v_texcoord0.x > 0.5 ? 16.0 : 8.0;
        colour = min(rainbow(floor(aspect * steps) / steps), vec3(line));
    } else if (mode == 12) {
        colour = min(vec3(ambient), vec3(line));
    } else if (mode == 13) {
        colour = min(vec3(diffuse), vec3(line));
    } else if (mode == 14) {
        colour = min(vec3(min(ambient, diffuse)), vec3(line));
    } else if (mode == 15) {
        float q = max(0.0, 0.5 - c.shade) * 2.0;
        colour = min(rainbow(q), vec3(line));
    } else if (mode == 16) {
        float cell = hash(floor(gl_FragCoord.xy / 2.0));
        colour = min(vec3(step(cell, diffuse * ambient)), vec3(line));
    } else if (mode == 17) {
        float threshold = v_texcoord0.x > 0.5 ? hash(gl_FragCoord.xy) : hash(floor(uv * 64.0));
        colour = min(vec3(step(threshold, diffuse)), vec3(line));
    } else if (mode == 18) {
        colour = min(vec3(fract(p.xz / 100.0), 0.5), vec3(line));
    } else if (mode == 19 || mode == 20 || mode == 21) {
        float angle = floor(aspect * 8.0) * 0.7853982;
        vec2 q = uv * 64.0;
        if (mode == 21)
            q += vec2(noise(uv * 8.0), noise(uv * 8.0 + 7.0)) * 2.0;
        float width = clamp(diffuse, 0.1, 0.9);
        float h = hatch(q, angle, 1.0 - width);
        if (mode == 20)
            h = min(h, hatch(q, angle + 1.5707963, 1.0 - width * 0.5));
        colour = min(vec3(h), vec3(line));
    } else if (mode == 22) {
        float iso = abs(fract(p.y / 5.0 + 0.5) - 0.5) * 5.0;
        colour = min(vec3(smoothstep(0.0, 0.5, iso)), vec3(line));
    } else if (mode == 23 || mode == 25) {
        discard;
    } else if (mode == 24) {
        colour = min(vec3(noise(uv * 16.0)), vec3(line));
    } else if (mode == 26) {
        float stripe = hatch(uv * 64.0, 0.8726646, 0.5);
        colour = min(vec3(slope > 0.4 ? stripe : 1.0), vec3(line));
    } else {
        float v27 = min(value + 0.05, 1.0);
        colour = vec3(greyOf(v27));
    }
    fragColor = vec4(colour, alpha);
}
