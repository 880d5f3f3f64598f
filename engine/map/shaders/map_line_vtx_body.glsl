#version 300 es
// Extruded lines. a_position is the point in tile units doubled, with the
// round flag in the low bit of x and the side flag in the low bit of y;
// a_indices.xy is the extrusion (units of the outset, times 63, plus 128).
// The outset in pixels (half the gap, half the width and half a device pixel
// for the antialiased edge) becomes tile units through the units ratio, so
// the line keeps its pixel width at any overzoom. The normal across the line
// (x: along a round cap or join, y: -1 or 1 at the two sides) lets the
// fragment stage fade the edges and round the caps.
// Parameters: blur, opacity, gap width, width in pixels; per vertex as
// blur / 16, opacity, gap width / 64, width / 64.
in vec2 a_position;
in vec4 a_indices;
#include "map_paint_inputs.glsl"
uniform mat4 u_modelViewProj;
uniform vec4 u_units_ratio;  // pixels to clip x, y; pixels per tile unit; pixel ratio
out vec4 v_color;
out vec2 v_normal;
out vec2 v_width2;  // outset, inset
out float v_blur2;  // width of the faded edge, in units of the outset's pixels
void main() {
    vec4 color = PAINT_COLOR;
    vec4 params = PAINT_PARAMS(vec4(16.0, 1.0, 64.0, 64.0));
    float aa = 0.5 / u_units_ratio.w;
    float halfGap = params.z / 2.0;
    float halfWidth = params.w / 2.0;
    float inset = halfGap + (halfGap > 0.0 ? aa : 0.0);
    float outset = halfGap + halfWidth * (halfGap > 0.0 ? 2.0 : 1.0) + (halfWidth == 0.0 ? 0.0 : aa);
    vec2 extrude = a_indices.xy - 128.0;
    vec2 tilePosition = floor(a_position * 0.5);
    vec2 flags = a_position - 2.0 * tilePosition;
    vec2 normal = vec2(flags.x, 2.0 * flags.y - 1.0);
    vec2 offset = outset * extrude / 63.0;
    vec4 projectedOffset = u_modelViewProj * vec4(offset / u_units_ratio.z, 0.0, 0.0);
    gl_Position = u_modelViewProj * vec4(tilePosition, 0.0, 1.0) + projectedOffset;
    float projected = length(projectedOffset.xy / gl_Position.w * u_units_ratio.xy);
    float gammaScale = projected > 0.0 ? length(offset) / projected : 1.0;
    v_blur2 = (params.x + 1.0 / u_units_ratio.w) * gammaScale;
    v_color = color * params.y;
    v_normal = normal;
    v_width2 = vec2(outset, inset);
}
