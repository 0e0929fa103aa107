// Directional shadow map executions on lavapipe over a scene frame built here.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fast/backends/vulkan_pica/native_scene_view.h"
#include "fast/backends/vulkan_pica/pica_scene_frame.h"
#include "fast/tavro/effects/pica/pica_extension_graph.h"
#include "fast/tavro/shadows/nri_directional_shadow_execute_desc.h"
#include "fast/tavro/shadows/nri_directional_shadow_pass.h"
#include "fast/tavro/shadows/nri_directional_shadow_pass_impl.h"
#include "tavro_test/test_program_child.h"
#include "directional_shadow_scene_kit.h"
#include "interop_gpu_fixture.h"
#include "tavro_native/scene/pica_environment_lighting.h"
#include "tavro_native/scene/shells/room_shadow_shell_scene.h"
#include "tavro_test/temp_dir.h"
#include "tavro_native/shader/vertex/tavro_pica_vertex_shader.h"
#include "tavro_pica_vertex_shader_fixtures.h"

namespace {

using namespace Fast::Tavro;
using namespace Fast::Renderer3ds;
using Impl = NriDirectionalShadowPass::Impl;

using shadow_scene_kit::kNamespace;
using shadow_scene_kit::kTarget;
constexpr std::uint32_t kVertexCount = 6;

using shadow_scene_kit::Box;
using shadow_scene_kit::Join;
using shadow_scene_kit::ShadowBarriers;
using shadow_scene_kit::Square;
using shadow_scene_kit::Triangle;

class ShadowExecuteGpuTest : public interop_test::InteropGpuTest {
protected:
    void SetUp() override {
        tavro_test::VulkanTestOptions options = interop_test::GpuOptions();
        options.maintenance4 = true;
        options.device_extensions.push_back(VK_KHR_DYNAMIC_RENDERING_EXTENSION_NAME);
        vulkan = std::make_unique<tavro_test::VulkanTestContext>(options);
        ASSERT_TRUE(vulkan->ValidationLayerEnabled());
        context = std::make_unique<NriInteropContext>();
        ASSERT_TRUE(Initialize());
        unsetenv("TAVRO_GRAPHICS_NRI_DIRECTIONAL_SHADOWS");
        pass = std::make_unique<NriDirectionalShadowPass>();
        ASSERT_TRUE(pass->Initialize(vulkan->PhysicalDevice(), vulkan->Device(), *context));
        program = shadow_scene_kit::MakeCasterProgram();
        ASSERT_TRUE(program.error.empty()) << program.error;
        uniforms = vulkan->CreateHostBuffer(4096, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT);
        vertices = vulkan->CreateHostBuffer(2 * kVertexCount * 64, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT);
        std::memset(uniforms.mapped, 0, 4096);
        // Identity projection, view and model matrices, so that the draw's transform decodes.
        program.hooks.flags |= PicaVertexHookFlag::kTransform;
        program.hooks.transform.bytes = {1, 0, 4, 4, 3, 8, 3, 0, 1};
        auto* registers = reinterpret_cast<float*>(static_cast<std::uint8_t*>(uniforms.mapped) + 80);
        for (std::uint32_t r : {0u, 1u, 2u, 3u}) registers[4 * r + r] = 1.0f;
        for (std::uint32_t r : {0u, 1u, 2u}) registers[4 * (4 + r) + r] = registers[4 * (8 + r) + r] = 1.0f;
        WriteQuad(0, 0.0f, 0.0f);
        WriteQuad(1, 0.0f, 600.0f);
        mesh = vulkan->CreateHostBuffer(kMeshVertices * 64, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT);
    }

    void TearDown() override {
        pass.reset();
        if (context) {
            context->ForgetBuffer(uniforms.buffer);
            context->ForgetBuffer(vertices.buffer);
            context->ForgetBuffer(mesh.buffer);
        }
        vulkan->DestroyBuffer(mesh);
        vulkan->DestroyBuffer(vertices);
        vulkan->DestroyBuffer(uniforms);
        InteropGpuTest::TearDown();
    }

