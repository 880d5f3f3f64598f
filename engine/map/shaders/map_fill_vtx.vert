#version 300 es
// Fill triangles and outlines: tile units to texture clip space; paint values
// from the uniforms where constant for the layer, else from the vertex.
in vec2 a_position;
in vec4 a_color0;
in vec4 a_color1;
in vec4 a_color2;
uniform vec4 u_tile;      // pixels per tile unit, pixel offset x, y, 0
uniform vec4 u_size;      // texture width, height
uniform vec4 u_color0;    // fill colour (premultiplied)
uniform vec4 u_color1;    // outline colour (premultiplied)
uniform vec4 u_color2;    // opacity
uniform vec4 u_useUniform; // fill colour, outline colour, opacity, outline pass
out vec4 v_color;
void main() {
    vec2 px = a_position * u_tile.x - u_tile.yz;
    gl_Position = vec4(px / u_size.xy * 2.0 - 1.0, 0.0, 1.0);
    vec4 fill = mix(a_color0, u_color0, u_useUniform.x);
    vec4 outline = mix(a_color1, u_color1, u_useUniform.y);
    float opacity = mix(a_color2.x, u_color2.x, u_useUniform.z);
    v_color = mix(fill, outline, u_useUniform.w) * opacity;
}
