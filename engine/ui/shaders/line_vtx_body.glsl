#version 300 es
// Thick lines in clip space: each vertex is pushed sideways by the segment
// normal times the width in pixels.
in vec3 a_position;
in vec2 a_normal;
#ifdef DEPTH_TESTED
in vec3 a_indices;
out vec3 v_screen;
#endif
uniform vec4 u_display_size;
uniform vec4 u_linewidth;
#ifdef BACKGROUND_ADAPTIVE
uniform mat4 u_cameraTextureMapping;
out vec2 v_bgcoord;
#endif
out vec2 v_normal;
void main() {
    gl_Position = vec4(a_position.xy + a_normal * u_linewidth.x / u_display_size.xy, a_position.z, 1.0);
    v_normal = a_normal;
#ifdef BACKGROUND_ADAPTIVE
    vec4 bg = u_cameraTextureMapping * vec4(a_position.xy, 0.0, 1.0);
    v_bgcoord = bg.xy / bg.w;
#endif
#ifdef DEPTH_TESTED
    v_screen = vec3(gl_Position.xy, length(a_indices) / 380000.0);
#endif
}
