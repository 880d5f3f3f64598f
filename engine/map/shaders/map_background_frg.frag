#version 300 es
precision mediump float;
uniform vec4 u_color;    // premultiplied colour
uniform vec4 u_opacity;  // w: opacity
out vec4 fragColor;
void main() {
    fragColor = u_color * u_opacity.w;
}
