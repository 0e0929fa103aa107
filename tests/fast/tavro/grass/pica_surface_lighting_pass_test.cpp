// The surface lighting atlas on the software device: a generated vertex program re-run over a
// hand-made resolved draw, the atlas read back through the pass's own view and sampler, the
// request rules, the pipeline memory and the dump switch.

#include "fast/tavro/grass/pica_surface_lighting_pass.h"

#include <gtest/gtest.h>
#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "fast/backends/vulkan_pica/pica_scene_frame.h"
#include "fast/pica/pica_preparation_queue.h"
#include "fast/spirv/cached_pass_shader_compiler.h"
#include "grass_generated_draw_fixture.h"
#include "grass_shader_cache_folder.h"
#include "tavro_test/glsl_compiler.h"
#include "tavro_test/plain_graphics_pipeline.h"
#include "tavro_test/temp_dir.h"
#include "tavro_test/vulkan_test_context.h"

namespace {

using namespace Fast::Renderer3ds;

// Eight floats a vertex: four of position at byte 0, four of colour at byte 16. SetVertexCount
// writes with a step of 8 floats, so the two have to change together.
constexpr std::uint32_t kStride = 32;  // position, colour
constexpr std::uint64_t kUniformBytes = 8192;
// A 2992-byte lighting block placed here ends at byte 5040, well inside the 8192 bytes of the
// uniform buffer.
constexpr std::uint64_t kLightingOffset = 2048;
constexpr std::uint64_t kDrawIdentity = 900;
constexpr std::uint64_t kSubmission = 41;
// The dump test expects this value in decimal, 12648430, so a change here must be repeated in that
// string.
constexpr std::uint32_t kPackedScales = 0x00C0FFEE;

// A colour that tells neighbouring vertices apart: red repeats every 7 vertices and green every 5,
// so a pair comes back after 35. Vertex 3 gives red 0.5 and green 0.4375. Red is at least 0.125,
// so a lit texel can't be mistaken for a cleared one, and the steps are exact in binary floating
// point.
std::array<float, 4> Colour(std::uint32_t k) {
    return {0.125f * float((k % 7) + 1), 0.25f + 0.0625f * float(k % 5), 0.5f, 1.0f};
}

using Program = grass_test::GeneratedProgram;

Program Generated(std::uint64_t key) { return grass_test::GeneratedSurfaceProgram(key); }

// The inputs the program reads: position, colour and texture coordinate, and with the surface shader
// also the tint input; any other input takes the position.
PicaResolvedVertexLayout Layout(std::uint64_t key, std::uint32_t inputs) {
    return grass_test::PositionColourLayout(key, inputs, kStride);
}

// The tests share one path: a record built over the fixture's buffers goes through Prepare, which
// fills the slot's atlas and the outputs of the requests, and ReadLayer then draws that atlas into
// a float target the host can read. Tests vary a copy of the record or edit the streams, so the
// base draw stays valid.
class PicaSurfaceLightingPassTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The compiler has to be configured before Init hands it to the pass; here it gets the
        // cache folder shared between the tests.
        compiler.Configure(grass_test::SharedShaderCacheFolder());
        // The lighting block is read as a storage buffer.
        uniforms = context.CreateHostBuffer(kUniformBytes,
                                            VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT);
        // The zeros matter: the tests that turn lighting on rely on an all-zero block at
        // kLightingOffset.
        std::memset(uniforms.mapped, 0, kUniformBytes);
        // The vertices and the program must exist before Record() builds a draw from them.
        SetVertexCount(4);
        program = Generated(77);
        record = Record();
        CreateReader();
    }

    // Runs after a test that stopped early too: the Vulkan destroy calls accept null handles, so a
    // half-built reader is no problem. The pass goes before the context because its objects belong
    // to the context's device, and the validation check comes last so that messages raised during
    // the teardown count as well.
    void TearDown() override {
        VkDevice device = context.Device();
        vkDestroyPipeline(device, readPipeline, nullptr);
        vkDestroyPipeline(device, vertexReadPipeline, nullptr);
        vkDestroyPipelineLayout(device, readLayout, nullptr);
        vkDestroyDescriptorPool(device, readPool, nullptr);
        vkDestroyDescriptorSetLayout(device, readSetLayout, nullptr);
        vkDestroyFramebuffer(device, readFramebuffer, nullptr);
        vkDestroyRenderPass(device, readPass, nullptr);
        context.DestroyImage(readTarget);
        context.DestroyBuffer(vertices);
        context.DestroyBuffer(uniforms);
        pass.Shutdown();
        context.Teardown();
        context.ExpectNoValidationMessages();
    }

    // Replaces the vertex buffer and the stream that describes it. A record built earlier still
    // refers to the old buffer, so a test that calls this has to call Record() again.
    void SetVertexCount(std::uint32_t count) {
        context.DestroyBuffer(vertices);
        vertices = context.CreateHostBuffer(VkDeviceSize(count) * kStride, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT);
        auto* floats = static_cast<float*>(vertices.mapped);
        for (std::uint32_t k = 0; k < count; ++k) {
            // With x = k and w = 1, vertices from 2 on have a raw position outside the clip range,
            // yet the tests expect a texel from them: the place in the atlas must follow the
            // vertex number, not the position.
            const std::array<float, 4> position{float(k), 0.0f, 0.5f, 1.0f};
            // Vertex 3, for example, starts at float 24, which is byte 96, with its colour at byte
            // 112.
            std::memcpy(floats + k * 8, position.data(), 16);
            std::memcpy(floats + k * 8 + 4, Colour(k).data(), 16);
        }
        // The stream covers exactly the vertices written: 128 bytes for the usual four. The
        // refusal cases shrink or move this range to make it fall short.
        streams = {PicaSceneVertexBufferBinding{0, 0, VkDeviceSize(count) * kStride, kStride}};
    }

    // The record refers to its layout and vertex program by pointer, so whatever it is given has
    // to outlive the Prepare call. The packed scales and the response flag are set here because
    // the pass is expected to copy them to the outputs of a request it lights.
    PicaResolvedDrawRecord Record() {
        PicaResolvedDrawRecord r =
            grass_test::GeneratedDrawRecord(kDrawIdentity, kSubmission, program, layout, uniforms, kUniformBytes, vertices);
        r.native_lighting_packed_scales = kPackedScales;
        r.native_lighting_response_available = 1;
        return r;
    }

    // Picks up the stream list as it is at the time of the call, so a test that edits it must do
    // so before Prepare. The frame id stays 1 throughout; the frames of these tests differ by the
    // serial given to Prepare.
    PicaResolvedDrawStreamView Stream(std::span<const PicaResolvedDrawRecord> records) const {
        PicaResolvedDrawStreamView view;
        view.frame_id = 1;
        view.draws = records;
        view.vertex_bindings = streams;
        return view;
    }

    // A draw is found by identity and submission together; a record that agrees in one of them
    // alone does not match.
    static PicaSurfaceLightingRequest Request(std::uint32_t count) {
        PicaSurfaceLightingRequest request;
        request.drawIdentity = kDrawIdentity;
        request.submissionId = kSubmission;
        request.vertexCount = count;
        return request;
    }

    // With three outputs the atlas has layers 1 and 2 besides layer 0, and the tests read those
    // back as well.
    void Init(bool threeOutputs) {
        ASSERT_TRUE(pass.Initialize(context.PhysicalDevice(), context.Device(), compiler, threeOutputs, VK_NULL_HANDLE));
    }

    // Records the pass into a command buffer of its own and submits it. The result speaks for the
    // call as a whole: it is true even when a request was refused, so tests look at the requests
    // for the outcome of each. The same slot with the same serial counts as the same frame, a new
    // serial as a new one.
    bool Prepare(std::uint32_t slot, std::uint64_t serial, std::span<const PicaResolvedDrawRecord> records,
                 std::span<PicaSurfaceLightingRequest> requests) {
        bool prepared = false;
        context.Submit([&](VkCommandBuffer cb) {
            prepared = pass.Prepare(cb, slot, serial, Stream(records), requests, {0.0f, -1.0f, 0.0f});
        });
        return prepared;
    }

    // Samples one layer of the slot's atlas through the pass's view and sampler into a host-readable
    // target, as the blade shaders would.
    void CreateReader() {
        VkDevice device = context.Device();
        // The target has the size of the atlas, so the fragment at (x, y) can fetch the texel at
        // (x, y), and 32-bit floats keep the values unrounded for the comparisons.
        readTarget = context.CreateImage(kPicaSurfaceAtlasWidth, kPicaSurfaceAtlasHeight, VK_FORMAT_R32G32B32A32_SFLOAT,
                                         VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT);
        ASSERT_EQ(context.CreateColorRenderPass(VK_FORMAT_R32G32B32A32_SFLOAT, &readPass), VK_SUCCESS);
        VkFramebufferCreateInfo fbInfo{};
        fbInfo.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
        fbInfo.renderPass = readPass;
        fbInfo.attachmentCount = 1;
        fbInfo.pAttachments = &readTarget.view;
        fbInfo.width = kPicaSurfaceAtlasWidth;
        fbInfo.height = kPicaSurfaceAtlasHeight;
        fbInfo.layers = 1;
        ASSERT_EQ(vkCreateFramebuffer(device, &fbInfo, nullptr, &readFramebuffer), VK_SUCCESS);
        // Visible to both stages because the two reading pipelines share this layout: one fetches
        // in the fragment shader, the other in the vertex shader.
        VkDescriptorSetLayoutBinding binding{0, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1,
                                             VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, nullptr};
        VkDescriptorSetLayoutCreateInfo setInfo{};
        setInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
        setInfo.bindingCount = 1;
        setInfo.pBindings = &binding;
        ASSERT_EQ(vkCreateDescriptorSetLayout(device, &setInfo, nullptr, &readSetLayout), VK_SUCCESS);
        VkPushConstantRange range{VK_SHADER_STAGE_FRAGMENT_BIT, 0, 4};
        VkPipelineLayoutCreateInfo layoutInfo{};
        layoutInfo.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
        layoutInfo.setLayoutCount = 1;
        layoutInfo.pSetLayouts = &readSetLayout;
        layoutInfo.pushConstantRangeCount = 1;
        layoutInfo.pPushConstantRanges = &range;
        ASSERT_EQ(vkCreatePipelineLayout(device, &layoutInfo, nullptr, &readLayout), VK_SUCCESS);
        // Eight sets are enough only because ReadLayer frees its set after use: the first test
        // alone makes 12 reads over its four cases. Freeing single sets needs the pool flag set
        // below.
        VkDescriptorPoolSize size{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 8};
        VkDescriptorPoolCreateInfo poolInfo{};
        poolInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
        poolInfo.flags = VK_DESCRIPTOR_POOL_CREATE_FREE_DESCRIPTOR_SET_BIT;
        poolInfo.maxSets = 8;
        poolInfo.poolSizeCount = 1;
        poolInfo.pPoolSizes = &size;
        ASSERT_EQ(vkCreateDescriptorPool(device, &poolInfo, nullptr, &readPool), VK_SUCCESS);

        // One triangle that covers the target without a vertex buffer: indices 0, 1 and 2 give the
        // corners (-1,-1), (3,-1) and (-1,3).
        const auto vertexWords = tavro_test::CompileGlsl(
            "#version 450\nvoid main() { vec2 p = vec2((gl_VertexIndex << 1) & 2, gl_VertexIndex & 2);"
            " gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0); }\n",
            tavro_test::GlslStage::Vertex);
        // texelFetch takes whole texel coordinates, so the sampler's filtering and wrapping can't
        // blend or shift what is read back.
        const auto fragmentWords = tavro_test::CompileGlsl(
            "#version 450\nlayout(set = 0, binding = 0) uniform sampler2DArray atlas;\n"
            "layout(push_constant) uniform Read { int layer; } read;\n"
            "layout(location = 0) out vec4 texel;\n"
            "void main() { texel = texelFetch(atlas, ivec3(ivec2(gl_FragCoord.xy), read.layer), 0); }\n",
            tavro_test::GlslStage::Fragment);
        // As the blade vertex shader does: the atlas read in the vertex stage, texel 0 passed on.
        const auto vertexReadWords = tavro_test::CompileGlsl(
            "#version 450\nlayout(set = 0, binding = 0) uniform sampler2DArray atlas;\n"
            "layout(location = 0) flat out vec4 texel;\n"
            "void main() { vec2 p = vec2((gl_VertexIndex << 1) & 2, gl_VertexIndex & 2);"
            " texel = texelFetch(atlas, ivec3(0, 0, 0), 0); gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0); }\n",
            tavro_test::GlslStage::Vertex);
        const auto passOnWords = tavro_test::CompileGlsl(
            "#version 450\nlayout(location = 0) flat in vec4 texel;\nlayout(location = 0) out vec4 colour;\n"
            "void main() { colour = texel; }\n",
            tavro_test::GlslStage::Fragment);
        // The first pair makes the fragment-stage reader, the second pair the vertex-stage reader.
        VkShaderModule modules[4] = {Module(vertexWords), Module(fragmentWords), Module(vertexReadWords),
                                     Module(passOnWords)};
        VkPipelineShaderStageCreateInfo stages[2] = {};
        for (int i = 0; i < 2; ++i) {
            stages[i].sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
            stages[i].stage = i == 0 ? VK_SHADER_STAGE_VERTEX_BIT : VK_SHADER_STAGE_FRAGMENT_BIT;
            stages[i].module = modules[i];
            stages[i].pName = "main";
        }
        VkPipelineVertexInputStateCreateInfo input{};
        input.sType = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
        // Captures the stages by reference, so swapping the two modules below is enough to build
        // the second pipeline from the same settings.
        const auto create = [&](VkPipeline* out) {
            return tavro_test::CreatePlainGraphicsPipeline(device, stages, input, readLayout, readPass,
                                                           kPicaSurfaceAtlasWidth, kPicaSurfaceAtlasHeight, out);
        };
        ASSERT_EQ(create(&readPipeline), VK_SUCCESS);
        stages[0].module = modules[2];
        stages[1].module = modules[3];
        ASSERT_EQ(create(&vertexReadPipeline), VK_SUCCESS);
        // Vulkan lets a shader module go once the pipelines made from it exist.
        for (VkShaderModule m : modules) vkDestroyShaderModule(device, m, nullptr);
    }

    VkShaderModule Module(const std::vector<std::uint32_t>& words) {
        VkShaderModuleCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
        // The size is in bytes, while SPIR-V comes as 32-bit words.
        info.codeSize = words.size() * 4;
        info.pCode = words.data();
        VkShaderModule module = VK_NULL_HANDLE;
        EXPECT_EQ(vkCreateShaderModule(context.Device(), &info, nullptr, &module), VK_SUCCESS);
        return module;
    }

    // Binds the view and sampler the pass itself hands out, so it needs an initialised pass and a
    // new set after each Init. The layout named here is the one the pass must leave the atlas in
    // before a read. The caller frees the set.
    VkDescriptorSet AtlasSet(std::uint32_t slot) {
        VkDescriptorSet set = VK_NULL_HANDLE;
        VkDescriptorSetAllocateInfo allocInfo{};
        allocInfo.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
        allocInfo.descriptorPool = readPool;
        allocInfo.descriptorSetCount = 1;
        allocInfo.pSetLayouts = &readSetLayout;
        EXPECT_EQ(vkAllocateDescriptorSets(context.Device(), &allocInfo, &set), VK_SUCCESS);
        VkDescriptorImageInfo image{pass.Sampler(), pass.View(slot), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
        VkWriteDescriptorSet write{};
        write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        write.dstSet = set;
        write.descriptorCount = 1;
        write.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
        write.pImageInfo = &image;
        vkUpdateDescriptorSets(context.Device(), 1, &write, 0, nullptr);
        return set;
    }

    // Draws the covering triangle over the whole target. The layer reaches the fragment-stage
    // reader alone; the vertex-stage reader is fixed to layer 0 and ignores the push constant.
    void RecordRead(VkCommandBuffer cb, VkPipeline pipeline, VkDescriptorSet set, std::int32_t layer) {
            tavro_test::BeginPlainRenderPass(cb, readPass, readFramebuffer, kPicaSurfaceAtlasWidth,
                                             kPicaSurfaceAtlasHeight);
            vkCmdBindPipeline(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
            vkCmdBindDescriptorSets(cb, VK_PIPELINE_BIND_POINT_GRAPHICS, readLayout, 0, 1, &set, 0, nullptr);
            vkCmdPushConstants(cb, readLayout, VK_SHADER_STAGE_FRAGMENT_BIT, 0, 4, &layer);
            vkCmdDraw(cb, 3, 1, 0, 0);
            vkCmdEndRenderPass(cb);
    }

    // Texels come back row by row at 16 bytes each, so (x, y) is at index y *
    // kPicaSurfaceAtlasWidth + x. The layout passed in has to be the one the reading render pass
    // leaves the target in.
    std::vector<std::array<float, 4>> ReadTarget() {
        const std::vector<std::uint8_t> bytes = context.ReadImage(readTarget, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, 16);
        std::vector<std::array<float, 4>> texels(bytes.size() / 16);
        std::memcpy(texels.data(), bytes.data(), bytes.size());
        return texels;
    }

    std::vector<std::array<float, 4>> ReadLayer(std::uint32_t slot, std::int32_t layer) {
        VkDescriptorSet set = AtlasSet(slot);
        context.Submit([&](VkCommandBuffer cb) { RecordRead(cb, readPipeline, set, layer); });
        // A set may not be freed while the device still uses it, so this relies on Submit
        // returning after the work is done.
        vkFreeDescriptorSets(context.Device(), readPool, 1, &set);
        return ReadTarget();
    }

    tavro_test::VulkanTestContext context{[] {
        tavro_test::VulkanTestOptions options;
        // Makes a missing barrier show up as a validation message, which TearDown turns into a
        // failure.
        options.synchronization_validation = true;
        // The guest program's other outputs go unread here, as on the renderer's device.
        options.maintenance4 = true;
        return options;
    }()};
    Fast::Renderer::CachedPassShaderCompiler compiler;
    PicaSurfaceLightingPass pass;
    tavro_test::VulkanTestBuffer uniforms;
    tavro_test::VulkanTestBuffer vertices;
    std::vector<PicaSceneVertexBufferBinding> streams;
    // Filled in SetUp and referred to by the record, so it must stay in place while draws are
    // prepared.
    Program program;
    // The plain layout goes with the base record; the lit one, with a fourth input, replaces it
    // where a draw has a lighting block.
    PicaResolvedVertexLayout layout = Layout(5, 3);
    PicaResolvedVertexLayout litLayout = Layout(6, 4);
    PicaResolvedDrawRecord record;
    tavro_test::VulkanTestImage readTarget;
    VkRenderPass readPass = VK_NULL_HANDLE;
    VkFramebuffer readFramebuffer = VK_NULL_HANDLE;
    VkDescriptorSetLayout readSetLayout = VK_NULL_HANDLE;
    VkPipelineLayout readLayout = VK_NULL_HANDLE;
    VkDescriptorPool readPool = VK_NULL_HANDLE;
    VkPipeline readPipeline = VK_NULL_HANDLE;
    VkPipeline vertexReadPipeline = VK_NULL_HANDLE;
};

// Runs the pass with one and three outputs, each without and with a lighting block, and expects
// the vertex colour in the texel of that vertex all four times.
TEST_F(PicaSurfaceLightingPassTest, EachVertexLightsItsOwnTexel) {
    struct Case {
        bool threeOutputs;
        bool lighting;
        // Expected fourth component of a lit texel: 1 in the one-output cases and 4 in the
        // three-output ones, with or without lighting.
        float mode;
    };
    for (const Case c : {Case{false, false, 1.0f}, Case{true, false, 4.0f}, Case{false, true, 1.0f},
                         Case{true, true, 4.0f}}) {
        SCOPED_TRACE(::testing::Message() << "three outputs " << c.threeOutputs << ", lighting " << c.lighting);
        Init(c.threeOutputs);
        EXPECT_EQ(pass.AtlasFormat(), std::uint32_t(VK_FORMAT_R32G32B32A32_SFLOAT));
        PicaResolvedDrawRecord draw = record;
        // An all-zero lighting block keeps the primary colour.
        if (c.lighting) {
            draw.fragment_lighting_uniforms = {kLightingOffset, 2992};
            draw.vertex_layout = &litLayout;
        }
        // A second draw ahead of it with the same identity but another submission is passed over.
        PicaResolvedDrawRecord other = draw;
        other.submission_id = kSubmission + 1;
        // Were this draw matched by mistake, the request would report packed scales of 3 instead
        // of kPackedScales.
        other.native_lighting_packed_scales = 3;
        const std::array<PicaResolvedDrawRecord, 2> records{other, draw};
        // Two requests for the same draw get ranges of their own, one after the other: texels 0
        // and 1, then 2 to 5. Both start again at vertex 0.
        std::array<PicaSurfaceLightingRequest, 2> requests{Request(2), Request(4)};
        ASSERT_TRUE(Prepare(1, 10, records, requests));
        EXPECT_TRUE(requests[0].allocated);
        EXPECT_EQ(requests[0].atlasOffset, 0u);
        EXPECT_TRUE(requests[1].allocated);
        EXPECT_EQ(requests[1].atlasOffset, 2u);
        EXPECT_EQ(requests[1].packedScales, kPackedScales);
        EXPECT_TRUE(requests[1].responseAvailable);

        const auto texels = ReadLayer(1, 0);
        for (std::uint32_t k = 0; k < 6; ++k) {
            // Texels 0 and 1 belong to the first request; from texel 2 on the vertex number starts
            // over, so texel 5 holds vertex 3.
            const std::uint32_t vertex = k < 2 ? k : k - 2;
            const std::array<float, 4> colour = Colour(vertex);
            for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(texels[k][i], colour[i]) << "texel " << k;
            // The fourth component carries the mode and not the vertex alpha, which is why the
            // colour loop stops at three.
            EXPECT_EQ(texels[k][3], c.mode) << "texel " << k;
        }
        // Nothing else is written: the rest stays cleared.
        EXPECT_EQ(texels[6], (std::array<float, 4>{0, 0, 0, 0}));
        // This index is the first texel of the second row, so it also catches a write that lands
        // one row off.
        EXPECT_EQ(texels[kPicaSurfaceAtlasWidth], (std::array<float, 4>{0, 0, 0, 0}));
        if (c.threeOutputs) {
            for (std::int32_t layer : {1, 2}) {
                const auto extra = ReadLayer(1, layer);
                EXPECT_EQ(extra[0], (std::array<float, 4>{0, 0, 0, 0})) << "layer " << layer;
            }
        }
        // A second frame on the same slot starts from the read-only layout.
        ASSERT_TRUE(Prepare(1, 12, records, requests));
        EXPECT_TRUE(requests[1].allocated);
        // Texel 5 is vertex 3 of the second request, as in the first frame, so its red must be 0.5
        // again.
        EXPECT_FLOAT_EQ(ReadLayer(1, 0)[5][0], Colour(3)[0]);
        pass.Shutdown();
        EXPECT_EQ(pass.Sampler(), nullptr);
    }
}

// One command buffer: the pass, a vertex-stage read, the pass again on the same slot. The
// synchronization checks see the read-after-write and write-after-read pairs.
TEST_F(PicaSurfaceLightingPassTest, VertexStageReadsAreOrderedAroundThePass) {
    Init(false);
    std::array<PicaSurfaceLightingRequest, 1> requests{Request(4)};
    // The view exists from Init on, so the set can be written before the atlas has any content;
    // the layout matters when the draw reads it.
    VkDescriptorSet set = AtlasSet(0);
    context.Submit([&](VkCommandBuffer cb) {
        EXPECT_TRUE(pass.Prepare(cb, 0, 1, Stream(std::span(&record, 1)), requests, {0, -1, 0}));
        RecordRead(cb, vertexReadPipeline, set, 0);
        // A second target of the same frame: its own descriptor set, the atlas from texel 0 again.
        EXPECT_TRUE(pass.Prepare(cb, 0, 1, Stream(std::span(&record, 1)), requests, {0, -1, 0}));
    });
    vkFreeDescriptorSets(context.Device(), readPool, 1, &set);
    // The target was drawn between the two preparations, so it shows what the first one wrote.
    const auto texels = ReadTarget();
    EXPECT_FLOAT_EQ(texels[0][0], Colour(0)[0]);
    EXPECT_FLOAT_EQ(texels[0][1], Colour(0)[1]);
    EXPECT_EQ(texels[0][3], 1.0f);
}

TEST_F(PicaSurfaceLightingPassTest, ShutdownWaitsThroughTheOwnersIdleWait) {
    int waits = 0;
    // The hook counts its calls in a local variable, so the pass has to be shut down before this
    // test returns and TearDown calls Shutdown again.
    pass.SetIdleWait([&] {
        ++waits;
        vkDeviceWaitIdle(context.Device());
    });
    pass.Shutdown();
    EXPECT_EQ(waits, 0);  // nothing to wait for before initialisation
    Init(true);
    EXPECT_EQ(waits, 0);
    Init(true);  // initialising again shuts the first down
    EXPECT_EQ(waits, 1);
    pass.Shutdown();
    EXPECT_EQ(waits, 2);
    EXPECT_EQ(pass.Sampler(), nullptr);
    EXPECT_EQ(pass.View(0), nullptr);
}

// Each case spoils one property of a draw that would otherwise be lit. The request must then come
// back unallocated with its outputs reset, while the call itself still succeeds.
TEST_F(PicaSurfaceLightingPassTest, RequestsThatDoNotFitOrMatchStayUnallocated) {
    Init(false);
    struct Case {
        const char* name;
        std::uint32_t count;
        // Gets the record copy and the stream list, since a refusal can come from either. The
        // lambdas below capture nothing, which lets them convert to this plain function pointer.
        void (*change)(PicaResolvedDrawRecord&, std::vector<PicaSceneVertexBufferBinding>&);
    };
    // The sizes sit at or past a limit: 2991 is one byte short of the lighting block; a block at
    // 6192 would end at 9184 in a buffer of 8192; 96 bytes hold three vertices where four are
    // asked for; 128 bytes from offset 32 would end at 160 in a 128-byte buffer.
    const Case cases[] = {
        {"vertex count 0", 0, [](PicaResolvedDrawRecord&, std::vector<PicaSceneVertexBufferBinding>&) {}},
        {"other submission", 4, [](PicaResolvedDrawRecord& r, auto&) { r.submission_id = kSubmission + 5; }},
        {"other draw", 4, [](PicaResolvedDrawRecord& r, auto&) { r.draw_identity = kDrawIdentity + 1; }},
        {"first status byte 0", 4, [](PicaResolvedDrawRecord& r, auto&) { r.translation_status = {0, 0}; }},
        {"second status byte 1", 4, [](PicaResolvedDrawRecord& r, auto&) { r.translation_status = {1, 1}; }},
        {"lighting block of 2991 bytes", 4,
         [](PicaResolvedDrawRecord& r, auto&) { r.fragment_lighting_uniforms = {kLightingOffset, 2991}; }},
        {"lighting block past the buffer", 4,
         [](PicaResolvedDrawRecord& r, auto&) { r.fragment_lighting_uniforms = {kUniformBytes - 2000, 2992}; }},
        {"empty vertex uniforms", 4, [](PicaResolvedDrawRecord& r, auto&) { r.vertex_uniforms = {0, 0}; }},
        {"vertex uniforms past the buffer", 4,
         [](PicaResolvedDrawRecord& r, auto&) { r.vertex_uniforms = {kUniformBytes - 16, 1616}; }},
        {"no vertex layout", 4, [](PicaResolvedDrawRecord& r, auto&) { r.vertex_layout = nullptr; }},
        {"no vertex program", 4, [](PicaResolvedDrawRecord& r, auto&) { r.native_vertex_program = nullptr; }},
        {"no streams", 4, [](PicaResolvedDrawRecord& r, auto&) { r.vertex_binding_count = 0; }},
        {"stream range past the list", 4, [](PicaResolvedDrawRecord& r, auto&) { r.vertex_binding_count = 2; }},
        {"stream stride differs", 4, [](PicaResolvedDrawRecord&, auto& s) { s[0].stride = 16; }},
        {"stream binding undeclared", 4, [](PicaResolvedDrawRecord&, auto& s) { s[0].binding = 3; }},
        {"stream short of the count", 4, [](PicaResolvedDrawRecord&, auto& s) { s[0].size = 3 * kStride; }},
        {"stream past the buffer", 4, [](PicaResolvedDrawRecord&, auto& s) { s[0].offset = kStride; }},
    };
    // Goes up with every call, so each case is a new frame and starts with the slot's descriptor
    // sets given back.
    std::uint64_t serial = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PicaResolvedDrawRecord draw = record;
        // Stream() reads the fixture's list, so a change to it would leak into the next case
        // unless it is put back at the end of the loop.
        const std::vector<PicaSceneVertexBufferBinding> saved = streams;
        c.change(draw, streams);
        PicaSurfaceLightingRequest request = Request(c.count);
        // Preset to values a lit request would have, so the checks fail if the pass merely skips a
        // refused request without clearing it.
        request.allocated = true;  // stale outputs of an earlier frame
        request.packedScales = 9;
        request.responseAvailable = true;
        ASSERT_TRUE(Prepare(0, ++serial, std::span(&draw, 1), std::span(&request, 1)));
        EXPECT_FALSE(request.allocated);
        EXPECT_EQ(request.packedScales, 0u);
        EXPECT_FALSE(request.responseAvailable);
        streams = saved;
    }
    // The untouched record is lit.
    PicaSurfaceLightingRequest request = Request(4);
    // Without this check the refusals above would prove little: it shows the base draw is
    // accepted, so the one change in each case is what turned it down.
    ASSERT_TRUE(Prepare(0, ++serial, std::span(&record, 1), std::span(&request, 1)));
    EXPECT_TRUE(request.allocated);
}

