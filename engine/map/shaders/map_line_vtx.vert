#version 300 es
// Extruded lines: the centre point in tile units moved by the extrusion in
// pixels (half the line width plus half a pixel for the antialiased edge).
in vec4 a_position;   // x, y (tile units), extrusion x, y (x 1024)
in vec2 a_texcoord0;  // side across the line (x 1024)
in vec4 a_color0;
in vec4 a_color2;     // opacity, width / 64, blur / 16, gap width / 64
uniform vec4 u_tile;
uniform vec4 u_size;
uniform vec4 u_color0;
uniform vec4 u_color2;       // opacity, width, blur, gap width (pixels)
uniform vec4 u_useUniform;   // colour, opacity, width, blur
out vec4 v_color;
out vec3 v_line;             // distance across, half width, blur
void main() {
    float opacity = mix(a_color2.x, u_color2.x, u_useUniform.y);
    float width = mix(a_color2.y * 64.0, u_color2.y, u_useUniform.z);
    float blur = mix(a_color2.z * 16.0, u_color2.z, u_useUniform.w);
    float gap = mix(a_color2.w * 64.0, u_color2.w, u_useUniform.z);
    float half_width = width * 0.5 + gap * 0.5;
    float outset = half_width + 0.5 + blur * 0.5;
    vec2 px = a_position.xy * u_tile.x - u_tile.yz + a_position.zw / 1024.0 * outset;
    gl_Position = vec4(px / u_size.xy * 2.0 - 1.0, 0.0, 1.0);
    v_color = mix(a_color0, u_color0, u_useUniform.x) * opacity;
    v_line = vec3(a_texcoord0.x / 1024.0 * outset, width * 0.5, blur);
}
