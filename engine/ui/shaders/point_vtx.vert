#version 300 es
// Point sprites in clip space: the corner moves the vertex by the point size
// in pixels and picks the corner of the atlas frame.
in vec3 a_position;
in vec2 a_normal;
uniform vec4 u_texture_center_size;
uniform vec4 u_display_size;
uniform vec4 u_pointsize;
out vec2 v_texcoord0;
void main() {
    gl_Position = vec4(a_position.xy + a_normal * u_pointsize.x / u_display_size.xy, a_position.z, 1.0);
    v_texcoord0 = u_texture_center_size.xy + 0.5 * a_normal * u_texture_center_size.zw;
}
