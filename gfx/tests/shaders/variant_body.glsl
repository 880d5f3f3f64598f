#version 300 es
precision highp float;
in vec4 v_color;
out vec4 fragColor;
void main() {
#ifdef VARIANT_GREEN
    fragColor = vec4(0.0, 1.0, 0.0, 1.0);
#else
    fragColor = v_color;
#endif
}
