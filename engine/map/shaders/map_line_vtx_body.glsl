#version 300 es
// Extruded lines: the centre point in tile units moved by the extrusion in
// pixels (half the line width plus half a pixel for the antialiased edge).
// Parameters: blur, opacity, gap width, width in pixels; per vertex as
// blur / 16, opacity, gap width / 64, width / 64.
in vec4 a_position;   // x, y (tile units), extrusion x, y (x 1024)
in vec2 a_texcoord0;  // side across the line (x 1024)
#include "map_paint_inputs.glsl"
uniform vec4 u_tile;
uniform vec4 u_size;
out vec4 v_color;
out vec3 v_line;             // distance across, half width, blur
void main() {
    vec4 color = PAINT_COLOR;
    vec4 params = PAINT_PARAMS(vec4(16.0, 1.0, 64.0, 64.0));
    float blur = params.x;
    float opacity = params.y;
    float gap = params.z;
    float width = params.w;
    float half_width = width * 0.5 + gap * 0.5;
    float outset = half_width + 0.5 + blur * 0.5;
    vec2 px = a_position.xy * u_tile.x - u_tile.yz + a_position.zw / 1024.0 * outset;
    gl_Position = vec4(px / u_size.xy * 2.0 - 1.0, 0.0, 1.0);
    v_color = color * opacity;
    v_line = vec3(a_texcoord0.x / 1024.0 * outset, width * 0.5, blur);
}
