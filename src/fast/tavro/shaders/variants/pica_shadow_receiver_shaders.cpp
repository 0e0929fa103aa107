#include "fast/tavro/shaders/variants/pica_shadow_receiver_shaders.h"

namespace Fast::Tavro {

PicaDirectionalShadowLightingInstrumentation BuildPicaDirectionalShadowLightingInstrumentation(
    std::uint64_t key, bool, const Renderer3ds::PicaShaderHookLayout&) {
    PicaDirectionalShadowLightingInstrumentation result;
    result.key = key;
    return result;
}

std::string_view PicaDirectionalShadowLightingDeclarations() {
    return "\nlayout(set=0,binding=10) uniform sampler2D pica_vsm_atlas;\n"
           "layout(set=0,binding=12,std140) uniform PicaVirtualShadowReceiver {\n"
           "    vec4 receiver;\n"
           "} pica_vsm;\n"
           "layout(set=0,binding=29) uniform sampler2D pica_contact_shadow;\n"
           "vec3 tavro_directional_shadow_visibility(vec3 normal) {\n"
           "    return vec3(1.0);\n"
           "}\n";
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
