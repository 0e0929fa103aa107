#pragma once

#include <string_view>

namespace Fast::Tavro {

// The normal guide's "no normal": the zero vector, (0.5, 0.5, 0.5) as stored, written where the draw's
// vertex program gives the surface neither a normal quaternion nor a view vector. A statement of
// "pica_normal_guide" at full coverage, indented by four blanks, ending with a newline.
std::string_view NormalGuideNoNormalStatement();

// GLSL read by every pass that takes normals from the normal guide:
// vec3 tavro_normal_guide_decode(vec4 guide), the unit view-space normal, or the zero vector where the
// guide holds no normal; bool tavro_normal_guide_holds_normal(vec3 n), whether the guide's rgb * 2 - 1
// is a normal, for a reader that takes the stored vector as it is.
std::string_view NormalGuideCodecShaderLibrary();

}  // namespace Fast::Tavro
