#version 300 es
// The whole tile as a quad in tile units.
in vec2 a_position;
uniform mat4 u_modelViewProj;
void main() {
    gl_Position = u_modelViewProj * vec4(a_position, 0.0, 1.0);
}
