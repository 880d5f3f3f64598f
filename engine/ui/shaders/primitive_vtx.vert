#version 300 es
in vec2 a_position;
uniform vec4 u_zindex;
void main() {
    gl_Position = vec4(a_position, u_zindex.x, 1.0);
}
