// Caster pipelines and caster bindings of the shadow pass on lavapipe.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fast/backends/vulkan_pica/pica_scene_frame.h"
#include "fast/tavro/shadows/nri_directional_shadow_pass.h"
#include "fast/tavro/shadows/nri_directional_shadow_pass_impl.h"
#include "interop_gpu_fixture.h"
#include "tavro_native/shader/vertex/tavro_pica_vertex_shader.h"
#include "tavro_pica_vertex_shader_fixtures.h"

namespace {

using namespace Fast::Tavro;
using Fast::Renderer3ds::PicaResolvedDrawRecord;
using Fast::Renderer3ds::PicaResolvedVertexLayout;
using Fast::Renderer3ds::PicaSceneShaderProgram;
using Fast::Renderer3ds::PicaSceneShaderStage;
using Fast::Renderer3ds::PicaSceneTopology;
using Impl = NriDirectionalShadowPass::Impl;

// A generated vertex program with a position, a colour, a texture coordinate and a view vector.
PicaSceneShaderProgram VertexProgram(std::uint64_t identity) {
    using namespace tavro_test::pica;
    ProgramBuilder program;
    const std::uint32_t all = program.Descriptor({});
    // Each input register is copied unchanged to the output of the same number, so the vertex data
    // fully decides what the casters draw.
    for (std::uint32_t r = 0; r < 4; ++r) program.Emit(Arith(Op::Mov, Out(r), In(r), 0, all));
    program.Emit(Flow(Op::End));
    auto draw = pica_vertex_test::MakeDraw(program, 5);
    // One bit for each output the moves write: 0xF covers outputs 0 to 3.
    draw.SetOutputMask(0xF);
    draw.SetOutputMap(0, 0, 1, 2, 3);
    draw.SetOutputMap(1, 8, 9, 10, 11);
    draw.SetOutputMap(2, 12, 13, 31, 31);
    draw.SetOutputMap(3, 18, 19, 20, 31);
    TavroNativeGame::TavroPicaGeneratedVertexShader shader;
    std::string error;
    // EXPECT, because ASSERT returns without a value and cannot be used in a function that returns
    // one.
    EXPECT_TRUE(TavroNativeGame::GenerateTavroPicaVertexShader(draw.packet, draw.decoded, shader, &error)) << error;
    PicaSceneShaderProgram out;
    out.stage = PicaSceneShaderStage::Vertex;
    out.shader_identity = identity;
    out.source = shader.source;
    // The hooks describe this exact source text, so the two must come from the same generated
    // shader. AFailedKeyIsNotRetried breaks that pairing on purpose.
    out.vertex_hooks = shader.temporal_program->hook_layout;
    return out;
}

PicaResolvedVertexLayout Layout() {
    PicaResolvedVertexLayout layout;
    layout.key = 0x4C41594F55540001ull;
    layout.bindings = {{0, 64, false}};
    // Four attributes 16 bytes apart, at offsets 0, 16, 32 and 48, fill the 64-byte stride.
    for (std::uint32_t location = 0; location < 4; ++location) layout.attributes.push_back({location, 0, location * 16});
    return layout;
}

std::array<float, 16> IdentityForTest() {
    std::array<float, 16> m{};
    m[0] = m[5] = m[10] = m[15] = 1.0f;
    return m;
}

// Carries the plan fields that the pipeline tests vary or hold fixed. The rest keep their
// defaults.
DirectionalShadowFramePlan Plan(bool nativeFaces, float constantBias = 1.25f) {
    DirectionalShadowFramePlan plan;
    plan.depthBiasConstant = constantBias;
    plan.depthBiasSlope = 1.75f;
    plan.nativeCasterFaces = nativeFaces;
    return plan;
}

class ShadowPipelineGpuTest : public interop_test::InteropGpuTest {
protected:
    void SetUp() override {
        // The base SetUp is not called: the extra feature and extension have to be chosen before
        // the device is created, so this fixture builds its own device and context.
        tavro_test::VulkanTestOptions options = interop_test::GpuOptions();
        options.maintenance4 = true;
        options.device_extensions.push_back(VK_KHR_DYNAMIC_RENDERING_EXTENSION_NAME);
        vulkan = std::make_unique<tavro_test::VulkanTestContext>(options);
        // The test on unread attributes has its result judged by the validation layer, so without
        // the layer it would pass without checking that.
        ASSERT_TRUE(vulkan->ValidationLayerEnabled());
        context = std::make_unique<NriInteropContext>();
        ASSERT_TRUE(Initialize());
        pass = std::make_unique<NriDirectionalShadowPass>();
        // Has to precede Initialize, where the pass reads the switch.
        unsetenv("TAVRO_GRAPHICS_NRI_DIRECTIONAL_SHADOWS");
        ASSERT_TRUE(pass->Initialize(vulkan->PhysicalDevice(), vulkan->Device(), *context));
        program = VertexProgram(0x5645525445580001ull);
        layout = Layout();
        // The record points at the fixture's members. Later edits to program or layout reach the
        // record, and also every copy a test makes of it.
        record.native_vertex_program = &program;
        record.vertex_layout = &layout;
        record.material.cull_face = 2;
        record.material.front_face = 1;
    }