    // Quad `index`: a 40 x 40 square at `height`, centred at x = `x`, two triangles; world and view space
    // coincide.
    void WriteQuad(std::uint32_t index, float height, float x) {
        const float corners[6][2] = {{-20, -20}, {20, -20}, {20, 20}, {-20, -20}, {20, 20}, {-20, 20}};
        auto* out = static_cast<float*>(vertices.mapped) + index * kVertexCount * 16;
        for (std::uint32_t v = 0; v < kVertexCount; ++v) {
            const float p[3] = {corners[v][0] + x, height, corners[v][1]};
            float* vertex = out + v * 16;
            for (int a = 0; a < 4; ++a) {
                vertex[a * 4 + 0] = a == 3 ? -p[0] : p[0];
                vertex[a * 4 + 1] = a == 3 ? -p[1] : p[1];
                vertex[a * 4 + 2] = a == 3 ? -p[2] : p[2];
                vertex[a * 4 + 3] = 1.0f;
            }
        }
    }

    // Draw `identity` shows quad 0, or quad 1 when `second`.
    PicaSceneDrawRecordDesc Draw(std::uint64_t identity, bool second = false) {
        PicaSceneDrawRecordDesc desc;
        desc.draw_identity = identity;
        desc.composition_domain = 1;
        desc.composition_layer = 1;
        desc.raster.resolved = 1;
        desc.target.resolved = 1;
        desc.target.target_namespace = kNamespace;
        desc.target.color_address = kTarget;
        desc.material.resolved = 1;
        desc.material.front_face = 1;
        desc.native_vertex = {0x5645525401, program.source};
        desc.native_fragment = {0x46524147, "void main() {}\n"};
        desc.pipeline_vertex = desc.native_vertex;
        desc.pipeline_fragment = desc.native_fragment;
        desc.vertex_hooks = program.hooks;
        desc.packed_bindings = bindings;
        desc.packed_attributes = attributes;
        desc.uniform_buffer = uniforms.buffer;
        desc.uniform_buffer_size = 4096;
        desc.vertex_uniforms = {0, 1616};
        desc.vertex_uniform_bytes = std::span(static_cast<const std::uint8_t*>(uniforms.mapped), 1616);
        desc.vertex_buffer = vertices.buffer;
        desc.vertex_buffer_size = 2 * kVertexCount * 64;
        desc.vertex_bindings = second ? secondBindings : vertexBindings;
        desc.draw_count = kVertexCount;
        desc.perspective = 1;
        desc.directional_caster_eligible = 1;
        desc.world_to_view = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        desc.world_to_view_present = 1;
        desc.shadow_caster.bounds.valid = true;
        const float x = second ? 600.0f : 0.0f;
        desc.shadow_caster.bounds.min = {x - 20, -1, -20};
        desc.shadow_caster.bounds.max = {x + 20, 6, 20};
        desc.shadow_caster.contentStamp = second ? secondStamp : stamp;
        desc.shadow_caster.category = 1;
        desc.shadow_caster.identity = identity;
        return desc;
    }

    NriDirectionalShadowExecuteDesc Execute(std::uint64_t frameId) { return shadow_scene_kit::ExecuteDesc(frameId); }

    // Records `draws` caster draws into the frame and runs the pass once in its own submission.
    bool RunFrame(std::uint64_t frameId, std::size_t draws, NriDirectionalShadowExecuteDesc* override = nullptr) {
        frame.BeginFrame(0, frameId);
        for (std::size_t i = 0; i < draws; ++i) {
            EXPECT_EQ(frame.Record(Draw(i + 1, withSecond && i == 1)), PicaSceneRecordStatus::Recorded);
        }
        NativeSceneView view;
        EXPECT_TRUE(view.Publish(frameId, frame, std::nullopt));
        bool result = false;
        Submit([&](VkCommandBuffer) {
            result = pass->ExecuteMap(override != nullptr ? *override : Execute(frameId), view, barriers);
        });
        return result;
    }

    Impl& Inner() { return NriDirectionalShadowPassAccess::Get(*pass); }

