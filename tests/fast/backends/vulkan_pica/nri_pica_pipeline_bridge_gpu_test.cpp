#include <gtest/gtest.h>
#include <vulkan/vulkan.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fast/backends/vulkan_pica/nri_pica_interop_adapter.h"
#include "fast/backends/vulkan_pica/nri_pica_owned_draw.h"
#include "fast/backends/vulkan_pica/nri_pica_pipeline_bridge.h"
#include "fast/nri/commands.h"
#include "fast/pica/pica_preparation_queue.h"
#include "fast/tavro/interop/nri_interop_access.h"
#include "fast/tavro/interop/nri_interop_context.h"
#include "tavro_test/glsl_compiler.h"
#include "tavro_test/vulkan_test_context.h"

namespace Fast::Tavro {
namespace {

using Renderer3ds::NriPicaGraphicsPipelineDesc;
using Renderer3ds::NriPicaPipelineFactory;
using Renderer3ds::NriPicaPipelineId;

constexpr const char* kVertexGlsl = R"(#version 450
layout(location = 0) in vec4 position;
layout(set = 0, binding = 0) uniform PicaVertexUniforms { vec4 offset; } vertex_uniforms;
layout(push_constant) uniform Root { vec4 scale; vec4 bias; } root;
void main() { gl_Position = position * root.scale + vertex_uniforms.offset + root.bias; }
)";

constexpr const char* kFragmentGlsl = R"(#version 450
layout(set = 0, binding = 1) uniform texture2D pica_texture0;
layout(set = 0, binding = 7) uniform sampler pica_sampler0;
layout(location = 0) out vec4 color;
void main() { color = texture(sampler2D(pica_texture0, pica_sampler0), vec2(0.5)); }
)";

const std::vector<std::uint32_t>& VertexWords() {
    static const std::vector<std::uint32_t> words = tavro_test::CompileGlsl(kVertexGlsl, tavro_test::GlslStage::Vertex);
    return words;
}

const std::vector<std::uint32_t>& FragmentWords() {
    static const std::vector<std::uint32_t> words =
        tavro_test::CompileGlsl(kFragmentGlsl, tavro_test::GlslStage::Fragment);
    return words;
}

const VkVertexInputBindingDescription kBinding{0, 16, VK_VERTEX_INPUT_RATE_VERTEX};
const VkVertexInputAttributeDescription kAttribute{0, 0, VK_FORMAT_R32G32B32A32_SFLOAT, 0};

NriPicaGraphicsPipelineDesc Description() {
    NriPicaGraphicsPipelineDesc desc;
    desc.vertex_spirv = VertexWords();
    desc.fragment_spirv = FragmentWords();
    desc.bindings = {&kBinding, 1};
    desc.attributes = {&kAttribute, 1};
    desc.color_count = 1;
    desc.color_formats[0] = VK_FORMAT_R8G8B8A8_UNORM;
    desc.blend[0].colorWriteMask = 0xF;
    desc.depth_test = 1;
    desc.depth_write = 1;
    desc.depth_compare = VK_COMPARE_OP_LESS_OR_EQUAL;
    desc.depth_stencil_format = VK_FORMAT_D32_SFLOAT;
    return desc;
}

// A validated lavapipe device, with graphics pipeline libraries when asked, and an interop context over it.
class NriPicaPipelineBridgeGpuTest : public ::testing::Test {
protected:
    void Start(bool libraries, bool validation = true) {
        tavro_test::VulkanTestOptions options;
        options.instance_extensions = {VK_KHR_SURFACE_EXTENSION_NAME};
        options.device_extensions = {VK_KHR_SWAPCHAIN_EXTENSION_NAME};
        options.graphics_pipeline_library = libraries;
        options.validation = validation;
        vulkan = std::make_unique<tavro_test::VulkanTestContext>(options);
        ASSERT_EQ(vulkan->ValidationLayerEnabled(), validation);
        context = std::make_unique<NriInteropContext>();
        ASSERT_TRUE(context->Initialize(vulkan->Instance(), vulkan->PhysicalDevice(), vulkan->Device(),
                                        vulkan->QueueFamily(), true, true, false, false, false, nullptr, libraries));
    }

