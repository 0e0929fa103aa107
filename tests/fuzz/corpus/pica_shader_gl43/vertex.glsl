#version 450
layout(location=0) in vec4 v0;
layout(set=0,binding=0,std140) uniform PicaVertexUniforms {
    vec4 offset;
};
void main() {
    vec4 pica_position = v0 + offset;
    gl_Position = vec4(pica_position.x, pica_position.y, -pica_position.z, pica_position.w);
}