TEST_F(PicaSurfaceLightingPassTest, AtlasTexelsAndDescriptorSetsBoundEachFrame) {
    // One vertex for every texel but the last. The buffer is replaced, so the record from SetUp
    // has to be rebuilt as well.
    SetVertexCount(kPicaSurfaceAtlasTexels - 1);
    record = Record();
    Init(false);
    {
        // The whole atlas less one texel, then one that no longer fits, then one that still does.
        std::array<PicaSurfaceLightingRequest, 3> requests{Request(kPicaSurfaceAtlasTexels - 1), Request(2), Request(1)};
        ASSERT_TRUE(Prepare(0, 1, std::span(&record, 1), requests));
        EXPECT_TRUE(requests[0].allocated);
        // One texel is left at this point, too little for two vertices. The refusal takes no
        // space, so the one-vertex request after it still gets that last texel.
        EXPECT_FALSE(requests[1].allocated);
        EXPECT_TRUE(requests[2].allocated);
        EXPECT_EQ(requests[2].atlasOffset, kPicaSurfaceAtlasTexels - 1);
        const auto texels = ReadLayer(0, 0);
        EXPECT_FLOAT_EQ(texels[kPicaSurfaceAtlasTexels - 2][0], Colour(kPicaSurfaceAtlasTexels - 2)[0]);
        // The last texel comes from the third request, which starts at vertex 0, so the colour is
        // that of vertex 0 and not of the vertex with the texel's number.
        EXPECT_FLOAT_EQ(texels[kPicaSurfaceAtlasTexels - 1][1], Colour(0)[1]);
    }
    // One request more than the 256 sets a slot has per frame; at one vertex each, the offset
    // equals the request's index.
    std::vector<PicaSurfaceLightingRequest> requests(257, Request(1));
    ASSERT_TRUE(Prepare(0, 2, std::span(&record, 1), requests));
    for (std::uint32_t i = 0; i < 256; ++i) {
        ASSERT_TRUE(requests[i].allocated) << i;
        EXPECT_EQ(requests[i].atlasOffset, i);
    }
    EXPECT_FALSE(requests[256].allocated);
    // A second preparation of the slot in the same frame shares its sets; the other slot has its own,
    // and a new frame gives them back.
    std::array<PicaSurfaceLightingRequest, 1> one{Request(1)};
    ASSERT_TRUE(Prepare(0, 2, std::span(&record, 1), one));
    EXPECT_FALSE(one[0].allocated);
    ASSERT_TRUE(Prepare(1, 2, std::span(&record, 1), one));
    EXPECT_TRUE(one[0].allocated);
    ASSERT_TRUE(Prepare(0, 3, std::span(&record, 1), one));
    EXPECT_TRUE(one[0].allocated);
    EXPECT_EQ(one[0].atlasOffset, 0u);
}