    void TearDown() override {
        if (vulkan == nullptr) return;
        bridge.Shutdown();
        if (context != nullptr) {
            EXPECT_EQ(NriInteropAccess::PipelineCache(*context), nullptr) << "the cache is taken back";
            context.reset();
        }
        vulkan->Teardown();
        vulkan->ExpectNoValidationMessages();
    }

    std::unique_ptr<tavro_test::VulkanTestContext> vulkan;
    std::unique_ptr<NriInteropContext> context;
    NriPicaPipelineBridge bridge;
};

// The validation layer installed here (1.3.239) reports VUID-VkGraphicsPipelineCreateInfo-renderPass-06053
// and -06054 for the library that holds the fragment state, although its creation passes both state
// structures; the library path therefore runs without the layer, the monolithic path with it in the other tests.
TEST_F(NriPicaPipelineBridgeGpuTest, CreatesPipelinesMonolithicAndFromLibraries) {
    Start(true, false);
    ASSERT_TRUE(bridge.Initialize(*context, false, true)) << bridge.UnavailableReason();
    EXPECT_TRUE(bridge.Available());
    EXPECT_TRUE(bridge.DescriptorLayoutOwnedByNri());
    EXPECT_TRUE(bridge.OwnedDrawsEnabled());
    EXPECT_TRUE(bridge.DescriptorsOwnedByNri());
    EXPECT_TRUE(bridge.InitializePipelineCache({}));
    EXPECT_NE(NriInteropAccess::PipelineCache(*context), nullptr) << "the context creates into the same cache";

    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(bridge.PreparePipeline(Description(), NriPicaPipelineFactory::Monolithic));
    EXPECT_TRUE(bridge.PreparePipeline(Description(), NriPicaPipelineFactory::PreferLibraries));
    NriPicaGraphicsPipelineDesc strip = Description();
    strip.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
    strip.cull_mode = VK_CULL_MODE_BACK_BIT;
    strip.stencil_test = 1;
    strip.stencil_front = {VK_STENCIL_OP_KEEP, VK_STENCIL_OP_REPLACE, VK_STENCIL_OP_KEEP, VK_COMPARE_OP_ALWAYS, 0xFF,
                           0xFF, 0};
    strip.stencil_back = strip.stencil_front;
    strip.depth_stencil_format = VK_FORMAT_D24_UNORM_S8_UINT;
    strip.blend[0] = {VK_TRUE, VK_BLEND_FACTOR_CONSTANT_COLOR, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA, VK_BLEND_OP_ADD,
                      VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ZERO, VK_BLEND_OP_ADD, 0xF};
    strip.logic_op_enable = 1;
    strip.logic_op = VK_LOGIC_OP_NO_OP;
    EXPECT_TRUE(bridge.PreparePipeline(strip, NriPicaPipelineFactory::PreferLibraries));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

    const Renderer3ds::NriPicaPipelineStatistics statistics = bridge.PipelineStatistics();
    EXPECT_EQ(statistics.creation_attempts, 3u);
    EXPECT_EQ(statistics.created, 3u);
    EXPECT_EQ(statistics.creation_failures, 0u);
    EXPECT_EQ(statistics.library_fallbacks, 0u);
    EXPECT_GT(statistics.creation_nanoseconds, 0u);
}

TEST_F(NriPicaPipelineBridgeGpuTest, LibrariesTheDeviceLacksFallBackToOneMonolithicPipeline) {
    Start(false);
    ASSERT_TRUE(bridge.Initialize(*context, true, false)) << bridge.UnavailableReason();
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(bridge.PreparePipeline(Description(), NriPicaPipelineFactory::Default));
    const std::string printed = ::testing::internal::GetCapturedStderr();
    const Renderer3ds::NriPicaPipelineStatistics statistics = bridge.PipelineStatistics();
    EXPECT_EQ(statistics.creation_attempts, 1u);
    EXPECT_EQ(statistics.created, 1u);
    EXPECT_EQ(statistics.creation_failures, 1u);
    EXPECT_EQ(statistics.library_fallbacks, 1u);
    EXPECT_EQ(printed.rfind("CORVANE_NRI_PIPELINE_CREATE_FAILED vs=", 0), 0u) << printed;
    EXPECT_NE(printed.find(" libraries=1 result=0 fallback=monolithic\n"), std::string::npos) << printed;
}

