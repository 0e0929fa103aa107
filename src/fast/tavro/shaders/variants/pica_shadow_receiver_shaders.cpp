#include "fast/tavro/shaders/variants/pica_shadow_receiver_shaders.h"

namespace Fast::Tavro {

PicaDirectionalShadowLightingInstrumentation BuildPicaDirectionalShadowLightingInstrumentation(
    std::uint64_t key, bool, const Renderer3ds::PicaShaderHookLayout&) {
    PicaDirectionalShadowLightingInstrumentation result;
    result.key = key;
    return result;
}

}  // namespace Fast::Tavro

namespace Fast::Renderer3ds {

std::string_view PointShadowReceiverShader() {
    return "\nlayout(set=0,binding=27) uniform sampler2D pica_point_shadow_atlas;\n"
           "float pica_point_shadow(float slot, vec3 light_to_fragment, float radius) {\n"
           "    return 1.0;\n"
           "}\n";
}

}  // namespace Fast::Renderer3ds