// With a preparation queue a new vertex program's pipeline is made on its worker: the draw's requests
// stay unallocated and counted as pending meanwhile, and are lit once it is there; a shutdown while
// one is still queued makes it there and releases it.
TEST_F(PicaSurfaceLightingPassTest, APreparationQueueMakesNewPipelinesWhileTheirRequestsWait) {
    // Declared before the gates, so a test that stops early destroys its gate first; that ends the
    // wait of the held job and lets the worker finish.
    PicaPreparationQueue queue(1);
    // Occupies the single worker with a job that waits for the gate. Whatever the pass submits
    // afterwards stays queued until the gate opens, so the pending state can be checked without a
    // race. The future is shared so that the job can be copied.
    const auto hold = [&queue] {
        auto gate = std::make_shared<std::promise<void>>();
        queue.Submit([opened = gate->get_future().share()] { opened.wait(); });
        return gate;
    };
    pass.SetPreparationQueue(&queue);
    // Round 0 lets the worker build the pipeline; round 1 shuts the pass down while the build is
    // still queued. Init in round 1 replaces the pass of round 0, so the pipeline has to be made
    // again.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Init(false);
        std::shared_ptr<std::promise<void>> gate = hold();
        std::array<PicaSurfaceLightingRequest, 1> request{Request(4)};
        ASSERT_TRUE(Prepare(0, 1, std::span(&record, 1), request));
        EXPECT_FALSE(request[0].allocated);
        EXPECT_TRUE(request[0].pipelinePending);
        EXPECT_EQ(pass.PendingPipelines(), 1u);
        ASSERT_TRUE(Prepare(1, 2, std::span(&record, 1), request));
        EXPECT_EQ(pass.PendingPipelines(), 1u) << "asked once, counted on every frame it is missing";
        if (round == 1) {
            pass.Shutdown();
            EXPECT_EQ(queue.Pending(), 1u) << "the build ran in the shutdown; the gate still holds the worker";
            gate->set_value();
            break;
        }
        // The gate has to open before Drain, which would otherwise wait for a job that can't end.
        gate->set_value();
        queue.Drain();
        ASSERT_TRUE(Prepare(0, 3, std::span(&record, 1), request));
        EXPECT_TRUE(request[0].allocated);
        EXPECT_FALSE(request[0].pipelinePending);
        EXPECT_EQ(pass.PendingPipelines(), 0u);
        const auto texels = ReadLayer(0, 0);
        EXPECT_FLOAT_EQ(texels[0][0], Colour(0)[0]);
    }
    queue.Drain();
    pass.Shutdown();
    // The queue is a local, so the pass must let go of it before the test returns and TearDown
    // shuts the pass down again.
    pass.SetPreparationQueue(nullptr);
}

