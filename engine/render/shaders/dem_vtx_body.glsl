// Terrain tile vertex shader. A variant file defines PROJ_CYLINDRICAL,
// ARRAY, INNER, DEBUG and one of FMT_R16 / FMT_RG8 / FMT_ARGB4, then
// includes this body. What a vertex takes from the grids (elevation, normal,
// shade, absence) depends only on the tile, the eye's position and the data,
// not on the view: BAKE variants compute it once per mesh vertex and write
// it, one point per vertex, into the tile's slot of a float texture; BAKED
// variants read it from there instead of sampling the grids.
precision highp float;
precision highp int;
precision highp sampler2D;
precision highp sampler2DArray;

in vec2 a_position;
#ifdef DEBUG
in vec2 a_indices;
out vec3 v_indices;
#endif
out vec4 v_maptexcoord0;
out vec4 v_normshadowdist;
// The direction of the vertex relative to the view centre: the angle as the
// picture spreads it (x), its magnitude (y), 1 left of the centre (z), and
// 1 for a corner of the triangle the eye stands over (w). Blended across a
// triangle they tell the fragment shaders (acrossSeam) whether the triangle
// is spread over the seam behind the viewer.
out vec4 v_sight;
// The same direction as a unit vector: blended, it points where a fragment
// of a triangle across the seam truly lies.
out vec2 v_direction;

uniform mat4 u_modelViewProj;
uniform mat4 u_view;
uniform vec4 u_localCoordsTop;
uniform vec4 u_localCoordsBottom;
uniform mat4 u_modelPositionProj;
uniform mat4 u_shadowTextureProj;
uniform mat4 u_mapTextureProj;
uniform vec4 u_cameraPosition;
uniform vec4 u_demTileParams;
uniform vec4 u_shadowTileParams;
uniform vec4 u_params0;
// The three vertex numbers of the triangle the eye stands over and the
// mesh's row length (0 when the eye is not over this tile).
uniform vec4 u_eyeTriangle;
#if defined(BAKE) || defined(BAKED)
// xy: the tile's slot (texel of mesh vertex 0, 0); zw: 2 / the texture's size.
uniform vec4 u_bakeSlot;
#endif
#ifdef BAKE
flat out vec4 v_baked;
#endif
#ifdef BAKED
uniform sampler2D s_bakedtexture;
#endif

#ifdef ARRAY
uniform sampler2DArray s_demtexture0;
uniform sampler2DArray s_shadowtexture0;
#define DEM_SAMPLER sampler2DArray
float g_layer = 0.0;
#define FETCH(s, uv) textureLod(s, vec3(uv, g_layer), 0.0)
#define TEXEL(s, ij) texelFetch(s, ivec3(ij, int(g_layer)), 0)
#else
uniform sampler2D s_demtexture0;
uniform sampler2D s_demtexture1;
uniform sampler2D s_shadowtexture0;
uniform sampler2D s_shadowtexture1;
#define DEM_SAMPLER sampler2D
#define FETCH(s, uv) textureLod(s, uv, 0.0)
#define TEXEL(s, ij) texelFetch(s, ij, 0)
#endif

const float kCentre = 0.5002466;
const float kStep = 0.0004931641;
const float kCell11 = 38.21851;
const float kCurvature = 6.5444297e-08;
const float kNearSampleEnd = 3727.7695;
const float kDepthRange = 380000.0;
const float kPi = 3.14159265358979;
// Decoded elevations below this are voids (stored 0: outside the data).
const float kVoidBelow = -4000.0;
// Distance code of a vertex that must not be drawn: the fragment shaders
// discard every fragment of a triangle that touches one.
const float kAbsentCode = 10000.0;

float decodeTexel(vec4 t) {
#if defined(FMT_R16)
    return t.x * 65536.0 - 4096.0;
#elif defined(FMT_RG8)
    return (t.y * 256.0 + t.x) * 255.0 - 4096.0;
#else
    return dot(t, vec4(61440.0, 3840.0, 240.0, 15.0)) - 4096.0;
#endif
}

// Elevation at texel position q (metres / cell) of one grid.
float elevationAt(DEM_SAMPLER s, vec2 q) {
#if defined(FMT_R16)
    return decodeTexel(FETCH(s, kCentre + q / 2048.0));
#else
    vec2 c = floor(q);
    vec2 f = q - c;
    vec2 b = c / 2048.0 + 0.5;
    float e00 = decodeTexel(FETCH(s, b));
    float e10 = decodeTexel(FETCH(s, b + vec2(kStep, 0.0)));
    float e01 = decodeTexel(FETCH(s, b + vec2(0.0, kStep)));
    float e11 = decodeTexel(FETCH(s, b + vec2(kStep, kStep)));
    return mix(mix(e00, e10, f.x), mix(e01, e11, f.x), f.y);
#endif
}

