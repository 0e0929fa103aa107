// Point-shadow executions on lavapipe over a scene frame built here: one light, a box on its +X side.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "fast/pica/point_shadow_atlas.h"
#include "fast/tavro/shadows/nri_point_shadow_execute_desc.h"
#include "shadow_execute_gpu_fixture.h"

namespace {

using namespace shadow_execute_test;

constexpr std::uint64_t kLight = 77;
constexpr float kReach = 20.0f;
constexpr float kRange = 0.5f;  // far 10
constexpr std::uint32_t kFace = 256;
constexpr std::uint32_t kTile = kFace + 4;

EffectPassBarrierPlan PointBarriers() {
    EffectPassBarrierPlan plan;
    plan.outputs[0] = {EffectResource::PointShadowMapOutput, ResourceAccess::DepthStencilAttachment,
                       ResourceAccess::ShaderRead, true, ResourceAccess::Undefined};
    plan.output_count = 1;
    plan.managed_output_count = 1;
    plan.valid = true;
    return plan;
}

class PointShadowExecuteGpuTest : public ShadowExecuteGpuTest {
protected:
    NriPointShadowExecuteDesc PointDesc(std::uint64_t frameId) {
        NriPointShadowExecuteDesc desc;
        desc.frameSlot = 0;
        desc.frameId = frameId;
        desc.targetIdentity = kNamespace;
        desc.targetId = kTarget;
        desc.surface = {kNamespace, kTarget, 0xD16E57};
        desc.authorization.pass_id =
            Fast::Renderer::StableExtensionPassId(PicaExtensionPassName(PicaExtensionPass::PointShadowMap));
        desc.authorization.sequence_id = 1;
        desc.authorization.surface = desc.surface;
        desc.authorization.stage = Fast::Renderer::ExtensionStage::TargetEnd;
        desc.authorization.target_end = true;
        desc.mode = 1;
        desc.resolution = kFace;
        desc.maxLights = 1;
        desc.range = kRange;
        desc.strength = 0.8f;
        desc.environment.enabled = true;
        PicaPlacedLight& light = desc.environment.placedLights[0];
        light.identity = kLight;
        light.kind = PicaPlacedLightKind::Point;
        light.positionWorld = {0.0f, 0.5f, 0.0f};
        light.reach = kReach;
        light.castShadows = true;
        light.linearColorTimesIntensity = {1.0f, 1.0f, 1.0f};
        desc.environment.placedLightCount = 1;
        return desc;
    }

    // The box: x 4..6, y 0..2, z -1..1, open at the bottom.
    PicaSceneDrawRecordDesc BoxDraw(std::uint64_t contentStamp) {
        return MeshDraw(1, 0, shadow_scene_kit::Box(5.0f, 0.0f, 1.0f, 2.0f), contentStamp);
    }

    bool RunPoints(const NriPointShadowExecuteDesc& desc, const std::vector<PicaSceneDrawRecordDesc>& draws) {
        frame.BeginFrame(0, desc.frameId);
        for (const PicaSceneDrawRecordDesc& draw : draws) EXPECT_EQ(frame.Record(draw), PicaSceneRecordStatus::Recorded);
        NativeSceneView view;
        EXPECT_TRUE(view.Publish(desc.frameId, frame, std::nullopt));
        bool result = false;
        Submit([&](VkCommandBuffer) { result = pass->ExecutePointMaps(desc, view, pointBarriers); });
        return result;
    }

    std::vector<float> Atlas() {
        const Impl::PointTarget& target = Inner().pointTargets.at({kNamespace, kTarget});
        return ReadDepth(target.texture.image, target.layout.atlasWidth, target.layout.atlasHeight);
    }

