#version 300 es
precision mediump float;
uniform vec4 u_color0;  // premultiplied colour times opacity
out vec4 fragColor;
void main() {
    fragColor = u_color0;
}
