#version 300 es
// One silhouette polyline as a strip widened along the point offsets.
precision highp float;
in vec3 a_position;
in vec2 a_normal;
uniform mat4 u_modelViewProj;
uniform vec4 u_display_size_linewidth;
out vec2 v_normal;
void main() {
    float phi = 6.283185307 * a_position.x / 16384.0;
    float d = a_position.y;
    vec4 world = vec4(sin(phi) * d, a_position.z - d * d * 6.54443e-8, -cos(phi) * d, 1.0);
    vec4 clip = u_modelViewProj * world;
    clip.xy += a_normal * u_display_size_linewidth.z * clip.w / u_display_size_linewidth.xy;
    gl_Position = clip;
    v_normal = length(a_normal) > 0.0 ? normalize(a_normal) : vec2(0.0);
}
