#version 300 es
// Antialiased fill outline: fades with the fragment's distance in pixels from
// the line through the vertices' target positions.
precision mediump float;
in vec4 v_color;
in vec2 v_pos;
out vec4 fragColor;
void main() {
    float d = clamp(length(v_pos - gl_FragCoord.xy), 0.0, 1.0);
    fragColor = v_color * (1.0 - smoothstep(0.0, 1.0, d));
}
