#version 300 es
// The unit quad scaled by the model transform; u_textureProj maps the quad
// position to atlas or image coordinates.
in vec2 a_position;
uniform mat4 u_modelViewProj;
uniform mat4 u_textureProj;
out vec2 v_texcoord0;
void main() {
    gl_Position = u_modelViewProj * vec4(a_position, 0.0, 1.0);
    v_texcoord0 = (u_textureProj * vec4(a_position, 0.0, 1.0)).xy;
}