// Bilinear elevation at texel position q from the four texels themselves
// (no filtering, so a void among them is seen, not blended into a cliff);
// `absent` is set when one of them is void.
float elevationChecked(DEM_SAMPLER s, vec2 q, out bool absent) {
    vec2 c = floor(q);
    vec2 f = q - c;
    ivec2 i = clamp(ivec2(c) + 1024, ivec2(0), ivec2(2046));
    float e00 = decodeTexel(TEXEL(s, i));
    float e10 = decodeTexel(TEXEL(s, i + ivec2(1, 0)));
    float e01 = decodeTexel(TEXEL(s, i + ivec2(0, 1)));
    float e11 = decodeTexel(TEXEL(s, i + ivec2(1, 1)));
    absent = min(min(e00, e10), min(e01, e11)) < kVoidBelow;
    return mix(mix(e00, e10, f.x), mix(e01, e11, f.x), f.y);
}

// Elevation of a vertex that keeps the crest along its sight line. Far
// away the vertices stand wider apart than the grid's cells (u_params0.x
// times the distance) and one placed beside a crest would cut it: the
// vertex takes the steepest elevation angle from the eye over the stretch
// of sight line it stands for, at its own distance. Angles, not heights:
// what the eye sees over that stretch stays, no more (a brow seen from below
// is not raised by the slope behind it). The stretch depends on the distance
// only, so a vertex two tiles share is placed alike in both. `absent` as for
// the vertex's own place.
float crestAlongSight(DEM_SAMPLER s, vec2 p, float cell, out bool absent) {
    float e = elevationChecked(s, p / cell, absent);
    vec2 away = p - u_cameraPosition.xz;
    float d = length(away);
    float reach = 0.5 * u_params0.x * d;
    if (absent || reach < 0.5 * cell)
        return e;
    int n = int(min(ceil(reach / cell), 8.0));
    vec2 stride = away / d * (reach / float(n));
    float eye = u_cameraPosition.y;
    float steepest = (e - d * d * kCurvature - eye) / d;
    for (int i = -n; i <= n; ++i) {
        if (i == 0)
            continue;
        float di = d + float(i) * (reach / float(n));
        bool gone;
        float v = elevationChecked(s, (p + float(i) * stride) / cell, gone);
        if (!gone)
            steepest = max(steepest, (v - di * di * kCurvature - eye) / di);
    }
    return eye + steepest * d + d * d * kCurvature;
}

float cubicRow(float p0, float p1, float p2, float p3, float t) {
    float a1 = (p2 - p0) * 0.5;
    float a2 = p0 - 2.5 * p1 + 2.0 * p2 - 0.5 * p3;
    float a3 = -0.5 * p0 + 1.5 * p1 - 1.5 * p2 + 0.5 * p3;
    return p1 + t * (a1 + t * (a2 + t * a3));
}

// Catmull-Rom bicubic elevation from 16 single fetches.
float elevationBicubic(DEM_SAMPLER s, vec2 q) {
    vec2 c = floor(q);
    vec2 f = q - c;
#if defined(FMT_R16)
    vec2 b = kCentre + c / 2048.0;
#else
    vec2 b = c / 2048.0 + 0.5;
#endif
    float rows[4];
    float lowest = 0.0;
    for (int j = -1; j <= 2; ++j) {
        float p[4];
        for (int i = -1; i <= 2; ++i) {
            p[i + 1] = decodeTexel(FETCH(s, b + vec2(float(i), float(j)) * kStep));
            lowest = min(lowest, p[i + 1]);
        }
        rows[j + 1] = cubicRow(p[0], p[1], p[2], p[3], f.x);
    }
    // Beside a void the cubic would dive into it: the bilinear value there.
    if (lowest < kVoidBelow) {
        bool absent;
        return elevationChecked(s, q, absent);
    }
    return cubicRow(rows[0], rows[1], rows[2], rows[3], f.y);
}

vec2 packedNormal(DEM_SAMPLER s, vec2 q, float cell) {
    float spacing = u_params0.y;
    float h = spacing * 0.5;
    vec3 n = vec3(elevationAt(s, q - vec2(h, 0.0)) - elevationAt(s, q + vec2(h, 0.0)),
                  elevationAt(s, q + vec2(0.0, h)) - elevationAt(s, q - vec2(0.0, h)),
                  spacing * cell);
    n /= abs(n.x) + abs(n.y) + abs(n.z);
    return n.xy * 0.5 + 0.5;
}

