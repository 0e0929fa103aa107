/*
 * Runs the shadow pass on a real device with casters made up on the CPU and gives tests the means
 * to check the result. Draw and MeshDraw describe casters over host-visible buffers; RunFrame and
 * RunDraws record them into the one scene frame, publish a view of it and call ExecuteMap inside a
 * submission. Afterwards a test looks at the pass state through Inner(), reads depth images back,
 * or has CompareWithModel check the drawn pages against an external model. Uniforms, vertex data
 * and binding lists belong to the fixture and have to outlive the draws that refer to them.
 * VertexBindRecorder can be put around a run to see which vertex ranges the pass binds.
 */
#pragma once

// The shadow execution tests' fixture on lavapipe: a validated device with the pass, the caster
// program, quads and meshes of casters in a scene frame built here, and depth read-back.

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

namespace shadow_execute_test {

using namespace Fast::Tavro;
using namespace Fast::Renderer3ds;
using Impl = NriDirectionalShadowPass::Impl;

using shadow_scene_kit::kNamespace;
using shadow_scene_kit::kTarget;
// A quad is two triangles without an index buffer, so its shared corners are stored twice.
constexpr std::uint32_t kVertexCount = 6;

using shadow_scene_kit::Box;
using shadow_scene_kit::Join;
using shadow_scene_kit::ShadowBarriers;
using shadow_scene_kit::Square;
using shadow_scene_kit::Triangle;

// While alive, the pass's core table is a copy whose vertex buffer binds are written down before they
// are made (one recorder at a time).
class VertexBindRecorder {
public:
    // One entry per bound slot, however many buffers a single call sets.
    struct Bind {
        std::uint32_t slot = 0;
        std::uint64_t offset = 0;
        std::uint32_t stride = 0;
        std::uint64_t size = 0;
    };

    // Copies the whole table and replaces one entry, so the other calls still go straight to the
    // real functions. The pass must be initialized already, since its core table is read here.
    explicit VertexBindRecorder(NriDirectionalShadowPass::Impl& impl) : impl_(impl), real_(impl.core) {
        recording_ = *real_;
        Active() = this;
        // The table holds plain function pointers, so the lambda cannot capture anything and finds
        // its recorder through Active().
        recording_.CmdSetVertexBuffers = [](nri::CommandBuffer& commands, std::uint32_t slot,
                                            const nri::VertexBufferDesc* descs, std::uint32_t count) {
            VertexBindRecorder& self = *Active();
            for (std::uint32_t i = 0; i < count; ++i) {
                // A call with slot 1 and count 2 is written down as slots 1 and 2.
                self.binds.push_back({slot + i, descs[i].offset, descs[i].stride, descs[i].size});
            }
            // Forwarded unchanged, so the frame renders as it would without the recorder.
            self.real_->CmdSetVertexBuffers(commands, slot, descs, count);
        };
        impl_.core = &recording_;
    }
    ~VertexBindRecorder() {
        // The pass must stop using recording_ before it dies with this object, so the recorder has
        // to end before the pass is reset.
        impl_.core = real_;
        Active() = nullptr;
    }
    // A copy's destructor would put the real table back while the first recorder is still in use,
    // hence no copies.
    VertexBindRecorder(const VertexBindRecorder&) = delete;
    VertexBindRecorder& operator=(const VertexBindRecorder&) = delete;

    std::vector<Bind> binds;

private:
    // A function-local static gives the header its one shared pointer without a separate
    // definition in a source file.
    static VertexBindRecorder*& Active() {
        static VertexBindRecorder* active = nullptr;
        return active;
    }

