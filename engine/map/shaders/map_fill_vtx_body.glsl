#version 300 es
// Fill triangles and outlines: tile units through the tile's transform. The
// colour and the parameters (y: opacity) come from the vertex where they
// depend on the feature (COLOR_ATTRIBUTE, PARAMS_ATTRIBUTE), else from the
// uniforms. The outline (OUTLINE) also passes on where in the target, in
// pixels, its vertex lands, for the fragment's distance to the line.
in vec2 a_position;
#include "map_paint_inputs.glsl"
uniform mat4 u_modelViewProj;
#ifdef OUTLINE
uniform vec4 u_display_size;
out vec2 v_pos;
#endif
out vec4 v_color;
void main() {
    gl_Position = u_modelViewProj * vec4(a_position, 0.0, 1.0);
#ifdef OUTLINE
    v_pos = (gl_Position.xy / gl_Position.w + 1.0) / 2.0 * u_display_size.xy;
#endif
    vec4 color = PAINT_COLOR;
    vec4 params = PAINT_PARAMS(vec4(1.0));
    v_color = color * params.y;
}
