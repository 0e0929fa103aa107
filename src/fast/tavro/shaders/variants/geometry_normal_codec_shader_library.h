#pragma once

#include <string_view>

namespace Fast::Tavro {

// GLSL of the codec with which the renderer packs normals into its geometry guide:
// uint pica_geometry_encode_normal(vec3) (octahedral, packUnorm2x16, 0 reserved for "no normal"),
// vec3 pica_geometry_decode_normal(uint) (0 gives the zero vector) and
// vec3 pica_geometry_face_normal(vec3 to_eye, vec3 dx, vec3 dy). The toon outline library, the scanout
// shader and the outside ambient-occlusion module all use this one text.
std::string_view GeometryNormalCodecShaderLibrary();

}  // namespace Fast::Tavro