#ifdef ARRAY
float shadowAt(float layer, vec2 p, float shadowCell) {
    vec2 uv = (u_shadowTextureProj * vec4(p / shadowCell, 0.0, 1.0)).xy;
    return textureLod(s_shadowtexture0, vec3(uv, layer), 0.0).x;
}
#else
float shadowAt(sampler2D s, vec2 p, float shadowCell) {
    vec2 uv = (u_shadowTextureProj * vec4(p / shadowCell, 0.0, 1.0)).xy;
    return textureLod(s, uv, 0.0).x;
}
#endif

void main() {
    vec2 t = (u_modelPositionProj * vec4(a_position.xy, 1.0, 1.0)).xy;
    vec2 p = mix(mix(u_localCoordsBottom.xy, u_localCoordsBottom.zw, t.x),
                 mix(u_localCoordsTop.xy, u_localCoordsTop.zw, t.x), t.y);
    float d = length(p - u_cameraPosition.xz);
    float r = length(p);
    v_maptexcoord0 = vec4((u_mapTextureProj * vec4(t, 1.0, 1.0)).xy, t);

    float e;
    vec2 n;
    float shade = 0.5;
    bool absent = false;
#ifdef BAKED
    // The shade's sign bit carries the absence: shades are never negative.
    vec4 baked = texelFetch(s_bakedtexture, ivec2(u_bakeSlot.xy + a_position.xy), 0);
    e = baked.x;
    n = baked.yz;
    uint shadeBits = floatBitsToUint(baked.w);
    absent = shadeBits >= 0x80000000u;
    shade = uintBitsToFloat(shadeBits & 0x7fffffffu);
#else
#if defined(INNER)
#ifdef ARRAY
    g_layer = 0.0;
#endif
    // The near field follows a cubic through the grid's samples, which keeps
    // crests a bilinear surface would cut; but within the first few hundred
    // metres the cubic's bulge beside a cliff (metres above a summit) is a
    // degree and more, so there the grid's bilinear surface stands, blended
    // into the cubic from 100 to 300 m (the Saentis seen from 60 m stood 3
    // degrees too high).
    vec2 q = p / kCell11;
    e = crestAlongSight(s_demtexture0, p, kCell11, absent);
    if (r < kNearSampleEnd && !absent)
        e = mix(e, elevationBicubic(s_demtexture0, q), smoothstep(100.0, 300.0, d));
    n = packedNormal(s_demtexture0, q, kCell11);
#ifdef ARRAY
    shade = shadowAt(0.0, p, kCell11);
#else
    shade = shadowAt(s_shadowtexture0, p, kCell11);
#endif
#elif defined(ARRAY)
    float layer = r < 39059.32 ? 0.0 : (r < 78118.64 ? 1.0 : (r < 156237.3 ? 2.0 : 3.0));
    float cell = exp2(layer) * kCell11;
    g_layer = layer;
    vec2 q = p / cell;
    e = crestAlongSight(s_demtexture0, p, cell, absent);
    n = packedNormal(s_demtexture0, q, cell);
    if (d < 110476.4) {
        float sl = r < 27619.11 ? 0.0 : (r < 55238.22 ? 1.0 : 2.0);
        shade = shadowAt(sl, p, exp2(sl) * kCell11);
    }
#else
    bool fine = r < u_demTileParams.x;
    float cell = fine ? u_demTileParams.z : u_demTileParams.w;
    vec2 q = p / cell;
    if (fine) {
        e = crestAlongSight(s_demtexture0, p, cell, absent);
        n = packedNormal(s_demtexture0, q, cell);
    } else {
        e = crestAlongSight(s_demtexture1, p, cell, absent);
        n = packedNormal(s_demtexture1, q, cell);
    }
    if (d < u_shadowTileParams.y) {
        if (r < u_shadowTileParams.x)
            shade = shadowAt(s_shadowtexture0, p, u_shadowTileParams.z);
        else
            shade = shadowAt(s_shadowtexture1, p, u_shadowTileParams.w);
    }
#endif
    if (absent)
        e = u_cameraPosition.y;  // placed anywhere harmless: never drawn
    e -= d * d * kCurvature;
#if defined(INNER)
    // The ground the observer stands on (the grid cells under and right
    // around the eye) sinks by up to 20 m, so that it does not rise in front
    // of the eye; only below the eye's sight line: terrain reaching it stays
    // exact (ten times the gap, so the lowering fades to nothing at the
    // sight line). A ridge 50 m away and more keeps its height: lowered, it
    // was drawn degrees low.
    float near = 1.0 - smoothstep(0.75 * kCell11, 1.25 * kCell11, r);
    e -= near * min(20.0, 10.0 * max(u_cameraPosition.y - e, 0.0));
#endif
#endif  // BAKED

#ifdef BAKE
    gl_Position = vec4((u_bakeSlot.xy + a_position.xy + 0.5) * u_bakeSlot.zw - 1.0, 0.0, 1.0);
    gl_PointSize = 1.0;
    uint bits = floatBitsToUint(shade) | (absent ? 0x80000000u : 0u);
    v_baked = vec4(e, n, uintBitsToFloat(bits));
#else

#ifdef PROJ_CYLINDRICAL
    float azimuth = atan(p.x - u_cameraPosition.x, u_cameraPosition.z - p.y);
    float rel = azimuth - u_cameraPosition.w;
    if (rel > kPi)
        rel -= 2.0 * kPi;
    else if (rel < -kPi)
        rel += 2.0 * kPi;
    // u_params0.z: the wrap (+1 or -1: drawn once more near the eye, the
    // angles unwrapped to one side of the seam behind the viewer), or for
    // the triangle the eye stands over 10 (k + 1) + wrap + 1: the strip
    // below its edge opposite corner k (`opposite`).
    float mode = u_params0.z;
    bool strip = mode > 5.0;
    int opposite = strip ? int(mode / 10.0 + 0.01) - 1 : -1;
    float wrap = strip ? mode - 10.0 * float(opposite + 1) - 1.0 : mode;
    float shown = rel;
    if (wrap > 0.5 && rel < 0.0)
        shown += 2.0 * kPi;
    else if (wrap < -0.5 && rel > 0.0)
        shown -= 2.0 * kPi;
    gl_Position = u_view * vec4(shown + u_cameraPosition.w, (e - u_cameraPosition.y) / d, d, 1.0);
    // A triangle across the seam behind the viewer (azimuths wrapping from
    // +pi to -pi) would stretch across the whole picture. Which triangle
    // that is depends on the triangle, not on one vertex (near the eye a
    // triangle of the view may reach far to the side): the fragment shaders
    // leave out the triangles whose corners lie apart through the front.
    float vertex = a_position.y * u_eyeTriangle.w + a_position.x;
    int corner = u_eyeTriangle.w <= 0.0 ? -1
                 : vertex == u_eyeTriangle.x ? 0
                 : vertex == u_eyeTriangle.y ? 1
                 : vertex == u_eyeTriangle.z ? 2 : -1;
    // The triangle the eye stands over has corners all around: no triangle
    // of the picture shows it. Its picture is the ground below its edges,
    // down to the nadir, drawn edge by edge (strip) and left out otherwise.
    float under = strip ? (corner >= 0 ? 3.0 : 10.0) : (corner >= 0 ? 2.0 : 1.0);
    v_sight = vec4(rel, abs(rel), rel < 0.0 ? 1.0 : 0.0, wrap != 0.0 ? -under : under);
    v_direction = vec2(sin(rel), cos(rel));
#else
    gl_Position = u_modelViewProj * vec4(p.x, e, p.y, 1.0);
    v_sight = vec4(0.0);
    v_direction = vec2(0.0, 1.0);
#endif
    gl_Position.z = length(u_cameraPosition.xyz - vec3(p.x, e, p.y)) / kDepthRange * gl_Position.w;
#ifdef PROJ_CYLINDRICAL
    // The strip below an edge: its two corners as they are, the third far
    // below, so that the triangle's sides stand upright in the picture. Far
    // enough that they lean by less than a hundredth of a pixel: two strips
    // meet below a corner, and sides that leant apart (a few pixels with
    // the third corner a thousand units down) opened a slit there.
    if (strip && corner < 0)
        gl_Position = vec4(2.0, 2.0, 0.5, 1.0);  // not drawn: all in one point
    else if (strip && corner == opposite)
        gl_Position.y = -1.0e6;
#endif

    v_normshadowdist = vec4(n, shade,
                            absent ? kAbsentCode
                                   : min(0.98, (1.414214 * sqrt(225.0 * d / 93.0 + 2048.0) - 64.0) /
                                                   900.0));
#endif  // BAKE
#ifdef DEBUG
    float k = a_indices.y;
    v_indices = vec3(k > 0.9 && k < 1.1 ? 1.0 : 0.0, k > 1.9 && k < 2.1 ? 1.0 : 0.0,
                     k > 2.9 && k < 4.1 ? 1.0 : 0.0);
#endif
}