    // Writes `triangles` (world positions, three per triangle) at vertex `first` of `mesh`, in the caster
    // program's vertex layout, and returns the draw that shows them.
    using Triangle = std::array<std::array<float, 3>, 3>;
    PicaSceneDrawRecordDesc MeshDraw(std::uint64_t identity, std::uint32_t first,
                                     const std::vector<Triangle>& triangles, std::uint64_t contentStamp) {
        auto* out = static_cast<float*>(mesh.mapped) + std::size_t{first} * 16;
        ShadowBounds bounds;
        bounds.valid = true;
        bounds.min = {1e30f, 1e30f, 1e30f};
        bounds.max = {-1e30f, -1e30f, -1e30f};
        for (const Triangle& triangle : triangles) {
            for (const std::array<float, 3>& p : triangle) {
                for (int a = 0; a < 4; ++a) {
                    for (int c = 0; c < 3; ++c) out[a * 4 + c] = a == 3 ? -p[c] : p[c];
                    out[a * 4 + 3] = 1.0f;
                }
                for (int c = 0; c < 3; ++c) {
                    bounds.min[c] = std::min(bounds.min[c], p[c] - 1.0f);
                    bounds.max[c] = std::max(bounds.max[c], p[c] + 1.0f);
                }
                out += 16;
            }
        }
        const std::uint32_t count = static_cast<std::uint32_t>(triangles.size() * 3);
        meshBindings.push_back(std::make_unique<std::vector<PicaSceneVertexBufferBinding>>(
            std::vector<PicaSceneVertexBufferBinding>{{0, std::uint64_t{first} * 64, std::uint64_t{count} * 64, 64}}));
        PicaSceneDrawRecordDesc desc = Draw(identity);
        desc.vertex_buffer = mesh.buffer;
        desc.vertex_buffer_size = kMeshVertices * 64;
        desc.vertex_bindings = *meshBindings.back();
        desc.draw_count = count;
        desc.shadow_caster.bounds = bounds;
        desc.shadow_caster.contentStamp = contentStamp;
        return desc;
    }

    bool RunDraws(const NriDirectionalShadowExecuteDesc& desc, const std::vector<PicaSceneDrawRecordDesc>& draws) {
        frame.BeginFrame(0, desc.frameId);
        for (const PicaSceneDrawRecordDesc& draw : draws) {
            EXPECT_EQ(frame.Record(draw), PicaSceneRecordStatus::Recorded);
        }
        NativeSceneView view;
        EXPECT_TRUE(view.Publish(desc.frameId, frame, std::nullopt));
        bool result = false;
        Submit([&](VkCommandBuffer) { result = pass->ExecuteMap(desc, view, barriers); });
        return result;
    }

    // Compares the current slot's texture and the atlas, on every page drawn by the last execution, with
    // the python model of `triangles`; the model's report on failure.
    std::string CompareWithModel(const std::vector<Triangle>& triangles) {
        const Impl::TargetHistory& history = Inner().histories.at({kNamespace, kTarget});
        const std::uint32_t s = static_cast<std::uint32_t>(history.currentSlot);
        const Impl::KeyframeSlot& slot = history.slots[s];
        const std::uint32_t resolution = history.resolution;
        const std::vector<float> slotDepths = ReadDepth(slot.texture.image, resolution, resolution);
        const std::vector<float> atlasDepths =
            ReadDepth(history.atlas.image, resolution * history.atlasTiles, resolution);
        tavro_test::TempDir dir;
        const std::string input = (dir.Path() / "pages.txt").string();
        const std::string slotFile = (dir.Path() / "slot.f32").string();
        const std::string atlasFile = (dir.Path() / "atlas.f32").string();
        {
            std::ofstream out(input);
            out.precision(9);
            out << resolution << ' ' << history.atlasTiles << ' ' << (history.atlasTiles > 1 ? s : 0u) << ' '
                << resolution / 134 << '\n';
            for (float m : slot.layout.worldToLight) out << m << ' ';
            out << '\n' << triangles.size() << '\n';
            for (const Triangle& triangle : triangles) {
                for (const auto& p : triangle) out << p[0] << ' ' << p[1] << ' ' << p[2] << ' ';
                out << '\n';
            }
            out << slot.cache.updates.size() << '\n';
            for (const VirtualShadowPageUpdate& update : slot.cache.updates) {
                out << slot.layout.levels[update.key.level].pageWorldSize << ' ' << update.key.x << ' ' << update.key.y
                    << ' ' << update.physicalPage << '\n';
            }
        }
        std::ofstream(slotFile, std::ios::binary)
            .write(reinterpret_cast<const char*>(slotDepths.data()),
                   static_cast<std::streamsize>(slotDepths.size() * 4));
        std::ofstream(atlasFile, std::ios::binary)
            .write(reinterpret_cast<const char*>(atlasDepths.data()),
                   static_cast<std::streamsize>(atlasDepths.size() * 4));
        const std::string command = std::string(TAVRO_PYTHON3) + " " TAVRO_SHADOW_PAGE_MODEL " \"" + input + "\" \"" +
                                    slotFile + "\" \"" + atlasFile + "\"";
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) return "cannot run the model";
        std::string output;
        char buffer[4096];
        while (const std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
        return pclose(pipe) == 0 ? std::string() : output;
    }

