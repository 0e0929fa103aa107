#pragma once

// Fixed guide texts that the dedicated instrumentation variant and the uber effect program both emit.
// Private to the variant builders.

#include <string>
#include <string_view>

namespace Fast::Tavro::Instrumentation {

// pica_geometry_encode_normal, pica_geometry_decode_normal and pica_geometry_face_normal.
std::string_view GeometryNormalFunctions();
// tavro_normal_guide_rotate_z(vec4 q), ending with "}\n".
std::string_view NormalGuideRotateZ();
// tavro_normal_guide_surface(q, to_eye, to_eye_dx, to_eye_dy) with its comment.
std::string NormalGuideSurfaceFromDerivatives();
std::string_view NormalGuideTyped();
// "\n    vec3 tavro_view_dx = dFdx(pica_view), tavro_view_dy = dFdy(pica_view);\n"
std::string_view ViewDerivativesLine();
// pica_encode_reflection_weight and pica_reflection_weight, starting with a newline.
std::string_view ReflectionWeightFunctions();
std::string_view CalibratedSpecularMaterial();
// The diffuse albedo statements with the given coverage expression.
std::string PbrDiffuseAlbedoLine(std::string_view coverage);
std::string SurfaceDiffuseAlbedoLine(std::string_view coverage);

}  // namespace Fast::Tavro::Instrumentation
