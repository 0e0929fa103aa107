#version 450
layout( std140 , set = 0 , binding = 4 ) uniform PicaFragmentUniforms { vec4 color; };
layout(set=0,binding=1) uniform sampler2D pica_texture0;
layout(location=0) out vec4 pica_color;
void main() { pica_color = color * texture(pica_texture0, vec2(0.5)); }