    void TearDown() override {
        // The pass goes before the context and device it was initialized with.
        pass.reset();
        InteropGpuTest::TearDown();
    }

    Impl& Inner() { return NriDirectionalShadowPassAccess::Get(*pass); }

    std::unique_ptr<NriDirectionalShadowPass> pass;
    PicaSceneShaderProgram program;
    PicaResolvedVertexLayout layout;
    PicaResolvedDrawRecord record;
};

TEST_F(ShadowPipelineGpuTest, KeysSeparateWhatChangesThePipelineAndShareTheRest) {
    Impl& impl = Inner();
    nri::Pipeline* base = impl.GetOrCreatePipeline(record, Plan(true), false);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(impl.GetOrCreatePipeline(record, Plan(true), false), base) << "a hit returns the cached pipeline";

    // Each variant starts as a copy and changes one field, so a different pipeline can only come
    // from that field.
    PicaResolvedDrawRecord strip = record;
    strip.material.topology = PicaSceneTopology::TriangleStrip;
    nri::Pipeline* stripPipeline = impl.GetOrCreatePipeline(strip, Plan(true), false);
    ASSERT_NE(stripPipeline, nullptr);
    EXPECT_NE(stripPipeline, base);

    PicaResolvedDrawRecord front = record;
    front.material.cull_face = 1;
    // Only the keys are compared here. No pipeline is made for the front-culling record with
    // native faces, which matters for the count at the end.
    EXPECT_NE(impl.PipelineKey(front, Plan(true), false), impl.PipelineKey(record, Plan(true), false));
    EXPECT_EQ(impl.PipelineKey(front, Plan(false), false), impl.PipelineKey(record, Plan(false), false))
        << "without native faces both cull modes draw unculled";
    nri::Pipeline* unculled = impl.GetOrCreatePipeline(record, Plan(false), false);
    ASSERT_NE(unculled, nullptr);
    EXPECT_EQ(impl.GetOrCreatePipeline(front, Plan(false), false), unculled);

    // The depth bias is part of the key, so a plan with a new bias gets its own pipeline.
    EXPECT_NE(impl.PipelineKey(record, Plan(true, 2.0f), false), impl.PipelineKey(record, Plan(true), false));
    nri::Pipeline* biased = impl.GetOrCreatePipeline(record, Plan(true, 2.0f), false);
    ASSERT_NE(biased, nullptr);
    EXPECT_NE(biased, base);
    // The base, strip, unculled and biased pipelines. The front-culling record adds none, because
    // it shares the unculled one.
    EXPECT_EQ(impl.casterPipelines.size(), 4u);
    EXPECT_TRUE(impl.failedCasterPipelines.empty());
}

TEST_F(ShadowPipelineGpuTest, CasterPipelinesLeaveOutTheAttributesTheirProgramDoesNotRead) {
    // The draw's layout holds four more inputs than its program reads: the depth-only casters declare
    // none of them (the validation layer, checked at tear-down, names every unread one).
    for (std::uint32_t location = 4; location < 8; ++location) layout.attributes.push_back({location, 0, 48});
    // The attributes changed, so the key has to change with them: caches may know the layout by
    // its key alone.
    layout.key += 1;
    Impl& impl = Inner();
    EXPECT_NE(impl.GetOrCreatePipeline(record, Plan(true), false), nullptr);
    EXPECT_NE(impl.GetOrCreatePointPipeline(record), nullptr);
    EXPECT_EQ(layout.attributes.size(), 8u) << "the draw's own layout stays whole";
}

TEST_F(ShadowPipelineGpuTest, AFailedKeyIsNotRetried) {
    Impl& impl = Inner();
    PicaResolvedDrawRecord broken = record;
    // A cull mode the pass does not accept. Modes 1 and 2 are the ones the other tests use.
    broken.material.cull_face = 3;
    EXPECT_EQ(impl.GetOrCreatePipeline(broken, Plan(true), false), nullptr);
    EXPECT_EQ(impl.failedCasterPipelines.size(), 1u);

    // A program whose hooks do not describe its text fails; the same identity later stays failed.
    PicaSceneShaderProgram unhooked = program;
    unhooked.source += "\n";
    PicaResolvedDrawRecord withoutHooks = record;
    withoutHooks.native_vertex_program = &unhooked;
    EXPECT_EQ(impl.GetOrCreatePipeline(withoutHooks, Plan(true), false), nullptr);
    EXPECT_EQ(impl.failedCasterPipelines.size(), 2u);
    // The text and hooks match again, but the identity is the same as in the failed attempt. The
    // remembered failure answers and nothing is built.
    unhooked = program;
    EXPECT_EQ(impl.GetOrCreatePipeline(withoutHooks, Plan(true), false), nullptr);
    // One flipped bit makes a new identity and so a new key, which is tried afresh and succeeds.
    unhooked.shader_identity ^= 1;
    EXPECT_NE(impl.GetOrCreatePipeline(withoutHooks, Plan(true), false), nullptr);
    // Of the four attempts only the last made a pipeline.
    EXPECT_EQ(impl.casterPipelines.size(), 1u);

    pass->Shutdown();
    EXPECT_TRUE(Inner().failedCasterPipelines.empty()) << "Shutdown forgets failures";
}

TEST_F(ShadowPipelineGpuTest, AnAlphaCasterWithAMissingTextureUnitFailsItsBinding) {
    auto uniforms = vulkan->CreateHostBuffer(16384, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT);
    auto vertices = vulkan->CreateHostBuffer(4096, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT);
    auto texture = vulkan->CreateImage(8, 8, VK_FORMAT_R8G8B8A8_UNORM,
                                       VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT);

    PicaSceneShaderProgram fragment;
    fragment.stage = PicaSceneShaderStage::Fragment;
    fragment.shader_identity = 0x46;
    // No pipeline is built from this program here, so blank text will do as long as the hook
    // offsets below, 10 and 20, fall inside its 64 characters.
    fragment.source = std::string(64, ' ');
    fragment.fragment_hooks.version = Fast::Renderer3ds::kPicaShaderHookLayoutVersion;
    fragment.fragment_hooks.source_size = fragment.source.size();
    fragment.fragment_hooks.lighting_end_offset = 10;
    fragment.fragment_hooks.depth_line_offset = 20;
    fragment.fragment_hooks.output_contract = {1, 1, 0, 1, 0, 0};

    record.native_fragment_program = &fragment;
    // With the alpha test on, the caster needs its fragment program and textures. The ASSERT on
    // UsesAlphaCasterProgram below confirms that this path is taken.
    record.material.alpha_test_enabled = 1;
    record.material.alpha_test_function = 5;
    // Both ranges fit the 16384-byte buffer and do not overlap: the vertex block ends at 1616 and
    // the fragment block runs from 4096 to 10208.
    record.fragment_uniforms = {4096, 6112};
    record.vertex_uniforms = {0, 1616};
    record.uniform_buffer = uniforms.buffer;
    record.uniform_buffer_size = 16384;
    record.vertex_buffer = vertices.buffer;
    record.vertex_buffer_size = 4096;
    record.world_to_view_present = 1;
    record.world_to_view = IdentityForTest();
    // Every unit gets a valid image, so the first binding succeeds and the failure below comes
    // from the one unit that is then cleared.
    for (Fast::Renderer3ds::PicaSceneTextureBinding& binding : record.textures) {
        binding.image = texture.image;
        binding.width = binding.height = 8;
        binding.mip_levels = 1;
        binding.bound = 1;
    }
    ASSERT_TRUE(UsesAlphaCasterProgram(record));

    PicaSceneFrame frame;
    FrameDescriptors& descriptors = Inner().frames[0];
    // Opens the slot for frame 1 and starts its sets from the beginning, which is why the first
    // binding below takes set 0.
    Inner().ResetFrame(descriptors, 1);
    Impl::PreparedCaster prepared;
    const std::array<float, 16> light = IdentityForTest();
    // The accepted case comes first, as proof that the record is complete before single fields are
    // spoiled.
    ASSERT_TRUE(Inner().BindCaster(descriptors, frame, record, light, prepared));
    EXPECT_EQ(descriptors.nextSet, 1u);
    EXPECT_EQ(prepared.set, descriptors.sets[0]);

    record.textures[1].image = nullptr;
    EXPECT_FALSE(Inner().BindCaster(descriptors, frame, record, light, prepared));
    EXPECT_EQ(descriptors.nextSet, 1u) << "a failed binding takes no slot";

    // Ranges from guest-derived offsets are checked without sums that wrap.
    record.textures[1].image = texture.image;
    // The offset is 2^64 - 9. Adding 1616 would wrap to 1607, which looks well inside the buffer.
    record.vertex_uniforms = {~std::uint64_t{0} - 8, 1616};
    EXPECT_FALSE(Inner().BindCaster(descriptors, frame, record, light, prepared));
    // Valid again, so the uniform range no longer accounts for the next refusal.
    record.vertex_uniforms = {0, 1616};
    record.indexed = 1;
    record.index_offset = ~std::uint64_t{0} - 100;  // plus 200 index bytes wraps to 99
    record.draw_count = 100;
    EXPECT_FALSE(Inner().BindCaster(descriptors, frame, record, light, prepared));

    // The order matters: first the pass, whose descriptors refer to these resources, then the
    // context's records of the handles, and last the handles themselves. TearDown resets the pass
    // again, which does nothing on an empty pointer.
    pass.reset();
    context->ForgetTexture(texture.image);
    context->ForgetBuffer(vertices.buffer);
    context->ForgetBuffer(uniforms.buffer);
    vulkan->DestroyImage(texture);
    vulkan->DestroyBuffer(vertices);
    vulkan->DestroyBuffer(uniforms);
}

}  // namespace