    NriDirectionalShadowPass::Impl& impl_;
    const nri::CoreInterface* real_;
    nri::CoreInterface recording_{};
};

class ShadowExecuteGpuTest : public interop_test::InteropGpuTest {
protected:
    void SetUp() override {
        // The base SetUp is not called: the device options have to be extended before the device
        // is created, so the context objects are built here instead.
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
        // Room for both quads: 2 x 6 vertices x 64 bytes = 768 bytes.
        vertices = vulkan->CreateHostBuffer(2 * kVertexCount * 64, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT);
        // Only the diagonals of the matrices are written below, so the rest has to be zero first.
        std::memset(uniforms.mapped, 0, 4096);
        // Identity projection, view and model matrices, so that the draw's transform decodes.
        program.hooks.flags |= PicaVertexHookFlag::kTransform;
        program.hooks.transform.bytes = {1, 0, 4, 4, 3, 8, 3, 0, 1};
        // The matrices start at byte 80 of the uniforms; the register numbers below count from
        // there, four floats each.
        auto* registers = reinterpret_cast<float*>(static_cast<std::uint8_t*>(uniforms.mapped) + 80);
        // The diagonal of a 4 x 4 matrix: floats 0, 5, 10 and 15.
        for (std::uint32_t r : {0u, 1u, 2u, 3u}) registers[4 * r + r] = 1.0f;
        // Two matrices of three rows, at registers 4 and 8: floats 16, 21, 26 and 32, 37, 42.
        // Registers 7 and 11 stay zero.
        for (std::uint32_t r : {0u, 1u, 2u}) registers[4 * (4 + r) + r] = registers[4 * (8 + r) + r] = 1.0f;
        WriteQuad(0, 0.0f, 0.0f);
        // Quad 1 spans x from 580 to 620, far from quad 0 at -20 to 20, so the two never overlap.
        WriteQuad(1, 0.0f, 600.0f);
        mesh = vulkan->CreateHostBuffer(kMeshVertices * 64,
                                        VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_INDEX_BUFFER_BIT);
    }

    void TearDown() override {
        // The order matters: the pass goes first, then the context forgets the buffers while their
        // handles are still valid, and only then are they destroyed.
        pass.reset();
        // gtest runs TearDown even after a fatal failure in SetUp, and the context does not exist
        // yet if the validation layer check fails.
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
        // Pairs of x and z; y comes from `height`. Both triangles share the diagonal from (-20,
        // -20) to (20, 20).
        const float corners[6][2] = {{-20, -20}, {20, -20}, {20, 20}, {-20, -20}, {20, 20}, {-20, 20}};
        // A vertex is 16 floats, so quad 1 starts at float 96, which is byte 384, the offset that
        // secondBindings uses.
        auto* out = static_cast<float*>(vertices.mapped) + index * kVertexCount * 16;
        for (std::uint32_t v = 0; v < kVertexCount; ++v) {
            const float p[3] = {corners[v][0] + x, height, corners[v][1]};
            float* vertex = out + v * 16;
            for (int a = 0; a < 4; ++a) {
                // Four groups of four floats, one per vertex attribute: the position three times,
                // then its negation, each with w = 1. The corner at x = 620 of quad 1 thus stores
                // 620, 620, 620 and -620.
                vertex[a * 4 + 0] = a == 3 ? -p[0] : p[0];
                vertex[a * 4 + 1] = a == 3 ? -p[1] : p[1];
                vertex[a * 4 + 2] = a == 3 ? -p[2] : p[2];
                vertex[a * 4 + 3] = 1.0f;
            }
        }
    }

    // Draw `identity` shows quad 0, or quad 1 when `second`.
    PicaSceneDrawRecordDesc Draw(std::uint64_t identity, bool second = false) {
        // Fills in a complete caster draw from the fixture's current members, so a test changes
        // stamps, hooks or bindings before it calls this. MeshDraw starts from the same
        // description and replaces only what differs.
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
        // A view into the mapped buffer, not a copy: later writes to the uniforms show through it.
        // It covers the same 1616 bytes as the range above.
        desc.vertex_uniform_bytes = std::span(static_cast<const std::uint8_t*>(uniforms.mapped), 1616);
        desc.vertex_buffer = vertices.buffer;
        desc.vertex_buffer_size = 2 * kVertexCount * 64;
        // Both quads live in one buffer; only the bound range differs, bytes 0 to 383 or 384 to
        // 767.
        desc.vertex_bindings = second ? secondBindings : vertexBindings;
        desc.draw_count = kVertexCount;
        desc.perspective = 1;
        desc.directional_caster_eligible = 1;
        desc.world_to_view = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        desc.world_to_view_present = 1;
        desc.shadow_caster.bounds.valid = true;
        // These bounds do not follow WriteQuad. They hold for heights from -1 to 6 at the two x
        // positions of SetUp; a quad moved further needs bounds of its own.
        const float x = second ? 600.0f : 0.0f;
        desc.shadow_caster.bounds.min = {x - 20, -1, -20};
        desc.shadow_caster.bounds.max = {x + 20, 6, 20};
        // The stamp is a plain fixture value, not computed from the vertices: a rewritten quad
        // keeps its old stamp until the test sets another.
        desc.shadow_caster.contentStamp = second ? secondStamp : stamp;
        desc.shadow_caster.category = 1;
        desc.shadow_caster.identity = identity;
        return desc;
    }

    NriDirectionalShadowExecuteDesc Execute(std::uint64_t frameId) { return shadow_scene_kit::ExecuteDesc(frameId); }

