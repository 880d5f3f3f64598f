#version 300 es
// Reads its colour from textures in the vertex stage: red from an R16 height
// texture, green and blue from one layer of a 2-D array.
precision highp float;
precision highp sampler2DArray;
in vec3 a_position;
uniform mat4 u_modelViewProj;
uniform vec4 u_params;  // x: array layer
uniform sampler2D s_height;
uniform sampler2DArray s_layers;
out vec4 v_color;
void main() {
    float h = textureLod(s_height, vec2(0.5, 0.5), 0.0).r;
    vec4 layer = textureLod(s_layers, vec3(0.5, 0.5, u_params.x), 0.0);
    v_color = vec4(h, layer.g, layer.b, 1.0);
    gl_Position = u_modelViewProj * vec4(a_position, 1.0);
}
