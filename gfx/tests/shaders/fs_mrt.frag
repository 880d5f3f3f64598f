#version 300 es
precision highp float;
in vec4 v_color;
uniform vec4 u_second;
layout(location = 0) out vec4 fragColor0;
layout(location = 1) out vec4 fragColor1;
void main() {
    fragColor0 = v_color;
    fragColor1 = u_second;
}