    // The depths of a D32 image the pass left in its shader-read state.
    std::vector<float> ReadDepth(VkImage image, std::uint32_t width, std::uint32_t height) {
        tavro_test::VulkanTestBuffer staging =
            vulkan->CreateHostBuffer(VkDeviceSize{width} * height * 4, VK_BUFFER_USAGE_TRANSFER_DST_BIT);
        VkCommandBuffer commands = vulkan->BeginOneTimeCommands();
        const auto barrier = [&](VkImageLayout from, VkImageLayout to, VkAccessFlags src, VkAccessFlags dst,
                                 VkPipelineStageFlags srcStage, VkPipelineStageFlags dstStage) {
            VkImageMemoryBarrier b{};
            b.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
            b.srcAccessMask = src;
            b.dstAccessMask = dst;
            b.oldLayout = from;
            b.newLayout = to;
            b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            b.image = image;
            b.subresourceRange = {VK_IMAGE_ASPECT_DEPTH_BIT, 0, 1, 0, 1};
            vkCmdPipelineBarrier(commands, srcStage, dstStage, 0, 0, nullptr, 0, nullptr, 1, &b);
        };
        barrier(VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                VK_ACCESS_SHADER_READ_BIT, VK_ACCESS_TRANSFER_READ_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT,
                VK_PIPELINE_STAGE_TRANSFER_BIT);
        VkBufferImageCopy region{};
        region.imageSubresource = {VK_IMAGE_ASPECT_DEPTH_BIT, 0, 0, 1};
        region.imageExtent = {width, height, 1};
        vkCmdCopyImageToBuffer(commands, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, staging.buffer, 1, &region);
        barrier(VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                VK_ACCESS_TRANSFER_READ_BIT, VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
                VK_PIPELINE_STAGE_ALL_COMMANDS_BIT);
        vulkan->EndOneTimeCommands(commands);
        std::vector<float> depths(std::size_t{width} * height);
        std::memcpy(depths.data(), staging.mapped, depths.size() * 4);
        vulkan->DestroyBuffer(staging);
        return depths;
    }