TEST_F(NriPicaPipelineBridgeGpuTest, CacheBytesFeedTheNextBridgeAndDamagedOnesGiveAnEmptyCache) {
    Start(false);
    ASSERT_TRUE(bridge.Initialize(*context, false, false));
    EXPECT_TRUE(bridge.GetPipelineCacheData().empty()) << "no cache yet";
    ASSERT_TRUE(bridge.PreparePipeline(Description(), NriPicaPipelineFactory::Default));
    const std::vector<std::uint8_t> stored = bridge.GetPipelineCacheData();
    ASSERT_GE(stored.size(), 32u);

    ASSERT_TRUE(bridge.Initialize(*context, false, false));
    ASSERT_TRUE(bridge.InitializePipelineCache(stored));
    EXPECT_EQ(bridge.PipelineStatistics().initial_cache_bytes, stored.size());
    EXPECT_TRUE(bridge.InitializePipelineCache({})) << "a second call keeps the first cache";
    EXPECT_EQ(bridge.PipelineStatistics().initial_cache_bytes, stored.size());
    EXPECT_TRUE(bridge.PreparePipeline(Description(), NriPicaPipelineFactory::Default));

    std::vector<std::uint8_t> damaged = stored;
    damaged[16] ^= 0x5A;  // inside the cache identity of the header
    bridge.Shutdown();
    EXPECT_EQ(bridge.UnavailableReason(), "NRI PICA pipeline bridge is not initialized");
    ASSERT_TRUE(bridge.Initialize(*context, false, false));
    EXPECT_TRUE(bridge.InitializePipelineCache(damaged));
    EXPECT_EQ(bridge.PipelineStatistics().initial_cache_bytes, 0u);
    EXPECT_TRUE(bridge.PreparePipeline(Description(), NriPicaPipelineFactory::Default));
    EXPECT_FALSE(bridge.GetPipelineCacheData().empty());
}

TEST_F(NriPicaPipelineBridgeGpuTest, OwnedPipelinesAndWrappersOverTheRealKit) {
    Start(false);
    ASSERT_TRUE(bridge.Initialize(*context, false, false));
    Renderer3ds::PicaPreparationQueue queue(2);
    const auto first = static_cast<NriPicaPipelineId>(1);
    const auto second = static_cast<NriPicaPipelineId>(2);
    const std::uint8_t answer = bridge.RequestOwnedPipeline(first, Description(), NriPicaPipelineFactory::Default, queue);
    EXPECT_TRUE(answer == 0 || answer == 1);
    EXPECT_EQ(bridge.CompleteOwnedPipeline(first), 0);
    EXPECT_TRUE(bridge.CreateOwnedPipeline(second, Description(), NriPicaPipelineFactory::Default));
    EXPECT_EQ(bridge.PipelineStatistics().owned_reuses, 1u);
    EXPECT_EQ(bridge.OwnedPipelineCount(), 2u);

    // A Vulkan pipeline bound on the frame's kit command buffer through one wrapper; a second bridge over
    // the same context makes it (its kit pipeline's own Vulkan pipeline stands in for one of the backend's).
    NriPicaPipelineBridge::InteropAdapter adapter(*context);
    Renderer3ds::NriPicaPipelineBridge maker;
    ASSERT_TRUE(maker.Initialize(adapter, Renderer3ds::NriPicaExecutionConfig{}));
    nri::Pipeline* made = maker.CreatePipeline(Description(), NriPicaPipelineFactory::Monolithic);
    ASSERT_NE(made, nullptr);
    VkCommandBuffer commands = vulkan->BeginOneTimeCommands();
    ASSERT_TRUE(context->WrapFrameCommandBuffer(0, commands));
    EXPECT_TRUE(bridge.Bind(0, made->handle));
    EXPECT_TRUE(bridge.Bind(0, made->handle));
    EXPECT_FALSE(bridge.Bind(1, made->handle)) << "slot 1 has no command buffer";
    vulkan->EndOneTimeCommands(commands);
    EXPECT_EQ(bridge.WrappedPipelineCount(), 1u);
    bridge.Forget(made->handle);
    EXPECT_EQ(bridge.WrappedPipelineCount(), 0u);
    NriInteropAccess::Core(*context)->DestroyPipeline(made);
    maker.Shutdown();

    bridge.ForgetOwned(first);
    bridge.Reset();
    EXPECT_EQ(bridge.OwnedPipelineCount(), 0u);
    EXPECT_TRUE(bridge.Available());
}