    // Records `draws` caster draws into the frame and runs the pass once in its own submission.
    bool RunFrame(std::uint64_t frameId, std::size_t draws, NriDirectionalShadowExecuteDesc* override = nullptr) {
        // The frame object is reused, so each run starts it again before recording.
        frame.BeginFrame(0, frameId);
        for (std::size_t i = 0; i < draws; ++i) {
            // Identities count from 1. With withSecond set and three draws, identities 1 and 3
            // show quad 0 and identity 2 shows quad 1; with a single draw the flag has no effect.
            EXPECT_EQ(frame.Record(Draw(i + 1, withSecond && i == 1)), PicaSceneRecordStatus::Recorded);
        }
        NativeSceneView view;
        EXPECT_TRUE(view.Publish(frameId, frame, std::nullopt));
        bool result = false;
        Submit([&](VkCommandBuffer) {
            // An override brings its own frame id, while the frame and the view take `frameId`, so
            // a caller should give both the same value.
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
        // Nothing checks the range: the caller keeps first + 3 x triangles.size() within
        // kMeshVertices, and gives meshes drawn together separate ranges.
        auto* out = static_cast<float*>(mesh.mapped) + std::size_t{first} * 16;
        ShadowBounds bounds;
        bounds.valid = true;
        // Started inside out, so that the first vertex sets both ends. At least one triangle is
        // needed for the bounds to mean anything.
        bounds.min = {1e30f, 1e30f, 1e30f};
        bounds.max = {-1e30f, -1e30f, -1e30f};
        for (const Triangle& triangle : triangles) {
            for (const std::array<float, 3>& p : triangle) {
                for (int a = 0; a < 4; ++a) {
                    for (int c = 0; c < 3; ++c) out[a * 4 + c] = a == 3 ? -p[c] : p[c];
                    out[a * 4 + 3] = 1.0f;
                }
                for (int c = 0; c < 3; ++c) {
                    // One unit of padding on each side gives flat triangles a box with volume: a
                    // floor at y = 0 gets bounds from -1 to 1.
                    bounds.min[c] = std::min(bounds.min[c], p[c] - 1.0f);
                    bounds.max[c] = std::max(bounds.max[c], p[c] + 1.0f);
                }
                out += 16;
            }
        }
        const std::uint32_t count = static_cast<std::uint32_t>(triangles.size() * 3);
        // With first = 6 and two triangles the binding starts at byte 384 and covers 6 x 64 = 384
        // bytes, so the draw itself counts its vertices from 0.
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

    // Like RunFrame, but for draws prepared by the caller, with the frame id taken from the
    // description alone, so the frame, the view and the execution agree.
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
        // Throws when the target has no history, so an execution has to come first.
        const Impl::TargetHistory& history = Inner().histories.at({kNamespace, kTarget});
        const std::uint32_t s = static_cast<std::uint32_t>(history.currentSlot);
        const Impl::KeyframeSlot& slot = history.slots[s];
        const std::uint32_t resolution = history.resolution;
        const std::vector<float> slotDepths = ReadDepth(slot.texture.image, resolution, resolution);
        // The atlas is a single row of square tiles, each as large as a slot's own texture.
        const std::vector<float> atlasDepths =
            ReadDepth(history.atlas.image, resolution * history.atlasTiles, resolution);
        tavro_test::TempDir dir;
        const std::string input = (dir.Path() / "pages.txt").string();
        const std::string slotFile = (dir.Path() / "slot.f32").string();
        const std::string atlasFile = (dir.Path() / "atlas.f32").string();
        {
            // The inner scope closes the file, so its text is fully written before the model opens
            // it.
            std::ofstream out(input);
            // Nine significant digits bring a 32-bit float back unchanged from text.
            out.precision(9);
            // The third number is the atlas tile to compare: the slot's index when there are
            // several tiles, otherwise tile 0. Slot 2 of a three-tile atlas gives 2.
            out << resolution << ' ' << history.atlasTiles << ' ' << (history.atlasTiles > 1 ? s : 0u) << ' '
                << resolution / 134 << '\n';
            for (float m : slot.layout.worldToLight) out << m << ' ';
            out << '\n' << triangles.size() << '\n';
            for (const Triangle& triangle : triangles) {
                for (const auto& p : triangle) out << p[0] << ' ' << p[1] << ' ' << p[2] << ' ';
                out << '\n';
            }
            out << slot.cache.updates.size() << '\n';
            // Only pages updated by the last execution are listed; pages kept from earlier ones
            // are not compared. The model gets each page's world size instead of its level.
            for (const VirtualShadowPageUpdate& update : slot.cache.updates) {
                out << slot.layout.levels[update.key.level].pageWorldSize << ' ' << update.key.x << ' ' << update.key.y
                    << ' ' << update.physicalPage << '\n';
            }
        }
        // The temporary stream closes at the end of the statement, so this file too is complete
        // before the model runs. The depths are raw 4-byte floats, row by row.
        std::ofstream(slotFile, std::ios::binary)
            .write(reinterpret_cast<const char*>(slotDepths.data()),
                   static_cast<std::streamsize>(slotDepths.size() * 4));
        std::ofstream(atlasFile, std::ios::binary)
            .write(reinterpret_cast<const char*>(atlasDepths.data()),
                   static_cast<std::streamsize>(atlasDepths.size() * 4));
        const std::string command = std::string(TAVRO_PYTHON3) + " " + std::string(TAVRO_SHADOW_PAGE_MODEL) + " \"" + input + "\" \"" +
                                    slotFile + "\" \"" + atlasFile + "\"";
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) return "cannot run the model";
        // The output is read to its end before pclose, so the model cannot block on a full pipe
        // while it is being waited for.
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
        // The old layout must be the one the image is really in. Waiting on all earlier commands
        // covers whatever stage used the image last.
        barrier(VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                VK_ACCESS_SHADER_READ_BIT, VK_ACCESS_TRANSFER_READ_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT,
                VK_PIPELINE_STAGE_TRANSFER_BIT);
        // A row length left at zero means tightly packed rows, so texel (x, y) lands at index y x
        // width + x, and width x height x 4 bytes of staging are enough.
        VkBufferImageCopy region{};
        region.imageSubresource = {VK_IMAGE_ASPECT_DEPTH_BIT, 0, 0, 1};
        region.imageExtent = {width, height, 1};
        vkCmdCopyImageToBuffer(commands, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, staging.buffer, 1, &region);
        // The image goes back to the layout it was found in, so that a second read or the next
        // execution finds it as the pass left it.
        barrier(VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                VK_ACCESS_TRANSFER_READ_BIT, VK_ACCESS_SHADER_READ_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
                VK_PIPELINE_STAGE_ALL_COMMANDS_BIT);
        // The copy out of the staging memory right below relies on the submission having finished
        // here.
        vulkan->EndOneTimeCommands(commands);
        std::vector<float> depths(std::size_t{width} * height);
        std::memcpy(depths.data(), staging.mapped, depths.size() * 4);
        vulkan->DestroyBuffer(staging);
        return depths;
    }

    // The size of `mesh` in vertices: 4096 x 64 bytes = 262144 bytes, shared by all MeshDraw calls
    // of a test.
    static constexpr std::uint32_t kMeshVertices = 4096;
    std::unique_ptr<NriDirectionalShadowPass> pass;
    shadow_scene_kit::CasterProgram program;
    tavro_test::VulkanTestBuffer mesh;
    // One list per MeshDraw call, kept until the fixture goes. Each has its own allocation, so
    // growing the outer vector does not move lists that earlier draws were given.
    std::vector<std::unique_ptr<std::vector<PicaSceneVertexBufferBinding>>> meshBindings;
    tavro_test::VulkanTestBuffer uniforms;
    tavro_test::VulkanTestBuffer vertices;
    std::vector<PicaNriPackedVertexBinding> bindings{{0, 64, false}};
    // The byte offsets 0, 16, 32 and 48 match the four groups of floats that WriteQuad and
    // MeshDraw write; a change of the vertex layout has to touch all of these places.
    std::vector<PicaNriPackedVertexAttribute> attributes{
        {0, 0, 0, 3, 4, 0}, {1, 0, 16, 3, 4, 16}, {2, 0, 32, 3, 4, 32}, {3, 0, 48, 3, 4, 48}};
    std::vector<PicaSceneVertexBufferBinding> vertexBindings{{0, 0, kVertexCount * 64, 64}};
    // The same buffer and stride as for quad 0, shifted by one quad: 6 x 64 = 384 bytes.
    std::vector<PicaSceneVertexBufferBinding> secondBindings{{0, kVertexCount * 64, kVertexCount * 64, 64}};
    std::uint64_t stamp = 0x57A3;
    // Differs from `stamp`, so the two quads do not pass for the same content.
    std::uint64_t secondStamp = 0xB0C5;
    bool withSecond = false;
    PicaSceneFrame frame;
    EffectPassBarrierPlan barriers = ShadowBarriers();
};

}  // namespace shadow_execute_test
