#include "fast/tavro/shaders/variants/normal_guide_codec_shader_library.h"

namespace Fast::Tavro {

namespace {

constexpr std::string_view kNoNormal = "    pica_normal_guide = vec4(0.5, 0.5, 0.5, 1.0);\n";

// A stored unit normal decodes to a length within a few eight-bit steps of 1 and the stored zero to
// about 0.007, so half a unit tells them apart in every format the guide is kept in.
constexpr std::string_view kDecode = R"(
bool tavro_normal_guide_holds_normal(vec3 n) {
    return dot(n, n) >= 0.25;
}
vec3 tavro_normal_guide_decode(vec4 guide) {
    vec3 n = guide.rgb * 2.0 - 1.0;
    return tavro_normal_guide_holds_normal(n) ? n * inversesqrt(dot(n, n)) : vec3(0.0);
}
)";

}  // namespace

std::string_view NormalGuideNoNormalStatement() { return kNoNormal; }

std::string_view NormalGuideCodecShaderLibrary() { return kDecode; }

}  // namespace Fast::Tavro
