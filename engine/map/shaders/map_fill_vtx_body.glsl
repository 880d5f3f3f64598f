#version 300 es
// Fill triangles and outlines: tile units to texture clip space. The colour
// and the parameters (y: opacity) come from the vertex where they depend on
// the feature (COLOR_ATTRIBUTE, PARAMS_ATTRIBUTE), else from the uniforms.
in vec2 a_position;
#include "map_paint_inputs.glsl"
uniform vec4 u_tile;  // pixels per tile unit, pixel offset x, y, 0
uniform vec4 u_size;  // texture width, height
out vec4 v_color;
void main() {
    vec2 px = a_position * u_tile.x - u_tile.yz;
    gl_Position = vec4(px / u_size.xy * 2.0 - 1.0, 0.0, 1.0);
    vec4 color = PAINT_COLOR;
    vec4 params = PAINT_PARAMS(vec4(1.0));
    v_color = color * params.y;
}
