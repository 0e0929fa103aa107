// The directional shadow pass on the renderer's own device.

#include <gtest/gtest.h>

#include <string>

#include "backend_window_fixture.h"
#include "fast/backends/vulkan/passes/gfx_vulkan_effect_passes.h"
#include "fast/tavro/shadows/nri_directional_shadow_pass_impl.h"
#include "gfx_vulkan_test_access.h"
#include "tavro_native/shader/vertex/tavro_pica_vertex_shader.h"
#include "tavro_pica_vertex_shader_fixtures.h"

namespace {

using Access = Fast::GfxRenderingAPIVulkanTestAccess;
using Fast::Renderer3ds::PicaResolvedDrawRecord;
using Fast::Renderer3ds::PicaResolvedVertexLayout;
using Fast::Renderer3ds::PicaSceneShaderProgram;

// A generated vertex program whose colour and texture coordinate outputs a depth-only caster leaves unread.
PicaSceneShaderProgram VertexProgram() {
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
    std::string error;
    EXPECT_TRUE(TavroNativeGame::GenerateTavroPicaVertexShader(draw.packet, draw.decoded, shader, &error)) << error;
    PicaSceneShaderProgram out;
    out.stage = Fast::Renderer3ds::PicaSceneShaderStage::Vertex;
    out.shader_identity = 0x5645525445580002ull;
    out.source = shader.source;
    out.vertex_hooks = shader.temporal_program->hook_layout;
    return out;
}

using DirectionalShadowDeviceTest = vulkan_backend_test::BackendRendererTest;

// The caster programs write outputs their empty fragment program does not read; the renderer's device
// relaxes that interface, so the layer has nothing to say (the tear-down counts its messages).
TEST_F(DirectionalShadowDeviceTest, CasterPipelinesOnTheRenderersDeviceDrawWithoutValidationMessages) {
    Fast::Tavro::NriDirectionalShadowPass& pass = Access::DirectionalShadows(*renderer_);
    ASSERT_TRUE(pass.Available()) << pass.UnavailableReason();
    Fast::Tavro::NriDirectionalShadowPass::Impl& impl = Fast::Tavro::NriDirectionalShadowPassAccess::Get(pass);
    const PicaSceneShaderProgram program = VertexProgram();
    PicaResolvedVertexLayout layout;
    layout.key = 0x4C41594F55540002ull;
    layout.bindings = {{0, 64, false}};
    for (std::uint32_t location = 0; location < 4; ++location) {
        layout.attributes.push_back({location, 0, location * 16});
    }
    PicaResolvedDrawRecord record;
    record.native_vertex_program = &program;
    record.vertex_layout = &layout;
    record.material.front_face = 1;
    Fast::Tavro::DirectionalShadowFramePlan plan;
    plan.nativeCasterFaces = true;
    EXPECT_NE(impl.GetOrCreatePipeline(record, plan, false), nullptr);
    EXPECT_NE(impl.ShellPipeline(plan), nullptr);
}

}  // namespace
