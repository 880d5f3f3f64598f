// Full-screen post-processing quad. CAMERA adds the camera texture
// coordinate of the background picture.
precision highp float;
in vec3 a_position;
in vec2 a_texcoord0;
uniform mat4 u_viewspaceMtxInv;
uniform vec4 u_displayParams;
uniform mat4 u_cameraTextureMapping;
out vec2 v_texcoord0;
out vec2 v_offset;
out vec4 v_viewRay;
#ifdef CAMERA
out vec2 v_cameratexcoord;
#endif
void main() {
    gl_Position = vec4(a_position, 1.0);
    v_texcoord0 = a_texcoord0;
    v_offset = vec2(u_displayParams.z / u_displayParams.x, u_displayParams.z / u_displayParams.y);
    v_viewRay = u_viewspaceMtxInv * vec4(a_position.xy, 1.0, 1.0);
#ifdef CAMERA
    // The mapping takes the screen position (-1..1), not the G-buffer's
    // texture coordinate: with (0..1) only a quarter of the picture showed.
    v_cameratexcoord = (u_cameraTextureMapping * vec4(a_position.xy, 0.0, 1.0)).xy;
#endif
}
