#version 300 es
precision mediump float;
in vec4 v_color;
in vec3 v_line;
out vec4 fragColor;
void main() {
    float distance = abs(v_line.x);
    float alpha = clamp((v_line.y + 0.5 - distance) / (v_line.z + 1.0), 0.0, 1.0);
    fragColor = v_color * alpha;
}