    EffectPassBarrierPlan pointBarriers = PointBarriers();
};

// The depth the face matrix gives a point `distance` along face 0's axis.
float FaceDepth(float distance) {
    const float far = kReach * kRange;
    const float near = far * kPointShadowNearFraction;
    return far / (far - near) - far * near / ((far - near) * distance);
}

TEST_F(PointShadowExecuteGpuTest, ABoxOnPlusXWritesOnlyFaceZeroAndAStillFrameDrawsNothing) {
    ASSERT_TRUE(RunPoints(PointDesc(1), {BoxDraw(0x5EED)}));
    const NriPointShadowTelemetry& telemetry = pass->LastPointTelemetry();
    EXPECT_EQ(telemetry.candidateLights, 1u);
    EXPECT_EQ(telemetry.validSlots, 1u);
    EXPECT_EQ(telemetry.renderedSlots, 1u);
    EXPECT_EQ(telemetry.casterDraws, 1u) << "one face only";

    const std::vector<float> depth = Atlas();
    ASSERT_EQ(depth.size(), std::size_t{6} * kTile * kTile);
    std::size_t covered = 0;
    for (std::uint32_t y = 0; y < kTile; ++y) {
        for (std::uint32_t x = 0; x < 6 * kTile; ++x) {
            const float d = depth[std::size_t{y} * 6 * kTile + x];
            if (x >= kTile) {
                ASSERT_EQ(d, 1.0f) << "face " << x / kTile << " texel " << x % kTile << ", " << y;
            } else if (d < 1.0f) {
                ++covered;
            }
        }
    }
    EXPECT_GT(covered, 1000u);
    // Rows grow with the face's up: the box reaches 1.5 above the light and 0.5 below it, so a ray 0.3 up
    // (row 168) meets its near side 4 units out, a ray 0.3 down (row 90) passes under it.
    const auto at = [&](std::uint32_t x, std::uint32_t y) { return depth[std::size_t{y} * 6 * kTile + x]; };
    EXPECT_NEAR(at(130, 168), FaceDepth(4.0f), 1e-5);
    EXPECT_EQ(at(130, 90), 1.0f);

    // Nothing changed: no row is drawn and the history moves to this frame.
    ASSERT_TRUE(RunPoints(PointDesc(2), {BoxDraw(0x5EED)}));
    EXPECT_EQ(pass->LastPointTelemetry().renderedSlots, 0u);
    EXPECT_EQ(pass->LastPointTelemetry().casterDraws, 0u);
    EXPECT_EQ(pass->FindLatestPointHistory(kNamespace, kTarget, 2).renderedFrame, 2u);
    EXPECT_EQ(Atlas(), depth);
    // A new content stamp redraws the row.
    ASSERT_TRUE(RunPoints(PointDesc(3), {BoxDraw(0x5EEE)}));
    EXPECT_EQ(pass->LastPointTelemetry().renderedSlots, 1u);
    vulkan->ExpectNoValidationMessages();
}

// A caster's stream is bound with its binding's size, not up to the end of the geometry buffer.
TEST_F(PointShadowExecuteGpuTest, CasterStreamsAreBoundWithTheSizeOfTheirBinding) {
    VertexBindRecorder recorder(Inner());
    ASSERT_TRUE(RunPoints(PointDesc(1), {BoxDraw(0x5EED)}));
    const PicaSceneVertexBufferBinding binding = meshBindings.back()->front();
    ASSERT_NE(binding.size, 0u);
    ASSERT_EQ(recorder.binds.size(), 1u) << "one face of one row";
    EXPECT_EQ(recorder.binds[0].slot, 0u);
    EXPECT_EQ(recorder.binds[0].offset, binding.offset);
    EXPECT_EQ(recorder.binds[0].stride, 64u);
    EXPECT_EQ(recorder.binds[0].size, binding.size);
    vulkan->ExpectNoValidationMessages();
}

TEST_F(PointShadowExecuteGpuTest, ADynamicCasterRedrawsItsRowEveryFrame) {
    for (std::uint64_t frameId = 1; frameId <= 3; ++frameId) {
        ASSERT_TRUE(RunPoints(PointDesc(frameId), {BoxDraw(0)})) << frameId;
        EXPECT_EQ(pass->LastPointTelemetry().renderedSlots, 1u) << "content hash 0 is dynamic";
        EXPECT_EQ(Inner().pointTargets.at({kNamespace, kTarget}).slotHashes[0], 0u);
    }
    vulkan->ExpectNoValidationMessages();
}

// Casters beyond 512 are skipped; the execution still runs with the first 512.
TEST_F(PointShadowExecuteGpuTest, CastersBeyond512AreSkipped) {
    std::vector<PicaSceneDrawRecordDesc> draws;
    for (std::uint64_t i = 0; i < 513; ++i) {
        PicaSceneDrawRecordDesc draw = BoxDraw(0x5EED + i);
        draw.draw_identity = i + 1;
        draws.push_back(draw);
    }
    ASSERT_TRUE(RunPoints(PointDesc(1), draws));
    EXPECT_EQ(pass->LastPointTelemetry().casterDraws, 512u);
    // The 513th changing alone redraws nothing: it is not part of any row.
    draws[512].shadow_caster.contentStamp = 0x1234;
    ASSERT_TRUE(RunPoints(PointDesc(2), draws));
    EXPECT_EQ(pass->LastPointTelemetry().renderedSlots, 0u);
    vulkan->ExpectNoValidationMessages();
}

// o0..o2 = v0..v2, o3 = v3 + v2: the fixed attribute v2 moves the view vector of every vertex.
shadow_scene_kit::CasterProgram MakeOffsetCasterProgram() {
    using namespace tavro_test::pica;
    ProgramBuilder builder;
    const std::uint32_t all = builder.Descriptor({});
    for (std::uint32_t r = 0; r < 3; ++r) builder.Emit(Arith(Op::Mov, Out(r), In(r), 0, all));
    builder.Emit(Arith(Op::Add, Out(3), In(3), In(2), all));
    builder.Emit(Flow(Op::End));
    auto draw = pica_vertex_test::MakeDraw(builder, 5);
    draw.SetOutputMask(0xF);
    draw.SetOutputMap(0, 0, 1, 2, 3);
    draw.SetOutputMap(1, 8, 9, 10, 11);
    draw.SetOutputMap(2, 12, 13, 31, 31);
    draw.SetOutputMap(3, 18, 19, 20, 31);
    TavroNativeGame::TavroPicaGeneratedVertexShader shader;
    shadow_scene_kit::CasterProgram out;
    if (!TavroNativeGame::GenerateTavroPicaVertexShader(draw.packet, draw.decoded, shader, &out.error)) return out;
    out.source = shader.source;
    out.hooks = shader.temporal_program->hook_layout;
    return out;
}

// A fixed attribute is one element of a per-instance stream: the box is written 3 units short on x and
// the stream's single element moves it to the light's +X side. The bytes after that element hold another
// offset, which a stream stepping per vertex would read for every vertex but the first.
TEST_F(PointShadowExecuteGpuTest, APerInstanceStreamIsReadOncePerDraw) {
    shadow_scene_kit::CasterProgram offsetProgram = MakeOffsetCasterProgram();
    ASSERT_TRUE(offsetProgram.error.empty()) << offsetProgram.error;
    offsetProgram.hooks.flags |= PicaVertexHookFlag::kTransform;
    offsetProgram.hooks.transform = program.hooks.transform;

    const std::vector<shadow_scene_kit::Triangle> box = shadow_scene_kit::Box(2.0f, 0.0f, 1.0f, 2.0f);
    constexpr std::uint32_t kStride = 48;
    constexpr std::uint64_t kFixedOffset = 0x20000;
    constexpr std::uint32_t kFollowing = 63;
    auto* out = static_cast<float*>(mesh.mapped);
    for (const shadow_scene_kit::Triangle& triangle : box) {
        for (const std::array<float, 3>& p : triangle) {
            for (int c = 0; c < 3; ++c) out[c] = out[4 + c] = p[c];
            for (int c = 0; c < 3; ++c) out[8 + c] = -p[c];
            out[3] = out[7] = out[11] = 1.0f;
            out += kStride / 4;
        }
    }
    auto* fixed = reinterpret_cast<float*>(static_cast<std::uint8_t*>(mesh.mapped) + kFixedOffset);
    for (std::uint32_t e = 0; e <= kFollowing; ++e) {
        const float x = e == 0 ? -3.0f : -50.0f;
        fixed[4 * e + 0] = x;
        fixed[4 * e + 1] = fixed[4 * e + 2] = fixed[4 * e + 3] = 0.0f;
    }
    const std::uint32_t count = static_cast<std::uint32_t>(box.size() * 3);
    const std::vector<PicaNriPackedVertexBinding> packedBindings{{0, kStride, false}, {1, 16, true}};
    const std::vector<PicaNriPackedVertexAttribute> packedAttributes{
        {0, 0, 0, 3, 4, 0}, {1, 0, 16, 3, 4, 16}, {2, 1, 0, 3, 4, 0}, {3, 0, 32, 3, 4, 32}};
    const std::vector<PicaSceneVertexBufferBinding> streams{{0, 0, std::uint64_t{count} * kStride, kStride},
                                                            {1, kFixedOffset, 16, 16}};

    PicaSceneDrawRecordDesc draw = Draw(1);
    draw.native_vertex = {0x5645525402, offsetProgram.source};
    draw.pipeline_vertex = draw.native_vertex;
    draw.vertex_hooks = offsetProgram.hooks;
    draw.packed_bindings = packedBindings;
    draw.packed_attributes = packedAttributes;
    draw.vertex_buffer = mesh.buffer;
    draw.vertex_buffer_size = kMeshVertices * 64;
    draw.vertex_bindings = streams;
    draw.draw_count = count;
    draw.shadow_caster.bounds.valid = true;
    draw.shadow_caster.bounds.min = {3.0f, -1.0f, -2.0f};
    draw.shadow_caster.bounds.max = {7.0f, 3.0f, 2.0f};
    draw.shadow_caster.contentStamp = 0x5EED;

    ASSERT_TRUE(RunPoints(PointDesc(1), {draw}));
    EXPECT_EQ(pass->LastPointTelemetry().casterDraws, 1u);
    const std::vector<float> depth = Atlas();
    ASSERT_EQ(depth.size(), std::size_t{6} * kTile * kTile);
    const auto at = [&](std::uint32_t x, std::uint32_t y) { return depth[std::size_t{y} * 6 * kTile + x]; };
    // As the box drawn in place: its near side 4 units out on a ray 0.3 up, nothing on a ray 0.3 down.
    EXPECT_NEAR(at(130, 168), FaceDepth(4.0f), 1e-5);
    EXPECT_EQ(at(130, 90), 1.0f);
    vulkan->ExpectNoValidationMessages();
}

TEST_F(PointShadowExecuteGpuTest, RefusesWhatItMayNotRun) {
    struct Case {
        const char* what;
        void (*edit)(NriPointShadowExecuteDesc&);
    };
    const Case cases[] = {
        {"mode off", [](NriPointShadowExecuteDesc& d) { d.mode = 0; }},
        {"another pass", [](NriPointShadowExecuteDesc& d) { d.authorization.pass_id ^= 1; }},
        {"another surface", [](NriPointShadowExecuteDesc& d) { d.targetId ^= 4; }},
        {"no layout", [](NriPointShadowExecuteDesc& d) { d.maxLights = 9; }},
    };
    for (const Case& c : cases) {
        NriPointShadowExecuteDesc desc = PointDesc(1);
        c.edit(desc);
        EXPECT_FALSE(RunPoints(desc, {BoxDraw(0x5EED)})) << c.what;
    }
    // The barrier plan must carry the atlas.
    pointBarriers.output_count = 0;
    EXPECT_FALSE(RunPoints(PointDesc(1), {BoxDraw(0x5EED)}));
    EXPECT_TRUE(Inner().pointTargets.empty()) << "nothing was made";
}

}  // namespace
