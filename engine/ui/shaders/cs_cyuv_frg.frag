#version 300 es
precision highp float;
// Luma plane and interleaved chroma plane to RGB through the camera's matrix.
in vec2 v_texcoord0;
uniform sampler2D s_texColor0;
uniform sampler2D s_texColor1;
uniform mat4 u_colorConversionMatrix;
out vec4 fragColor;
void main() {
    float y = texture(s_texColor0, v_texcoord0).r;
    vec2 cbcr = texture(s_texColor1, v_texcoord0).rg;
    fragColor = u_colorConversionMatrix * vec4(y, cbcr.x - 0.5, cbcr.y - 0.5, 0.0);
}
