#version 300 es
// Coverage across the line: full between the inset and the outset, fading
// over the blur (plus half a device pixel) at both edges.
precision mediump float;
in vec4 v_color;
in vec2 v_normal;
in vec2 v_width2;
in float v_blur2;
out vec4 fragColor;
void main() {
    float dist = length(v_normal) * v_width2.x;
    float blur2 = v_blur2;
    float alpha = clamp(min(dist - (v_width2.y - blur2), v_width2.x - dist) / blur2, 0.0, 1.0);
    fragColor = v_color * alpha;
}