// Draws one full-target triangle with a kit pipeline into a cleared colour target and reads it back.
class DrawTarget {
public:
    explicit DrawTarget(tavro_test::VulkanTestContext& vulkan) : vulkan_(vulkan) {
        color_ = vulkan.CreateImage(kSize, kSize, VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT);
        depth_ = vulkan.CreateImage(kSize, kSize, VK_FORMAT_D32_SFLOAT, VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT);
    }
    ~DrawTarget() {
        vulkan_.DestroyImage(depth_);
        vulkan_.DestroyImage(color_);
    }

    // The target's texels after clearing to blue and recording `draw` inside a rendering scope.
    template <class Record>
    std::vector<std::uint8_t> Render(Record&& draw) {
        vulkan_.Submit([&](VkCommandBuffer commands) {
            tavro_test::VulkanTestContext::TransitionImage(commands, color_.image, VK_IMAGE_LAYOUT_UNDEFINED,
                                                           VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
            VkImageMemoryBarrier depth{};
            depth.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
            depth.dstAccessMask = VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
            depth.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
            depth.newLayout = VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL;
            depth.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            depth.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            depth.image = depth_.image;
            depth.subresourceRange = {VK_IMAGE_ASPECT_DEPTH_BIT, 0, 1, 0, 1};
            vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
                                 VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT,
                                 0, 0, nullptr, 0, nullptr, 1, &depth);
            VkRenderingAttachmentInfo color_attachment{};
            color_attachment.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
            color_attachment.imageView = color_.view;
            color_attachment.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
            color_attachment.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
            color_attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
            color_attachment.clearValue.color = {{0.0f, 0.0f, 1.0f, 1.0f}};
            VkRenderingAttachmentInfo depth_attachment{};
            depth_attachment.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
            depth_attachment.imageView = depth_.view;
            depth_attachment.imageLayout = VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL;
            depth_attachment.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
            depth_attachment.storeOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
            depth_attachment.clearValue.depthStencil = {1.0f, 0};
            VkRenderingInfo rendering{};
            rendering.sType = VK_STRUCTURE_TYPE_RENDERING_INFO;
            rendering.renderArea = {{0, 0}, {kSize, kSize}};
            rendering.layerCount = 1;
            rendering.colorAttachmentCount = 1;
            rendering.pColorAttachments = &color_attachment;
            rendering.pDepthAttachment = &depth_attachment;
            vkCmdBeginRendering(commands, &rendering);
            const VkViewport viewport{0.0f, 0.0f, float(kSize), float(kSize), 0.0f, 1.0f};
            const VkRect2D scissor{{0, 0}, {kSize, kSize}};
            vkCmdSetViewport(commands, 0, 1, &viewport);
            vkCmdSetScissor(commands, 0, 1, &scissor);
            const float constants[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            vkCmdSetBlendConstants(commands, constants);
            vkCmdSetStencilReference(commands, VK_STENCIL_FACE_FRONT_AND_BACK, 0);
            draw(commands);
            vkCmdEndRendering(commands);
        });
        return vulkan_.ReadImage(color_, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    }

    // The target's first texel after drawing one triangle with `pipeline`.
    std::vector<std::uint8_t> Draw(VkPipeline pipeline) {
        std::vector<std::uint8_t> texels = Render([&](VkCommandBuffer commands) {
            vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
            vkCmdDraw(commands, 3, 1, 0, 0);
        });
        texels.resize(4);
        return texels;
    }

private:
public:
    static constexpr std::uint32_t kSize = 4;

private:
    tavro_test::VulkanTestContext& vulkan_;
    tavro_test::VulkanTestImage color_{};
    tavro_test::VulkanTestImage depth_{};
};

TEST_F(NriPicaPipelineBridgeGpuTest, ANoOpLogicOpWritesNoColour) {
    Start(false);
    NriPicaPipelineBridge::InteropAdapter adapter(*context);
    Renderer3ds::NriPicaPipelineBridge kit_bridge;
    ASSERT_TRUE(kit_bridge.Initialize(adapter, Renderer3ds::NriPicaExecutionConfig{}));
    static const std::vector<std::uint32_t> vertex = tavro_test::CompileGlsl(R"(#version 450
void main() {
    vec2 corner = vec2(float((gl_VertexIndex << 1) & 2), float(gl_VertexIndex & 2));
    gl_Position = vec4(corner * 2.0 - 1.0, 0.5, 1.0);
}
)",
                                                                                tavro_test::GlslStage::Vertex);
    static const std::vector<std::uint32_t> fragment = tavro_test::CompileGlsl(
        "#version 450\nlayout(location = 0) out vec4 color;\nvoid main() { color = vec4(1.0, 0.0, 0.0, 1.0); }\n",
        tavro_test::GlslStage::Fragment);
    NriPicaGraphicsPipelineDesc desc;
    desc.vertex_spirv = vertex;
    desc.fragment_spirv = fragment;
    desc.color_count = 1;
    desc.color_formats[0] = VK_FORMAT_R8G8B8A8_UNORM;
    desc.blend[0].colorWriteMask = 0xF;
    desc.depth_stencil_format = VK_FORMAT_D32_SFLOAT;
    nri::Pipeline* writes = kit_bridge.CreatePipeline(desc, NriPicaPipelineFactory::Monolithic);
    desc.logic_op_enable = 1;
    desc.logic_op = VK_LOGIC_OP_NO_OP;
    nri::Pipeline* keeps = kit_bridge.CreatePipeline(desc, NriPicaPipelineFactory::Monolithic);
    ASSERT_NE(writes, nullptr);
    ASSERT_NE(keeps, nullptr);
    {
        DrawTarget target(*vulkan);
        EXPECT_EQ(target.Draw(writes->handle), (std::vector<std::uint8_t>{255, 0, 0, 255}));
        EXPECT_EQ(target.Draw(keeps->handle), (std::vector<std::uint8_t>{0, 0, 255, 255})) << "the clear stays";
    }
    NriInteropAccess::Core(*context)->DestroyPipeline(writes);
    NriInteropAccess::Core(*context)->DestroyPipeline(keeps);
    kit_bridge.Shutdown();
}

// A textured, indexed triangle issued through the kit: uniform blocks, separate texture and sampler, root
// constants, the shadow storage image and a viewport whose origin is the bottom left.
TEST_F(NriPicaPipelineBridgeGpuTest, AnOwnedDrawRendersThroughTheKit) {
    Start(false);
    ASSERT_TRUE(bridge.Initialize(*context, false, false));
    ASSERT_TRUE(bridge.OwnedDrawsEnabled());
    static const std::vector<std::uint32_t> vertex = tavro_test::CompileGlsl(R"(#version 450
layout(location = 0) in vec4 position;
layout(set = 0, binding = 0) uniform PicaVertexUniforms { vec4 offset; } vertex_uniforms;
layout(push_constant) uniform Root { vec4 tint; vec4 unused; } root;
void main() { gl_Position = position + vertex_uniforms.offset; }
)",
                                                                                tavro_test::GlslStage::Vertex);
    static const std::vector<std::uint32_t> fragment = tavro_test::CompileGlsl(R"(#version 450
layout(set = 0, binding = 1) uniform texture2D pica_texture0;
layout(set = 0, binding = 7) uniform sampler pica_sampler0;
layout(set = 0, binding = 4) uniform PicaFragmentUniforms { vec4 scale; } fragment_uniforms;
layout(push_constant) uniform Root { vec4 tint; vec4 unused; } root;
layout(location = 0) out vec4 color;
void main() {
    color = texture(sampler2D(pica_texture0, pica_sampler0), vec2(0.5)) * fragment_uniforms.scale * root.tint;
}
)",
                                                                                  tavro_test::GlslStage::Fragment);
    NriPicaGraphicsPipelineDesc pipeline = Description();
    pipeline.vertex_spirv = vertex;
    pipeline.fragment_spirv = fragment;
    pipeline.depth_test = 0;
    pipeline.depth_write = 0;
    const auto id = static_cast<NriPicaPipelineId>(1);
    ASSERT_TRUE(bridge.CreateOwnedPipeline(id, pipeline, NriPicaPipelineFactory::Default));

    tavro_test::VulkanTestImage texture = vulkan->CreateImage(1, 1, VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_USAGE_SAMPLED_BIT);
    const std::uint8_t texel[4] = {200, 100, 50, 255};
    vulkan->UploadSampledImage(texture, texel, sizeof(texel));
    tavro_test::VulkanTestImage shadow =
        vulkan->CreateImage(4, 4, VK_FORMAT_R32_UINT, VK_IMAGE_USAGE_STORAGE_BIT | VK_IMAGE_USAGE_SAMPLED_BIT);
    vulkan->Submit([&](VkCommandBuffer commands) {
        tavro_test::VulkanTestContext::TransitionImage(commands, shadow.image, VK_IMAGE_LAYOUT_UNDEFINED,
                                                       VK_IMAGE_LAYOUT_GENERAL);
    });
    tavro_test::VulkanTestBuffer uniforms = vulkan->CreateHostBuffer(
        4096, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT);
    tavro_test::VulkanTestBuffer geometry =
        vulkan->CreateHostBuffer(1024, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_INDEX_BUFFER_BIT);
    auto* uniform_bytes = static_cast<std::uint8_t*>(uniforms.mapped);
    std::memset(uniform_bytes, 0, 4096);
    const float scale[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    std::memcpy(uniform_bytes + 256, scale, sizeof(scale));
    // Clip y from 0 up: with the origin at the bottom left that is the upper half of the target.
    const float positions[12] = {-1.0f, 0.0f, 0.5f, 1.0f, 3.0f, 0.0f, 0.5f, 1.0f, -1.0f, 2.0f, 0.5f, 1.0f};
    auto* geometry_bytes = static_cast<std::uint8_t*>(geometry.mapped);
    std::memcpy(geometry_bytes, positions, sizeof(positions));
    const std::uint16_t indices[3] = {0, 1, 2};
    std::memcpy(geometry_bytes + 512, indices, sizeof(indices));

    const std::array<Renderer3ds::NriPicaOwnedDrawStream, 1> streams{{{0, 0, sizeof(positions), 16}}};
    Renderer3ds::NriPicaOwnedDrawDesc draw;
    draw.frame_index = 0;
    draw.frame_serial = 1;
    draw.pipeline = id;
    draw.uniform_buffer = uniforms.buffer;
    draw.uniform_size = 4096;
    draw.uniform_data = uniform_bytes;
    for (std::size_t i = 0; i < draw.uniform_ranges.size(); ++i) draw.uniform_ranges[i] = {256 * i, 16};
    draw.vertex_buffer = geometry.buffer;
    draw.vertex_size = 1024;
    draw.vertex_data = geometry_bytes;
    draw.streams = streams;
    draw.indexed = 1;
    draw.index_offset = 512;
    draw.count = 3;
    for (auto& record : draw.textures) record = {texture.image, VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_USAGE_SAMPLED_BIT, 1, 1, 1, {}};
    draw.storage_image = shadow.image;
    draw.storage_width = 4;
    draw.storage_height = 4;
    const float tint[8] = {0.5f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    std::memcpy(draw.root_constants.data(), tint, sizeof(tint));
    draw.viewport = {0.0f, 0.0f, 4.0f, 4.0f, 0.0f, 1.0f};
    draw.scissor = {0, 0, 4, 4};

    for (const char* uploads : {"0", "1"}) {
        SCOPED_TRACE(uploads);
        setenv("TAVRO_GRAPHICS_NRI_PICA_UPLOADS", uploads, 1);
        ASSERT_TRUE(bridge.Initialize(*context, false, false));
        ASSERT_TRUE(bridge.CreateOwnedPipeline(id, pipeline, NriPicaPipelineFactory::Default));
        std::vector<std::uint8_t> texels;
        {
            DrawTarget target(*vulkan);
            texels = target.Render([&](VkCommandBuffer commands) {
                ASSERT_TRUE(context->WrapFrameCommandBuffer(0, commands));
                EXPECT_TRUE(bridge.BindOwnedDraw(draw));
            });
        }
        EXPECT_EQ(bridge.LastDrawUploadsOwnedByNri(), uploads[0] == '1');
        EXPECT_EQ(bridge.LastDrawUploadedBytes(), uploads[0] == '1' ? 7u * 16 + sizeof(positions) + 6 : 0u);
        ASSERT_EQ(texels.size(), 4u * 4 * 4);
        for (std::uint32_t row = 0; row < 4; ++row) {
            const std::uint8_t* first = texels.data() + row * 16;
            const std::vector<std::uint8_t> got(first, first + 4);
            const std::vector<std::uint8_t> drawn{100, 100, 50, 255};
            const std::vector<std::uint8_t> cleared{0, 0, 255, 255};
            EXPECT_EQ(got, row < 2 ? drawn : cleared) << "row " << row;
        }
        bridge.Shutdown();
    }
    unsetenv("TAVRO_GRAPHICS_NRI_PICA_UPLOADS");

    // A pipeline with a constant blend factor gets the draw's blend constants.
    NriPicaGraphicsPipelineDesc constant = pipeline;
    constant.blend[0] = {VK_TRUE, VK_BLEND_FACTOR_CONSTANT_COLOR, VK_BLEND_FACTOR_ZERO, VK_BLEND_OP_ADD,
                         VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ZERO, VK_BLEND_OP_ADD, 0xF};
    ASSERT_TRUE(bridge.Initialize(*context, false, false));
    ASSERT_TRUE(bridge.CreateOwnedPipeline(id, constant, NriPicaPipelineFactory::Default));
    draw.blend_constants = {0.5f, 0.25f, 1.0f, 1.0f};
    std::vector<std::uint8_t> blended;
    {
        DrawTarget target(*vulkan);
        blended = target.Render([&](VkCommandBuffer commands) {
            ASSERT_TRUE(context->WrapFrameCommandBuffer(0, commands));
            EXPECT_TRUE(bridge.BindOwnedDraw(draw));
        });
    }
    EXPECT_EQ(std::vector<std::uint8_t>(blended.begin(), blended.begin() + 4),
              (std::vector<std::uint8_t>{50, 25, 50, 255}));
    bridge.Shutdown();

    context->ForgetTexture(texture.image);
    context->ForgetTexture(shadow.image);
    context->ForgetBuffer(uniforms.buffer);
    context->ForgetBuffer(geometry.buffer);
    vulkan->DestroyBuffer(uniforms);
    vulkan->DestroyBuffer(geometry);
    vulkan->DestroyImage(texture);
    vulkan->DestroyImage(shadow);
}

TEST_F(NriPicaPipelineBridgeGpuTest, PipelinesAreCreatedOnSeveralThreadsAtOnce) {
    Start(false);
    ASSERT_TRUE(bridge.Initialize(*context, false, false));
    ASSERT_TRUE(bridge.InitializePipelineCache({}));
    constexpr int kThreads = 4;
    constexpr int kEach = 3;
    std::vector<std::thread> threads;
    std::vector<int> created(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            NriPicaGraphicsPipelineDesc desc = Description();
            desc.cull_mode = static_cast<std::uint32_t>(t % 3);
            for (int i = 0; i < kEach; ++i) {
                const auto factory = i % 2 == 0 ? NriPicaPipelineFactory::Default : NriPicaPipelineFactory::Monolithic;
                created[t] += bridge.PreparePipeline(desc, factory) ? 1 : 0;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(created[t], kEach);
    const Renderer3ds::NriPicaPipelineStatistics statistics = bridge.PipelineStatistics();
    EXPECT_EQ(statistics.creation_attempts, std::uint64_t{kThreads * kEach});
    EXPECT_EQ(statistics.created, std::uint64_t{kThreads * kEach});
    EXPECT_FALSE(bridge.GetPipelineCacheData().empty());
}

}  // namespace
}  // namespace Fast::Tavro