    static constexpr std::uint32_t kMeshVertices = 4096;
    std::unique_ptr<NriDirectionalShadowPass> pass;
    shadow_scene_kit::CasterProgram program;
    tavro_test::VulkanTestBuffer mesh;
    std::vector<std::unique_ptr<std::vector<PicaSceneVertexBufferBinding>>> meshBindings;
    tavro_test::VulkanTestBuffer uniforms;
    tavro_test::VulkanTestBuffer vertices;
    std::vector<PicaNriPackedVertexBinding> bindings{{0, 64, false}};
    std::vector<PicaNriPackedVertexAttribute> attributes{
        {0, 0, 0, 3, 4, 0}, {1, 0, 16, 3, 4, 16}, {2, 0, 32, 3, 4, 32}, {3, 0, 48, 3, 4, 48}};
    std::vector<PicaSceneVertexBufferBinding> vertexBindings{{0, 0, kVertexCount * 64, 64}};
    std::vector<PicaSceneVertexBufferBinding> secondBindings{{0, kVertexCount * 64, kVertexCount * 64, 64}};
    std::uint64_t stamp = 0x57A3;
    std::uint64_t secondStamp = 0xB0C5;
    bool withSecond = false;
    PicaSceneFrame frame;
    EffectPassBarrierPlan barriers = ShadowBarriers();
};

TEST_F(ShadowExecuteGpuTest, AStaticSceneIsDrawnOnceAndPublished) {
    ASSERT_TRUE(RunFrame(1, 1));
    EXPECT_EQ(pass->LastExecutionStage(), 7);
    EXPECT_GT(pass->LastLightTelemetry().pageUpdates, 0u);
    EXPECT_GT(pass->LastCasterCount(), 0u);
    EXPECT_FALSE(pass->LastExecutionUsedNativeLight());
    EXPECT_EQ(pass->LastKeyframeTelemetry().displayedLayouts, 1u);
    const NriDirectionalShadowHistorySnapshot snapshot = pass->FindLatestHistory(kNamespace, kTarget, 1);
    ASSERT_NE(snapshot.atlasImage, nullptr);
    EXPECT_GT(snapshot.state.layout.levelCount, 0u);
    EXPECT_EQ(snapshot.state.frameId, 1u);
    EXPECT_NE(snapshot.currentKeyframeView, nullptr);
    EXPECT_NEAR(snapshot.state.lightDirection[1], 0.70710678f, 1e-5f);
    ASSERT_EQ(snapshot.state.atlasTiles, 1u);

    // The published pages hold depths in [0, 1], the quad's below 1, and the atlas holds the slot's pages
    // where they are (outside pages nothing is defined).
    const std::vector<float> atlas = ReadDepth(snapshot.atlasImage, 1024, 1024);
    const std::vector<float> slot = ReadDepth(Inner().histories.at({kNamespace, kTarget}).slots[0].texture.image,
                                              1024, 1024);
    std::size_t pages = 0;
    std::size_t covered = 0;
    for (std::uint32_t entry : snapshot.state.pageTable) {
        if (entry == 0 || entry == kVirtualShadowPageLit) continue;
        ++pages;
        const std::uint32_t page = entry - 1;
        const std::uint32_t x0 = page % (1024 / 134) * 134;
        const std::uint32_t y0 = page / (1024 / 134) * 134;
        for (std::uint32_t y = y0; y < y0 + 134; ++y) {
            for (std::uint32_t x = x0; x < x0 + 134; ++x) {
                const float depth = atlas[std::size_t{y} * 1024 + x];
                ASSERT_GE(depth, 0.0f) << x << "," << y;
                ASSERT_LE(depth, 1.0f) << x << "," << y;
                ASSERT_EQ(depth, slot[std::size_t{y} * 1024 + x]) << x << "," << y;
                covered += depth < 1.0f ? 1 : 0;
            }
        }
    }
    EXPECT_GT(pages, 0u);
    EXPECT_GT(covered, 0u);

    // Nothing moved: no page is drawn again, and the state is published for the new frame.
    ASSERT_TRUE(RunFrame(2, 1));
    EXPECT_EQ(pass->LastLightTelemetry().pageUpdates, 0u);
    EXPECT_EQ(pass->LastCasterCount(), 0u);
    EXPECT_EQ(pass->FindLatestHistory(kNamespace, kTarget, 2).state.frameId, 2u);

    // A changed content stamp redraws its pages.
    stamp = 0x57A4;
    WriteQuad(0, 5.0f, 0.0f);
    ASSERT_TRUE(RunFrame(3, 1));
    EXPECT_GT(pass->LastLightTelemetry().pageUpdates, 0u);
}

TEST_F(ShadowExecuteGpuTest, MovingOneCasterRedrawsOnlyPagesItTouches) {
    withSecond = true;
    ASSERT_TRUE(RunFrame(1, 2));
    const std::uint32_t firstPages = pass->LastLightTelemetry().pageUpdates;
    ASSERT_GT(firstPages, 0u);
    ASSERT_TRUE(RunFrame(2, 2));
    EXPECT_EQ(pass->LastLightTelemetry().pageUpdates, 0u);

    // The far quad rises: only pages it touches are drawn again (with every caster they hold), not all.
    secondStamp = 0xB0C6;
    WriteQuad(1, 5.0f, 600.0f);
    ASSERT_TRUE(RunFrame(3, 2));
    const std::uint32_t moved = pass->LastLightTelemetry().pageUpdates;
    EXPECT_GT(moved, 0u);
    EXPECT_LT(moved, firstPages);
    const VirtualShadowMapCache& cache = Inner().histories.at({kNamespace, kTarget}).slots[0].cache;
    for (const VirtualShadowPageUpdate& update : cache.updates) {
        const auto first = cache.staticCasters.begin() + update.staticCasterFirst;
        EXPECT_NE(std::find(first, first + update.staticCasterCount, 1u), first + update.staticCasterCount)
            << "a redrawn page holds the moved caster";
    }
}

TEST_F(ShadowExecuteGpuTest, ADriftingLightConstructsRotatesAndBlendsThenCalmFramesDropTheOtherSlots) {
    bool constructed = false, rotated = false, blended = false, threeTiles = false;
    std::uint64_t frameId = 1;
    const auto run = [&](double degrees) {
        NriDirectionalShadowExecuteDesc desc = Execute(frameId);
        const double radians = (45.0 + degrees) * 3.14159265358979323846 / 180.0;
        desc.keyLight.directionTowardSource = {0.0f, static_cast<float>(std::sin(radians)),
                                               static_cast<float>(std::cos(radians))};
        EXPECT_TRUE(RunFrame(frameId, 1, &desc)) << frameId;
        ++frameId;
    };
    for (int i = 0; i < 120; ++i) {
        run(0.05 * i);
        const DirectionalShadowKeyframeTelemetry& keyframe = pass->LastKeyframeTelemetry();
        constructed |= keyframe.constructionPages > 0;
        rotated |= keyframe.rotation;
        blended |= keyframe.displayedLayouts == 2 && keyframe.weight < 1.0f;
        threeTiles |= pass->FindLatestHistory(kNamespace, kTarget, frameId - 1).state.atlasTiles == 3;
    }
    EXPECT_TRUE(constructed);
    EXPECT_TRUE(rotated);
    EXPECT_TRUE(blended);
    EXPECT_TRUE(threeTiles);

    // Calm: after 600 executions without construction or blending only the current slot keeps a texture.
    for (int i = 0; i < 640; ++i) run(0.05 * 119);
    const Impl::TargetHistory& history = Inner().histories.at({kNamespace, kTarget});
    ASSERT_GE(history.currentSlot, 0);
    EXPECT_EQ(history.steadyFrames, 600u);
    for (std::int32_t s = 0; s < 3; ++s) {
        EXPECT_EQ(history.slots[static_cast<std::size_t>(s)].texture.image != nullptr, s == history.currentSlot) << s;
    }
    EXPECT_EQ(history.atlasTiles, history.currentSlot == 0 ? 1u : 3u);
    EXPECT_EQ(pass->FindLatestHistory(kNamespace, kTarget, frameId - 1).previousKeyframeView, nullptr);
}

TEST_F(ShadowExecuteGpuTest, TooManyCandidatesFailAtTheFirstStageAndKeepThePreviousState) {
    ASSERT_TRUE(RunFrame(1, 1));
    EXPECT_FALSE(RunFrame(2, 513));
    EXPECT_EQ(pass->LastExecutionStage(), 1);
    EXPECT_EQ(pass->FindLatestHistory(kNamespace, kTarget, 2).state.frameId, 1u);
    EXPECT_TRUE(RunFrame(3, 512)) << "512 still fit";
}

TEST_F(ShadowExecuteGpuTest, RefusesWhatItMayNotRun) {
    struct Case {
        const char* name;
        void (*change)(NriDirectionalShadowExecuteDesc&);
        std::uint8_t stage;
    };
    const Case cases[] = {
        {"shadows off", [](NriDirectionalShadowExecuteDesc& d) { d.settings.Mode = DirectionalShadowMode::Off; }, 0},
        {"another surface", [](NriDirectionalShadowExecuteDesc& d) { d.surfaceValue += 4; }, 0},
        {"unauthorized stage",
         [](NriDirectionalShadowExecuteDesc& d) { d.authorization.stage = Fast::Renderer::ExtensionStage::Composition; },
         0},
        {"another frame", [](NriDirectionalShadowExecuteDesc& d) { d.frameId = 9; }, 0},
        {"no light", [](NriDirectionalShadowExecuteDesc& d) {
             d.keyLight.intensity = 0.0f;
             d.nativeDirectStrength = 0.0f;
         }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NriDirectionalShadowExecuteDesc desc = Execute(1);
        c.change(desc);
        EXPECT_FALSE(RunFrame(1, 1, &desc));
        EXPECT_EQ(pass->LastExecutionStage(), c.stage);
    }
}

TEST_F(ShadowExecuteGpuTest, PagesHoldTheDepthsOfTheModelAndOnlyAMovedBoxRedrawsItsPages) {
    const std::vector<Triangle> plane = Square(0, 0, 200, 0);
    const std::vector<Triangle> near = Box(-60, 0, 20, 40);
    std::vector<Triangle> far = Box(70, 30, 15, 60);
    NriDirectionalShadowExecuteDesc desc = Execute(1);
    desc.settings.DepthBiasConstant = 0.0f;  // the model has no bias
    desc.settings.DepthBiasSlope = 0.0f;
    const auto draws = [&](std::uint64_t farStamp) {
        return std::vector<PicaSceneDrawRecordDesc>{MeshDraw(1, 0, plane, 0x9A1), MeshDraw(2, 64, near, 0x9A2),
                                                    MeshDraw(3, 128, far, farStamp)};
    };
    ASSERT_TRUE(RunDraws(desc, draws(0x9A3)));
    const std::uint32_t firstPages = pass->LastLightTelemetry().pageUpdates;
    ASSERT_GT(firstPages, 0u);
    EXPECT_EQ(CompareWithModel(Join({&plane, &near, &far})), "");

    desc.frameId = 2;
    ASSERT_TRUE(RunDraws(desc, draws(0x9A3)));
    EXPECT_EQ(pass->LastLightTelemetry().pageUpdates, 0u);

    far = Box(80, 30, 15, 60);
    desc.frameId = 3;
    ASSERT_TRUE(RunDraws(desc, draws(0x9A4)));
    const std::uint32_t moved = pass->LastLightTelemetry().pageUpdates;
    EXPECT_GT(moved, 0u);
    EXPECT_LT(moved, firstPages);
    const VirtualShadowMapCache& cache = Inner().histories.at({kNamespace, kTarget}).slots[0].cache;
    for (const VirtualShadowPageUpdate& update : cache.updates) {
        const auto first = cache.staticCasters.begin() + update.staticCasterFirst;
        EXPECT_NE(std::find(first, first + update.staticCasterCount, 2u), first + update.staticCasterCount)
            << "a redrawn page holds the moved box";
    }
    EXPECT_EQ(CompareWithModel(Join({&plane, &near, &far})), "");
}

// The trace switches are read once per process: this runs in a child started with them set.
TEST_F(ShadowExecuteGpuTest, TraceChild) {
    if (std::getenv("TAVRO_TEST_SHADOW_TRACE_CHILD") == nullptr) GTEST_SKIP() << "runs in the child of TraceRuns";
    const auto draws = [&](std::uint64_t stamp) {
        PicaSceneDrawRecordDesc owned = MeshDraw(1, 0, Square(0, 0, 40, 10), stamp);
        owned.temporal_identity.owner = 0x0000004200000007ull;
        owned.temporal_identity.lifetime = 5;
        // Without an owner a caster is traced only with the world switch.
        PicaSceneDrawRecordDesc world = MeshDraw(2, 6, Square(80, 0, 20, 10), 0x3333);
        return std::vector<PicaSceneDrawRecordDesc>{owned, world};
    };
    testing::internal::CaptureStderr();
    ASSERT_TRUE(RunDraws(Execute(1), draws(0x1111)));
    ASSERT_TRUE(RunDraws(Execute(2), draws(0x2222)));
    const std::string frames = testing::internal::GetCapturedStderr();
    EXPECT_NE(frames.find("[shadow-caster-trace] v=1 warmup=0 interval=120 clock=unix_ms\n"), std::string::npos)
        << frames;

    std::uint64_t key = 0x14650fb0739d0383ull;
    for (std::uint64_t v = kNamespace, i = 0; i < 8; ++i, v >>= 8) key = (key ^ (v & 0xFF)) * 0x100000001b3ull;
    for (std::uint64_t v = kTarget, i = 0; i < 4; ++i, v >>= 8) key = (key ^ (v & 0xFF)) * 0x100000001b3ull;
    char target[128];
    std::snprintf(target, sizeof target, "target=%016llx owner=0000004200000007 actor=0042 lifetime=5 ",
                  static_cast<unsigned long long>(key));
    testing::internal::CaptureStderr();
    pass.reset();
    const std::string flushed = testing::internal::GetCapturedStderr();
    EXPECT_NE(flushed.find(std::string("[shadow-caster-stability] v=1 ") + target), std::string::npos) << flushed;
    EXPECT_NE(flushed.find(" observed=2 pairs=1 unchanged=0 membership_changes=0 version_changes=1 "),
              std::string::npos)
        << flushed;
    EXPECT_EQ(flushed.find("owner=0000000000000000"), std::string::npos) << "the world caster is not traced";
}

// Traced casters are observed per execution and flushed when the pass is destroyed.
TEST(ShadowCasterTrace, TraceRuns) {
    const tavro_test::ChildResult child = tavro_test::RunTestChild(
        "ShadowExecuteGpuTest.TraceChild",
        {"TAVRO_TEST_SHADOW_TRACE_CHILD=1", "CORVANE_SHADOW_CASTER_TRACE=1", "CORVANE_SHADOW_CASTER_TRACE_WARMUP=0"},
        {"CORVANE_SHADOW_CASTER_TRACE", "TAVRO_TEST_SHADOW_TRACE_CHILD"});
    EXPECT_TRUE(child.passed) << child.output;
}

class RoomShellExecuteGpuTest : public ShadowExecuteGpuTest {
protected:
    void SetUp() override {
        ShadowExecuteGpuTest::SetUp();
        if (HasFatalFailure()) return;
        auto shell = std::make_shared<RoomShadowShell>();
        shell->key = 0x5E11;
        shell->checksum = 0xC0FFEE;
        // A 100 x 100 roof at height 30 over the room's floor.
        shell->vertices = {{-50, 30, -50}, {50, 30, -50}, {50, 30, 50}, {-50, 30, 50}};
        shell->indices = {0, 1, 2, 0, 2, 3};
        shell->masks = {0, 0};
        shell->bounds = {{-50, 30, -50}, {50, 30, 50}, true};
        auto scene = std::make_shared<RoomShadowShellScene>();
        scene->scope = 0x1234;
        scene->instances.push_back({shell->key, shell, false});
        shells = scene;
        environment.enabled = true;
        environment.shadowCasterFaces = ShadowCasterFaces::InteriorShells;
        environment.directionalLights[0].directionTowardSource = {0.0f, 0.70710678f, 0.70710678f};
        environment.directionalLights[0].intensity = 1.0f;
        Inner().steadyNanoseconds = [this] { return now; };
    }

    NriDirectionalShadowExecuteDesc ShellExecute(std::uint64_t frameId) {
        NriDirectionalShadowExecuteDesc desc = Execute(frameId);
        desc.environment = &environment;
        desc.keyLight = environment.directionalLights[0];
        desc.settings.DepthBiasConstant = 0.0f;
        desc.settings.DepthBiasSlope = 0.0f;
        return desc;
    }

    // A static room floor drawn by the title's draw pass, carrying the room's shell scene.
    PicaSceneDrawRecordDesc Floor(std::uint64_t identity) {
        PicaSceneDrawRecordDesc desc = MeshDraw(identity, 0, floor, 0xF100 + identity);
        desc.composition_provenance = 1;
        desc.room_shadow_shells = shells;
        return desc;
    }

    std::string RunCaptured(const NriDirectionalShadowExecuteDesc& desc, std::size_t floors, bool* result) {
        std::vector<PicaSceneDrawRecordDesc> draws;
        for (std::size_t i = 0; i < floors; ++i) draws.push_back(Floor(i + 1));
        testing::internal::CaptureStderr();
        *result = RunDraws(desc, draws);
        return testing::internal::GetCapturedStderr();
    }

    std::vector<Triangle> floor = Square(0, 0, 50, 0);
    std::shared_ptr<const RoomShadowShellScene> shells;
    PicaEnvironmentLighting environment;
    std::int64_t now = 1'000'000'000;
};

TEST_F(RoomShellExecuteGpuTest, ShellsReplaceTheRoomGeometryAndTheLineIsThrottled) {
    bool result = false;
    std::string log = RunCaptured(ShellExecute(1), 1, &result);
    ASSERT_TRUE(result);
    EXPECT_NE(log.find("CORVANE_ROOM_SHADOW_SHELL event=replace status=replaced frame=1 native_casters=1 "
                       "shell_triangles=2 rooms=1 scope=4660 native_candidates=1 native_drawable=1 room_candidates=1 "
                       "snapshots=1 ready_snapshots=1 missing_snapshots=0 reject_unknown_domain=0 "
                       "reject_other_domain=0 reject_actor=0 reject_other_pass=0 reject_alpha_test=0 "
                       "reject_translucent=0 reject_alpha_program=0 reject_pipeline=0\n"),
              std::string::npos)
        << log;
    // Only the roof casts: the floor it replaced is gone from the pages.
    EXPECT_GT(pass->LastCasterCount(), 0u);
    const std::vector<Triangle> roof = Square(0, 0, 50, 30);
    EXPECT_EQ(CompareWithModel(roof), "");

    now += 1'999'999'999;
    log = RunCaptured(ShellExecute(2), 1, &result);
    EXPECT_TRUE(result);
    EXPECT_EQ(log.find("CORVANE_ROOM_SHADOW_SHELL"), std::string::npos) << "within 2 s of the last line";
    now += 1;
    log = RunCaptured(ShellExecute(3), 1, &result);
    EXPECT_TRUE(result);
    EXPECT_NE(log.find("status=replaced frame=3 "), std::string::npos) << log;
}

TEST_F(RoomShellExecuteGpuTest, TooManyCastersWithTheShellsKeepTheTitlesOwnGeometry) {
    bool result = false;
    const std::string log = RunCaptured(ShellExecute(1), 512, &result);
    ASSERT_TRUE(result);
    EXPECT_NE(log.find("status=caster_limit frame=1 native_casters=0 shell_triangles=0 rooms=1"), std::string::npos)
        << log;
    EXPECT_EQ(CompareWithModel(floor), "") << "the floor still casts";
}

TEST_F(RoomShellExecuteGpuTest, OtherCasterFacesWriteNoLine) {
    environment.shadowCasterFaces = ShadowCasterFaces::Both;
    bool result = false;
    const std::string log = RunCaptured(ShellExecute(1), 1, &result);
    ASSERT_TRUE(result);
    EXPECT_EQ(log.find("CORVANE_ROOM_SHADOW_SHELL"), std::string::npos) << log;
}

}  // namespace
