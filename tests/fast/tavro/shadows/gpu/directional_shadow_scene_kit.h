#pragma once

// Scene pieces shared by the directional shadow execution tests and benchmark: box and square
// casters, the caster vertex program and the pass's barrier plan.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "fast/tavro/effects/display/effect_pass_barrier_plan.h"
#include "fast/tavro/effects/pica/pica_extension_graph.h"
#include "fast/tavro/shadows/nri_directional_shadow_execute_desc.h"
#include "tavro_native/shader/vertex/tavro_pica_vertex_shader.h"
#include "tavro_pica_vertex_shader_fixtures.h"

namespace shadow_scene_kit {

// The render target the scene's casters are drawn for.
constexpr std::uint64_t kNamespace = 0x77;
constexpr std::uint32_t kTarget = 0x18000000;

using Triangle = std::array<std::array<float, 3>, 3>;

// A horizontal square of half-size `half` centred at (x, height, z), as two triangles.
inline std::vector<Triangle> Square(float x, float z, float half, float height) {
    const std::array<float, 3> a{x - half, height, z - half}, b{x + half, height, z - half},
        c{x + half, height, z + half}, d{x - half, height, z + half};
    return {{a, b, c}, {a, c, d}};
}

// An open-bottomed box standing on y = 0: its top and four sides.
inline std::vector<Triangle> Box(float x, float z, float half, float height) {
    std::vector<Triangle> out = Square(x, z, half, height);
    const float x0 = x - half, x1 = x + half, z0 = z - half, z1 = z + half;
    const auto side = [&](std::array<float, 2> p, std::array<float, 2> q) {
        const std::array<float, 3> a{p[0], 0, p[1]}, b{q[0], 0, q[1]}, c{q[0], height, q[1]}, d{p[0], height, p[1]};
        out.push_back({a, b, c});
        out.push_back({a, c, d});
    };
    side({x0, z0}, {x1, z0});
    side({x1, z0}, {x1, z1});
    side({x1, z1}, {x0, z1});
    side({x0, z1}, {x0, z0});
    return out;
}

inline std::vector<Triangle> Join(std::initializer_list<const std::vector<Triangle>*> parts) {
    std::vector<Triangle> out;
    for (const auto* part : parts) out.insert(out.end(), part->begin(), part->end());
    return out;
}

struct CasterProgram {
    std::string source;
    Fast::Renderer3ds::PicaVertexShaderHookLayout hooks{.version = 0};
    std::string error;  // set when the generator refused the program
};

// o0..o3 = v0..v3; o3 is the view vector, the negated view-space position.
inline CasterProgram MakeCasterProgram() {
    using namespace tavro_test::pica;
    ProgramBuilder program;
    const std::uint32_t all = program.Descriptor({});
    for (std::uint32_t r = 0; r < 4; ++r) program.Emit(Arith(Op::Mov, Out(r), In(r), 0, all));
    program.Emit(Flow(Op::End));
    auto draw = pica_vertex_test::MakeDraw(program, 5);
    draw.SetOutputMask(0xF);
    draw.SetOutputMap(0, 0, 1, 2, 3);
    draw.SetOutputMap(1, 8, 9, 10, 11);
    draw.SetOutputMap(2, 12, 13, 31, 31);
    draw.SetOutputMap(3, 18, 19, 20, 31);
    TavroNativeGame::TavroPicaGeneratedVertexShader shader;
    CasterProgram out;
    if (!TavroNativeGame::GenerateTavroPicaVertexShader(draw.packet, draw.decoded, shader, &out.error)) return out;
    out.source = shader.source;
    out.hooks = shader.temporal_program->hook_layout;
    return out;
}

inline Fast::Tavro::EffectPassBarrierPlan ShadowBarriers() {
    using namespace Fast::Tavro;
    EffectPassBarrierPlan plan;
    plan.outputs[0] = {EffectResource::DirectionalShadowMapOutput, ResourceAccess::CopyDestination,
                       ResourceAccess::ShaderRead, true, ResourceAccess::DepthStencilAttachment};
    plan.outputs[1] = {EffectResource::DirectionalShadowHistory, ResourceAccess::DepthStencilAttachment,
                       ResourceAccess::ShaderRead, false, ResourceAccess::CopySource};
    plan.output_count = 2;
    plan.managed_output_count = 2;
    plan.valid = true;
    return plan;
}

// One execution of the pass at the target's end in virtual-shadow-map mode, with a key light 45 degrees
// up from the +z side.
inline Fast::Tavro::NriDirectionalShadowExecuteDesc ExecuteDesc(std::uint64_t frameId) {
    using namespace Fast::Tavro;
    using namespace Fast::Renderer3ds;
    NriDirectionalShadowExecuteDesc desc;
    desc.frameSlot = 0;
    desc.frameId = frameId;
    desc.surfaceNamespace = kNamespace;
    desc.surfaceValue = kTarget;
    desc.surface = {kNamespace, kTarget, 0xD16E57};
    desc.authorization.pass_id =
        Fast::Renderer::StableExtensionPassId(PicaExtensionPassName(PicaExtensionPass::DirectionalShadowMap));
    desc.authorization.sequence_id = 1;
    desc.authorization.surface = desc.surface;
    desc.authorization.stage = Fast::Renderer::ExtensionStage::TargetEnd;
    desc.authorization.target_end = true;
    desc.settings.Mode = DirectionalShadowMode::VirtualShadowMaps;
    desc.settings.Resolution = 1024;
    desc.environmentEnabled = true;
    desc.keyLight.directionTowardSource = {0.0f, 0.70710678f, 0.70710678f};
    desc.keyLight.intensity = 1.0f;
    return desc;
}

}  // namespace shadow_scene_kit
