#pragma once

#include <optional>
#include <string>

namespace Fast::Tavro {

// The guide diagnostic view of the scanout: the given mode as it is, else the environment variable
// "CORVANE_GUIDE_DIAGNOSTIC_VIEW" read as a decimal number and kept when it lies in 1 to 7, else 0.
int ResolvePicaGuideDiagnosticMode(std::optional<int> mode);

// The line "const int tavro_guide_diagnostic_mode = <mode>;" and vec3 tavro_guide_diagnostic(vec2 uv):
// 1 linear depth, 2 the normal guide, 3 the normal guide against the depth-derived normal, 4 the
// geometry guide's normal, 5 the full outline edge, 6 geometry-guide occlusion flags, 7 the outline
// edge of the geometry guide alone. Written for the scanout fragment shader, after its sampling
// functions, the outline library and the orientation functions.
std::string PicaGuideDiagnosticShaderLibrary(int mode);

}  // namespace Fast::Tavro