TEST_F(PicaSurfaceLightingPassTest, FailedPipelineIsRememberedAndNotPreparedWithoutInitialize) {
    std::array<PicaSurfaceLightingRequest, 1> request{Request(4)};
    {
        // A pass that was never initialised must turn the call down as a whole, unlike a refused
        // request, where the call returns true.
        VkCommandBuffer cb = context.BeginOneTimeCommands();
        EXPECT_FALSE(pass.Prepare(cb, 0, 1, Stream(std::span(&record, 1)), request, {0, 0, 1}));
        context.EndOneTimeCommands(cb);
    }
    Init(false);
    // Same length, so the hook layout still fits, but the program no longer compiles.
    Program broken = Generated(78);
    // Searches from the fourth vertex hook on, so the call that gets spoilt is the first one at or
    // after that place. Both strings are 14 characters long, which keeps the hook offsets valid,
    // and the new name is not defined, so compiling fails.
    const std::size_t call = broken.vertex.source.find("exec_shader();", broken.vertex.vertex_hooks.offsets[3]);
    ASSERT_NE(call, std::string::npos);
    broken.vertex.source.replace(call, 14, "exec_shadeX();");
    PicaResolvedDrawRecord draw = record;
    draw.native_vertex_program = &broken.vertex;
    ::testing::internal::CaptureStderr();
    // A pipeline that can't be made costs its requests their place but does not fail the call.
    ASSERT_TRUE(Prepare(0, 1, std::span(&draw, 1), request));
    EXPECT_FALSE(request[0].allocated);
    // A second frame with the same draw: the pass must refuse it from memory, without compiling
    // and reporting again.
    ASSERT_TRUE(Prepare(0, 2, std::span(&draw, 1), request));
    EXPECT_FALSE(request[0].allocated);
    EXPECT_FALSE(request[0].pipelinePending) << "a failed pipeline is not waited for";
    const std::string errors = ::testing::internal::GetCapturedStderr();
    std::size_t reports = 0;
    // Counts the reports by their prefix. Two frames and one report show that the failure was
    // remembered.
    for (std::size_t at = errors.find("Native surface lighting: "); at != std::string::npos;
         at = errors.find("Native surface lighting: ", at + 1)) {
        ++reports;
    }
    EXPECT_EQ(reports, 1u) << errors;
}

