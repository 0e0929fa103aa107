#include "fast/tavro/shaders/variants/pica_pbr_shader_texts.h"

namespace Fast::Renderer3ds {

namespace {

constexpr std::string_view kMaterialBindings = R"(layout(set=0,binding=17,std140) uniform PicaPbrMaterial {
    vec4 base_color_dielectric_f0;
    vec4 emissive_normal_scale;
    vec4 orm_minimum_roughness;
    uvec4 control;
    vec4 specular_reflection_weight;
    vec4 seam_settings;
    uvec4 native_control;
    uvec4 native_lights[8];
    vec4 native_luts[7];
} pbr_material;
layout(set=0,binding=18) uniform sampler2D pbr_normal_map;
layout(set=0,binding=19) uniform sampler2D pbr_orm_map;
layout(set=0,binding=20) uniform sampler2D pbr_emissive_map;
layout(set=0,binding=21) uniform sampler2D pbr_height_map;
)";

}  // namespace

std::string_view PicaPbrMaterialBindings() { return kMaterialBindings; }

}  // namespace Fast::Renderer3ds
