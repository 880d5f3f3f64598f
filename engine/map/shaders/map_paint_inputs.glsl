// Paint values of a fill or line: from the vertex where they depend on the
// feature (COLOR_ATTRIBUTE, PARAMS_ATTRIBUTE), else from the uniforms.
#ifdef COLOR_ATTRIBUTE
in vec4 a_color0;
#define PAINT_COLOR a_color0
#else
uniform vec4 u_color0;
#define PAINT_COLOR u_color0
#endif
#ifdef PARAMS_ATTRIBUTE
in vec4 a_color2;
#define PAINT_PARAMS(byteScale) (a_color2 * (byteScale))
#else
uniform vec4 u_color2;
#define PAINT_PARAMS(byteScale) u_color2
#endif