// Opened in binary so the bytes compare unchanged. A file that can't be opened reads as an empty
// string, which then fails the comparison with the expected text.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

TEST_F(PicaSurfaceLightingPassTest, DumpSwitchWritesEachFragmentProgramOncePerPass) {
    // The threadsafe style starts the test program anew for the child instead of going on in a
    // forked copy, where threads of the parent, such as those of a Vulkan driver, would be gone.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child runs this test again from the start and finds the folder in its inherited environment.
    const char* inherited = std::getenv("CORVANE_SURFACE_LIGHTING_DUMP");
    std::optional<tavro_test::TempDir> temp;
    // The parent alone makes the folder. A child with a folder of its own would write where the
    // parent doesn't look.
    if (inherited == nullptr) temp.emplace();
    // Nothing here creates the two nested folders, so the pass has to make them before it writes.
    const std::filesystem::path folder = inherited != nullptr ? std::filesystem::path(inherited)
                                                              : temp->Path() / "dump" / "nested";
    // Set before the child starts, since it gets the folder through its environment.
    setenv("CORVANE_SURFACE_LIGHTING_DUMP", folder.c_str(), 1);
    // The dumped files are named after the identity of the fragment program, so draws that share
    // it share one set of files.
    const std::string frag = std::to_string(program.fragment.shader_identity);
    // Runs in the child and ends that process: exit code 0 says the first request was still lit in
    // the second frame.
    const auto child = [&] {
            Init(false);
            std::array<PicaSurfaceLightingRequest, 2> requests{Request(2), Request(2)};
            Prepare(0, 1, std::span(&record, 1), requests);
            // Written once: a second frame leaves the marker alone.
            std::ofstream(folder / (frag + ".frag")) << "marker";
            Prepare(1, 2, std::span(&record, 1), requests);
            std::exit(requests[0].allocated ? 0 : 1);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
    // Removed again so that later tests in this process don't write dumps.
    unsetenv("CORVANE_SURFACE_LIGHTING_DUMP");
    // The marker written between the two frames is still there, so the second frame did not write
    // the file again.
    EXPECT_EQ(ReadFile(folder / (frag + ".frag")), "marker");
    EXPECT_EQ(ReadFile(folder / (frag + ".vert")), program.vertex.source);
    EXPECT_EQ(ReadFile(folder / (frag + ".response.txt")), "available=1 packed_scales=12648430\n");
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) ++files;
    // The .frag, .vert and .response.txt files: two requests over two frames add no others.
    EXPECT_EQ(files, 3u);
}

}  // namespace
