/*
 * Runs the pipeline bridge on a Vulkan device under the validation layer and judges it by
 * statistics, cache contents and rendered texels. The fixture starts the device and an interop
 * context, each test initialises the bridge over that context, and TearDown releases them in
 * reverse. Draw tests render into a small target cleared to blue, read it back and compare it with
 * fixed values or with a hand-written Vulkan pipeline. An owned draw needs its pipeline created
 * under an id and the frame's command buffer wrapped for its slot first.
 */
#include <gtest/gtest.h>
#include <vulkan/vulkan.h>

#include <cstdint>
#include <array>
#include <cmath>
#include <cstring>
#include <span>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fast/backends/vulkan_pica/nri_pica_interop_adapter.h"
#include "fast/backends/vulkan_pica/nri_pica_owned_draw.h"
#include "fast/backends/vulkan_pica/nri_pica_pipeline_bridge.h"
#include "fast/nri/commands.h"
#include "fast/nri/corvane_nri/vulkan_pass_pipelines.h"
#include "fast/pica/pica_nri_vertex_layout.h"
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

// The position is multiplied by root.scale, w included, so root constants left at zero collapse
// the triangle. A draw with this shader has to set scale, as the frame slot test does.
constexpr const char* kVertexGlsl = R"(#version 450
layout(location = 0) in vec4 position;
layout(set = 0, binding = 0) uniform PicaVertexUniforms { vec4 offset; } vertex_uniforms;
layout(push_constant) uniform Root { vec4 scale; vec4 bias; } root;
void main() { gl_Position = position * root.scale + vertex_uniforms.offset + root.bias; }
)";

// Texture and sampler are separate bindings, 1 and 7. The sample point is fixed at the centre, so
// the vertex shader needs no outputs.
constexpr const char* kFragmentGlsl = R"(#version 450
layout(set = 0, binding = 1) uniform texture2D pica_texture0;
layout(set = 0, binding = 7) uniform sampler pica_sampler0;
layout(location = 0) out vec4 color;
void main() { color = texture(sampler2D(pica_texture0, pica_sampler0), vec2(0.5)); }
)";

// The function-local static compiles the source on first use, and C++ runs that initialisation
// once even when several threads call GpuDescription together. The vector lives until the program
// ends, so descriptions may keep a view of its words.
const std::vector<std::uint32_t>& VertexWords() {
    static const std::vector<std::uint32_t> words = tavro_test::CompileGlsl(kVertexGlsl, tavro_test::GlslStage::Vertex);
    return words;
}

const std::vector<std::uint32_t>& FragmentWords() {
    static const std::vector<std::uint32_t> words =
        tavro_test::CompileGlsl(kFragmentGlsl, tavro_test::GlslStage::Fragment);
    return words;
}

// One vec4 per vertex, 16 bytes apart. Both constants sit at namespace scope because
// GpuDescription hands out spans that point at them.
const VkVertexInputBindingDescription kBinding{0, 16, VK_VERTEX_INPUT_RATE_VERTEX};
const VkVertexInputAttributeDescription kAttribute{0, 0, VK_FORMAT_R32G32B32A32_SFLOAT, 0};

// Builds the base description that many tests vary by changing fields on their copy. It owns no
// shader words or vertex input, just views of objects with static lifetime.
NriPicaGraphicsPipelineDesc GpuDescription() {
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

// The same without depth test, with other shaders.
NriPicaGraphicsPipelineDesc DescriptionWithoutDepth(std::span<const std::uint32_t> vertex,
                                                    std::span<const std::uint32_t> fragment) {
    NriPicaGraphicsPipelineDesc desc = GpuDescription();
    desc.vertex_spirv = vertex;
    desc.fragment_spirv = fragment;
    // Depth use is off but depth_stencil_format stays, because DrawTarget renders with a depth
    // attachment and a pipeline's formats must match those of the rendering scope.
    desc.depth_test = 0;
    desc.depth_write = 0;
    return desc;
}

// A validated lavapipe device, with graphics pipeline libraries when asked, and an interop context over it.
class NriPicaPipelineBridgeGpuTest : public ::testing::Test {
protected:
    // Brings up the device first and the context over its handles second. The libraries flag goes
    // both to the device and to the context, so that the two agree on whether pipeline libraries
    // can be used.
    void Start(bool libraries, bool validation = true) {
        tavro_test::VulkanTestOptions options;
        options.instance_extensions = {VK_KHR_SURFACE_EXTENSION_NAME};
        options.device_extensions = {VK_KHR_SWAPCHAIN_EXTENSION_NAME};
        options.graphics_pipeline_library = libraries;
        options.validation = validation;
        vulkan = std::make_unique<tavro_test::VulkanTestContext>(options);
        // Without this check a machine lacking the validation layer would run the tests and report
        // no messages, which would look like success.
        ASSERT_EQ(vulkan->ValidationLayerEnabled(), validation);
        context = std::make_unique<NriInteropContext>();
        ASSERT_TRUE(context->Initialize(vulkan->Instance(), vulkan->PhysicalDevice(), vulkan->Device(),
                                        vulkan->QueueFamily(), true, true, false, false, false, nullptr, libraries));
    }

    // Takes things down against the order of creation: the bridge gives up its objects in the
    // context, the context goes before the device, and the messages are checked last so that those
    // raised during device teardown count as well. A null vulkan means that no device was made and
    // there is nothing to undo.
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

    // Declared in order of dependence. Members are destroyed in reverse, so the bridge goes before
    // the context and the context before the device when TearDown has not already released them.
    std::unique_ptr<tavro_test::VulkanTestContext> vulkan;
    std::unique_ptr<NriInteropContext> context;
    // This is the bridge of the Tavro namespace, initialised from an interop context. Renderer3ds
    // has a class of the same name that works over an adapter; tests that need a raw kit pipeline
    // create one of those as well.
    NriPicaPipelineBridge bridge;
};

// Both paths run under the validation layer: library creation must be as valid as the monolithic one.
TEST_F(NriPicaPipelineBridgeGpuTest, CreatesPipelinesMonolithicAndFromLibraries) {
    Start(true);
    ASSERT_TRUE(bridge.Initialize(*context, false, true)) << bridge.UnavailableReason();
    EXPECT_TRUE(bridge.Available());
    EXPECT_TRUE(bridge.DescriptorLayoutOwnedByNri());
    EXPECT_TRUE(bridge.OwnedDrawsEnabled());
    EXPECT_TRUE(bridge.DescriptorsOwnedByNri());
    EXPECT_TRUE(bridge.InitializePipelineCache({}));
    EXPECT_NE(NriInteropAccess::PipelineCache(*context), nullptr) << "the context creates into the same cache";

    ::testing::internal::CaptureStderr();
    // The same description goes through both factories, so a failure of one alone points at that
    // creation path and not at the state in the description.
    EXPECT_TRUE(bridge.PreparePipeline(GpuDescription(), NriPicaPipelineFactory::Monolithic));
    EXPECT_TRUE(bridge.PreparePipeline(GpuDescription(), NriPicaPipelineFactory::PreferLibraries));
    NriPicaGraphicsPipelineDesc strip = GpuDescription();
    strip.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
    strip.cull_mode = VK_CULL_MODE_BACK_BIT;
    strip.stencil_test = 1;
    strip.stencil_front = {VK_STENCIL_OP_KEEP, VK_STENCIL_OP_REPLACE, VK_STENCIL_OP_KEEP, VK_COMPARE_OP_ALWAYS, 0xFF,
                           0xFF, 0};
    strip.stencil_back = strip.stencil_front;
    // The base format D32_SFLOAT has no stencil aspect, so the stencil test needs a combined
    // format.
    strip.depth_stencil_format = VK_FORMAT_D24_UNORM_S8_UINT;
    strip.blend[0] = {VK_TRUE, VK_BLEND_FACTOR_CONSTANT_COLOR, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA, VK_BLEND_OP_ADD,
                      VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ZERO, VK_BLEND_OP_ADD, 0xF};
    strip.logic_op_enable = 1;
    strip.logic_op = VK_LOGIC_OP_NO_OP;
    EXPECT_TRUE(bridge.PreparePipeline(strip, NriPicaPipelineFactory::PreferLibraries));
    // Nothing failed; the only lines are the two shader parts, which the second library pipeline shares
    // (its cull mode and stencil state are dynamic).
    const std::string printed = ::testing::internal::GetCapturedStderr();
    // With position 0, rfind matches at the very start or not at all, which makes it a prefix test
    // that does not scan the rest of the text.
    EXPECT_EQ(printed.rfind("CORVANE_NRI_GPL_SHADER_PART_CREATED part=1 ms=", 0), 0u) << printed;
    const std::size_t second = printed.find("\nCORVANE_NRI_GPL_SHADER_PART_CREATED part=2 ms=");
    ASSERT_NE(second, std::string::npos) << printed;
    // The match for the second line begins with the newline that ends the first, so the search
    // goes on from second + 1. The next newline has to be the last character, which proves that
    // there are exactly two lines.
    EXPECT_EQ(printed.find('\n', second + 1), printed.size() - 1) << printed;

    const Renderer3ds::NriPicaPipelineStatistics statistics = bridge.PipelineStatistics();
    EXPECT_EQ(statistics.creation_attempts, 3u);
    EXPECT_EQ(statistics.created, 3u);
    EXPECT_EQ(statistics.creation_failures, 0u);
    EXPECT_EQ(statistics.library_fallbacks, 0u);
    EXPECT_GT(statistics.creation_nanoseconds, 0u);
}

// The bridge is asked for libraries on a device started without them. The failed library try and
// the monolithic retry belong to one request, so the counters read one attempt, one failure, one
// fallback and one created pipeline.
TEST_F(NriPicaPipelineBridgeGpuTest, LibrariesTheDeviceLacksFallBackToOneMonolithicPipeline) {
    Start(false);
    ASSERT_TRUE(bridge.Initialize(*context, true, false)) << bridge.UnavailableReason();
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(bridge.PreparePipeline(GpuDescription(), NriPicaPipelineFactory::Default));
    const std::string printed = ::testing::internal::GetCapturedStderr();
    const Renderer3ds::NriPicaPipelineStatistics statistics = bridge.PipelineStatistics();
    EXPECT_EQ(statistics.creation_attempts, 1u);
    EXPECT_EQ(statistics.created, 1u);
    EXPECT_EQ(statistics.creation_failures, 1u);
    EXPECT_EQ(statistics.library_fallbacks, 1u);
    EXPECT_EQ(printed.rfind("CORVANE_NRI_PIPELINE_CREATE_FAILED vs=", 0), 0u) << printed;
    // The line is matched in two pieces, which leaves the text between vs= and libraries=
    // unchecked.
    EXPECT_NE(printed.find(" libraries=1 result=0 fallback=monolithic\n"), std::string::npos) << printed;
}

// Takes the cache through three lives: made by the first pipeline, fed into a re-initialised
// bridge, and refused after one byte is changed. initial_cache_bytes tells the cases apart, since
// InitializePipelineCache returns true for good and damaged data alike.
TEST_F(NriPicaPipelineBridgeGpuTest, CacheBytesFeedTheNextBridgeAndDamagedOnesGiveAnEmptyCache) {
    Start(false);
    ASSERT_TRUE(bridge.Initialize(*context, false, false));
    EXPECT_TRUE(bridge.GetPipelineCacheData().empty()) << "no cache yet";
    // Creating a pipeline makes the cache without an earlier InitializePipelineCache call, so the
    // bytes read next are not empty.
    ASSERT_TRUE(bridge.PreparePipeline(GpuDescription(), NriPicaPipelineFactory::Default));
    const std::vector<std::uint8_t> stored = bridge.GetPipelineCacheData();
    // A Vulkan pipeline cache starts with a 32-byte header: 16 bytes for size, version, vendor and
    // device, then the 16-byte cache UUID. The bound also keeps the write to byte 16 below inside
    // the vector.
    ASSERT_GE(stored.size(), 32u);

    // Initialising again without a Shutdown starts from a fresh state. The cache of the first
    // round is gone, so the stored bytes are taken.
    ASSERT_TRUE(bridge.Initialize(*context, false, false));
    ASSERT_TRUE(bridge.InitializePipelineCache(stored));
    EXPECT_EQ(bridge.PipelineStatistics().initial_cache_bytes, stored.size());
    EXPECT_TRUE(bridge.InitializePipelineCache({})) << "a second call keeps the first cache";
    EXPECT_EQ(bridge.PipelineStatistics().initial_cache_bytes, stored.size());
    EXPECT_TRUE(bridge.PreparePipeline(GpuDescription(), NriPicaPipelineFactory::Default));

    std::vector<std::uint8_t> damaged = stored;
    // Byte 16 is the first byte of the UUID. XOR with a non-zero value changes it whatever it
    // held, so the header no longer names this device's cache.
    damaged[16] ^= 0x5A;  // inside the cache identity of the header
    bridge.Shutdown();
    EXPECT_EQ(bridge.UnavailableReason(), "NRI PICA pipeline bridge is not initialized");
    ASSERT_TRUE(bridge.Initialize(*context, false, false));
    // Damaged bytes are not an error for the caller: the call succeeds with an empty cache,
    // recorded as 0 initial bytes, and pipelines are still created and stored in it.
    EXPECT_TRUE(bridge.InitializePipelineCache(damaged));
    EXPECT_EQ(bridge.PipelineStatistics().initial_cache_bytes, 0u);
    EXPECT_TRUE(bridge.PreparePipeline(GpuDescription(), NriPicaPipelineFactory::Default));
    EXPECT_FALSE(bridge.GetPipelineCacheData().empty());
}

// Goes through an owned pipeline requested on a queue, reuse of an equal description under another
// id, and the wrappers made for Vulkan pipelines that the bridge did not create.
TEST_F(NriPicaPipelineBridgeGpuTest, OwnedPipelinesAndWrappersOverTheRealKit) {
    Start(false);
    ASSERT_TRUE(bridge.Initialize(*context, false, false));
    Renderer3ds::PicaPreparationQueue queue(2);
    const auto first = static_cast<NriPicaPipelineId>(1);
    const auto second = static_cast<NriPicaPipelineId>(2);
    // Either answer is accepted, so the test does not depend on how far the queue's workers have
    // come. CompleteOwnedPipeline then has to return 0 before the counts are checked.
    const std::uint8_t answer = bridge.RequestOwnedPipeline(first, GpuDescription(), NriPicaPipelineFactory::Default, queue);
    EXPECT_TRUE(answer == 0 || answer == 1);
    EXPECT_EQ(bridge.CompleteOwnedPipeline(first), 0);
    // The second id has the description of the first, which counts as one reuse, yet the two ids
    // count as two owned pipelines.
    EXPECT_TRUE(bridge.CreateOwnedPipeline(second, GpuDescription(), NriPicaPipelineFactory::Default));
    EXPECT_EQ(bridge.PipelineStatistics().owned_reuses, 1u);
    EXPECT_EQ(bridge.OwnedPipelineCount(), 2u);

    // A Vulkan pipeline bound on the frame's kit command buffer through one wrapper; a second bridge over
    // the same context makes it (its kit pipeline's own Vulkan pipeline stands in for one of the backend's).
    NriPicaPipelineBridge::InteropAdapter adapter(*context);
    Renderer3ds::NriPicaPipelineBridge maker;
    ASSERT_TRUE(maker.Initialize(adapter, Renderer3ds::NriPicaExecutionConfig{}));
    // The pipeline is handed to the caller, who destroys it through the kit's core interface
    // below. made->handle is the Vulkan pipeline inside it.
    nri::Pipeline* made = maker.CreatePipeline(GpuDescription(), NriPicaPipelineFactory::Monolithic);
    ASSERT_NE(made, nullptr);
    VkCommandBuffer commands = vulkan->BeginOneTimeCommands();
    // Bind records into the command buffer wrapped for the given slot, so the wrap has to come
    // first. Slot 0 gets one here and slot 1 does not, which is why Bind fails there.
    ASSERT_TRUE(context->WrapFrameCommandBuffer(0, commands));
    EXPECT_TRUE(bridge.Bind(0, made->handle));
    // Binding the same handle again must find the first wrapper; the count checked after recording
    // is 1, not 2.
    EXPECT_TRUE(bridge.Bind(0, made->handle));
    EXPECT_FALSE(bridge.Bind(1, made->handle)) << "slot 1 has no command buffer";
    vulkan->EndOneTimeCommands(commands);
    EXPECT_EQ(bridge.WrappedPipelineCount(), 1u);
    // The wrapper is dropped before the pipeline it refers to is destroyed. A later pipeline may
    // get the same handle value, and a leftover wrapper would then stand for the wrong one.
    bridge.Forget(made->handle);
    EXPECT_EQ(bridge.WrappedPipelineCount(), 0u);
    NriInteropAccess::Core(*context)->DestroyPipeline(made);
    maker.Shutdown();

    bridge.ForgetOwned(first);
    // Reset removes the remaining owned pipeline but leaves the bridge initialised, unlike
    // Shutdown, after which it reports that it is not.
    bridge.Reset();
    EXPECT_EQ(bridge.OwnedPipelineCount(), 0u);
    EXPECT_TRUE(bridge.Available());
}

// Draws one full-target triangle with a kit pipeline into a cleared colour target and reads it back.
class DrawTarget {
public:
    // A depth format with stencil is cleared to stencil value `stencil`.
    explicit DrawTarget(tavro_test::VulkanTestContext& vulkan, std::uint32_t size = 4,
                        VkFormat depth_format = VK_FORMAT_D32_SFLOAT, std::uint32_t stencil = 0)
        : size_(size), stencil_(stencil), vulkan_(vulkan) {
        color_ = vulkan.CreateImage(size, size, VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT);
        depth_ = vulkan.CreateImage(size, size, depth_format, VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT);
    }
    // The images go at once, so work that renders into them must have finished. The frame slot
    // test waits for both fences before it lets its targets go.
    ~DrawTarget() {
        vulkan_.DestroyImage(depth_);
        vulkan_.DestroyImage(color_);
    }

    // The target's texels after clearing to blue and recording `draw` inside a rendering scope.
    template <class Draw>
    std::vector<std::uint8_t> Render(Draw&& draw) {
        // Read takes the image in the attachment layout that Record leaves it in, so the two have
        // to change together.
        vulkan_.Submit([&](VkCommandBuffer commands) { Record(commands, draw); });
        return Read();
    }
    std::vector<std::uint8_t> Read() { return vulkan_.ReadImage(color_, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL); }

    // Records the clear and `draw` inside a rendering scope on `commands`.
    template <class Draw>
    void Record(VkCommandBuffer commands, Draw&& draw) {
        // Stencil is recognised by this one format. PlainPipeline makes the same comparison, so
        // another combined format has to be added in both places.
        const bool stencil = depth_.format == VK_FORMAT_D32_SFLOAT_S8_UINT;
        {
            // Starting from UNDEFINED drops the old contents, which does no harm because the
            // attachment is cleared on load. It also lets one target be recorded again, whatever
            // layout the previous pass left.
            tavro_test::VulkanTestContext::TransitionImage(commands, color_.image, VK_IMAGE_LAYOUT_UNDEFINED,
                                                           VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
            VkImageMemoryBarrier depth{};
            depth.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
            depth.dstAccessMask = VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
            depth.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
            depth.newLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
            depth.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            depth.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            depth.image = depth_.image;
            // A barrier on a combined image names both aspects, while naming stencil for a
            // depth-only image is invalid, so the bit depends on the format.
            depth.subresourceRange = {VkImageAspectFlags(VK_IMAGE_ASPECT_DEPTH_BIT | (stencil ? VK_IMAGE_ASPECT_STENCIL_BIT : 0)),
                                      0, 1, 0, 1};
            // Depth may be tested before or after the fragment shader, so the barrier covers both
            // stages.
            vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
                                 VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT,
                                 0, 0, nullptr, 0, nullptr, 1, &depth);
            VkRenderingAttachmentInfo color_attachment{};
            color_attachment.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
            color_attachment.imageView = color_.view;
            color_attachment.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
            color_attachment.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
            color_attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
            // Opaque blue, read back as 0, 0, 255, 255. The tests take this value as the sign of a
            // texel that was not drawn.
            color_attachment.clearValue.color = {{0.0f, 0.0f, 1.0f, 1.0f}};
            VkRenderingAttachmentInfo depth_attachment{};
            depth_attachment.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
            depth_attachment.imageView = depth_.view;
            depth_attachment.imageLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
            depth_attachment.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
            // The colour image is what gets read back, so the depth and stencil results may be
            // thrown away.
            depth_attachment.storeOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
            // 1.0 is the far end of the depth range, so a draw at depth 0.5 passes a less-or-equal
            // test. The stencil value is the one that a test's reference is compared with.
            depth_attachment.clearValue.depthStencil = {1.0f, stencil_};
            VkRenderingInfo rendering{};
            rendering.sType = VK_STRUCTURE_TYPE_RENDERING_INFO;
            rendering.renderArea = {{0, 0}, {size_, size_}};
            rendering.layerCount = 1;
            rendering.colorAttachmentCount = 1;
            rendering.pColorAttachments = &color_attachment;
            rendering.pDepthAttachment = &depth_attachment;
            // Depth and stencil share one view, so the same attachment record serves for both. The
            // pointer stays null for a depth-only format, where a stencil attachment would be
            // invalid.
            if (stencil) rendering.pStencilAttachment = &depth_attachment;
            vkCmdBeginRendering(commands, &rendering);
            const VkViewport viewport{0.0f, 0.0f, float(size_), float(size_), 0.0f, 1.0f};
            const VkRect2D scissor{{0, 0}, {size_, size_}};
            // State that a pipeline leaves dynamic must be set before a draw. These are starting
            // values that the callback may replace; zero blend constants and a zero stencil
            // reference make it visible when an owned draw does not bring its own.
            vkCmdSetViewport(commands, 0, 1, &viewport);
            vkCmdSetScissor(commands, 0, 1, &scissor);
            const float constants[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            vkCmdSetBlendConstants(commands, constants);
            vkCmdSetStencilReference(commands, VK_STENCIL_FACE_FRONT_AND_BACK, 0);
            draw(commands);
            vkCmdEndRendering(commands);
        }
    }

    // The target's first texel after drawing one triangle with `pipeline`.
    std::vector<std::uint8_t> Draw(VkPipeline pipeline) {
        // Three vertices are drawn without a vertex buffer, so the pipeline has to build its
        // positions from gl_VertexIndex.
        std::vector<std::uint8_t> texels = Render([&](VkCommandBuffer commands) {
            vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline);
            vkCmdDraw(commands, 3, 1, 0, 0);
        });
        // A texel is four bytes and rows are stored in order, so this keeps the top left texel.
        texels.resize(4);
        return texels;
    }

private:
    std::uint32_t size_;
    std::uint32_t stencil_;
    // Held by reference, so the context must outlive the target.
    tavro_test::VulkanTestContext& vulkan_;
    tavro_test::VulkanTestImage color_{};
    tavro_test::VulkanTestImage depth_{};
};

// Draws the same red triangle twice, the second time with the no-op logic op, and expects the
// clear colour to survive. The logic op fields are the one difference between the two pipelines,
// so a change in the result can come from nothing else.
TEST_F(NriPicaPipelineBridgeGpuTest, ANoOpLogicOpWritesNoColour) {
    Start(false);
    NriPicaPipelineBridge::InteropAdapter adapter(*context);
    Renderer3ds::NriPicaPipelineBridge kit_bridge;
    ASSERT_TRUE(kit_bridge.Initialize(adapter, Renderer3ds::NriPicaExecutionConfig{}));
    // Indices 0, 1 and 2 give the corners (0, 0), (2, 0) and (0, 2), which become (-1, -1), (3,
    // -1) and (-1, 3) in clip space. That single triangle covers the whole target, so the first
    // texel is hit.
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
    // No vertex input is described, since the shader builds its positions itself. This pipeline
    // exists before the logic op fields change, so it keeps plain writes.
    nri::Pipeline* writes = kit_bridge.CreatePipeline(desc, NriPicaPipelineFactory::Monolithic);
    desc.logic_op_enable = 1;
    desc.logic_op = VK_LOGIC_OP_NO_OP;
    nri::Pipeline* keeps = kit_bridge.CreatePipeline(desc, NriPicaPipelineFactory::Monolithic);
    ASSERT_NE(writes, nullptr);
    ASSERT_NE(keeps, nullptr);
    {
        // The inner scope destroys the target's images before the pipelines and the bridge are
        // taken down.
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
// Everything an owned draw reads, in host-visible memory, and its owned draw description.
struct OwnedDrawResources {
    // Every texture slot reads one square RGBA8 texture of `texels`.
    OwnedDrawResources(tavro_test::VulkanTestContext& vulkan, std::span<const std::uint8_t> texels) : vulkan(vulkan) {
        // Derives the side from the byte count at four bytes per texel: 4 bytes give 1 and 16
        // bytes give 2. The number of texels must be a square, or the image and the upload would
        // differ in size.
        const auto side = static_cast<std::uint32_t>(std::lround(std::sqrt(texels.size() / 4.0)));
        texture = vulkan.CreateImage(side, side, VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_USAGE_SAMPLED_BIT);
        vulkan.UploadSampledImage(texture, texels.data(), texels.size());
        shadow = vulkan.CreateImage(8, 8, VK_FORMAT_R32_UINT, VK_IMAGE_USAGE_STORAGE_BIT | VK_IMAGE_USAGE_SAMPLED_BIT);
        // Vulkan lets shaders write a storage image in the GENERAL layout, so the image is moved
        // there once, before a draw names it.
        vulkan.Submit([&](VkCommandBuffer commands) {
            tavro_test::VulkanTestContext::TransitionImage(commands, shadow.image, VK_IMAGE_LAYOUT_UNDEFINED,
                                                           VK_IMAGE_LAYOUT_GENERAL);
        });
        uniforms = vulkan.CreateHostBuffer(4096, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_STORAGE_BUFFER_BIT);
        geometry = vulkan.CreateHostBuffer(1024, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_INDEX_BUFFER_BIT);
        // Blocks that a test does not fill read as zero, so an offset uniform adds nothing by
        // default.
        std::memset(uniforms.mapped, 0, 4096);
        std::memset(geometry.mapped, 0, 1024);
        const std::uint16_t indices[3] = {0, 1, 2};
        // Indices share the geometry buffer with the vertices, from byte 512 on. Vertex data for
        // an indexed draw is written at the start and must stay below that, or it would overwrite
        // them.
        std::memcpy(GeometryBytes() + kIndexOffset, indices, sizeof(indices));

        draw.frame_serial = 1;
        draw.uniform_buffer = uniforms.buffer;
        draw.uniform_size = 4096;
        // The draw carries the buffer as a handle and as a mapped pointer to the same bytes, so a
        // test's memcpy shows up whichever of the two the bridge reads.
        draw.uniform_data = UniformBytes();
        // Range i is the 16 bytes at 256 * i. 256 is the largest uniform offset alignment that
        // Vulkan permits a device to demand. Range 0 feeds shader binding 0, and range 1, at byte
        // 256, feeds binding 4.
        for (std::size_t i = 0; i < draw.uniform_ranges.size(); ++i) draw.uniform_ranges[i] = {256 * i, 16};
        draw.vertex_buffer = geometry.buffer;
        draw.vertex_size = 1024;
        draw.vertex_data = GeometryBytes();
        draw.count = 3;
        // The slots share one image, so a shader may sample whichever it likes. The sampler part
        // starts from its defaults, and a test can change it in place.
        for (auto& record : draw.textures) {
            record = {texture.image, VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_USAGE_SAMPLED_BIT, side, side, 1, {}};
        }
        draw.storage_image = shadow.image;
        draw.storage_width = 8;
        draw.storage_height = 8;
        // These values match an 8 by 8 target, the size that the comparison tests use.
        draw.viewport = {0.0f, 0.0f, 8.0f, 8.0f, 0.0f, 1.0f};
        draw.scissor = {0, 0, 8, 8};
    }
    ~OwnedDrawResources() {
        vulkan.DestroyBuffer(uniforms);
        vulkan.DestroyBuffer(geometry);
        vulkan.DestroyImage(texture);
        vulkan.DestroyImage(shadow);
    }
    // Drops what the context keeps for these handles. Call it while the context still exists and
    // before the destructor runs, since the destructor destroys the Vulkan objects without telling
    // the context.
    void Forget(NriInteropContext& context) {
        context.ForgetTexture(texture.image);
        context.ForgetTexture(shadow.image);
        context.ForgetBuffer(uniforms.buffer);
        context.ForgetBuffer(geometry.buffer);
    }
    std::uint8_t* UniformBytes() { return static_cast<std::uint8_t*>(uniforms.mapped); }
    std::uint8_t* GeometryBytes() { return static_cast<std::uint8_t*>(geometry.mapped); }

    static constexpr std::uint64_t kIndexOffset = 512;
    tavro_test::VulkanTestContext& vulkan;
    tavro_test::VulkanTestImage texture{};
    tavro_test::VulkanTestImage shadow{};
    tavro_test::VulkanTestBuffer uniforms{};
    tavro_test::VulkanTestBuffer geometry{};
    // Holds raw handles and pointers into the buffers above, and the tests set its streams from a
    // local array, so it must not be used after either is gone.
    Renderer3ds::NriPicaOwnedDrawDesc draw;
};

// Checks one owned draw from uniform blocks to texels, with the uploads setting at 0 and at 1, and
// then once more with constant blending. Each part initialises the bridge anew and must recreate
// the pipeline, even though the id stays 1.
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
    NriPicaGraphicsPipelineDesc pipeline = DescriptionWithoutDepth(vertex, fragment);
    const auto id = static_cast<NriPicaPipelineId>(1);
    ASSERT_TRUE(bridge.CreateOwnedPipeline(id, pipeline, NriPicaPipelineFactory::Default));

    // A single texel, so the sample at (0.5, 0.5) returns it under whichever filter or address
    // mode is used.
    const std::uint8_t texel[4] = {200, 100, 50, 255};
    OwnedDrawResources resources(*vulkan, texel);
    const float scale[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // Byte 256 is uniform range 1, which the fragment shader sees at binding 4.
    std::memcpy(resources.UniformBytes() + 256, scale, sizeof(scale));
    // Clip y from 0 up: with the origin at the bottom left that is the upper half of the target.
    const float positions[12] = {-1.0f, 0.0f, 0.5f, 1.0f, 3.0f, 0.0f, 0.5f, 1.0f, -1.0f, 2.0f, 0.5f, 1.0f};
    // With corners (-1, 0), (3, 0) and (-1, 2) the long edge passes through (1, 1), so the
    // triangle fills clip y from 0 to 1 across the full width.
    std::memcpy(resources.GeometryBytes(), positions, sizeof(positions));

    // Binding 0, from offset 0, 48 bytes long with a stride of 16.
    const std::array<Renderer3ds::NriPicaOwnedDrawStream, 1> streams{{{0, 0, sizeof(positions), 16}}};
    Renderer3ds::NriPicaOwnedDrawDesc& draw = resources.draw;
    draw.pipeline = id;
    draw.streams = streams;
    draw.indexed = 1;
    draw.index_offset = OwnedDrawResources::kIndexOffset;
    // Two vec4 make 32 bytes, matching the push constant block of the shaders. The first one is
    // the tint, which halves red.
    const float tint[8] = {0.5f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    std::memcpy(draw.root_constants.data(), tint, sizeof(tint));
    draw.viewport = {0.0f, 0.0f, 4.0f, 4.0f, 0.0f, 1.0f};
    draw.scissor = {0, 0, 4, 4};

    for (const char* uploads : {"0", "1"}) {
        SCOPED_TRACE(uploads);
        // Set before Initialize, so that the bridge of this round starts with the setting in
        // place.
        setenv("TAVRO_GRAPHICS_NRI_PICA_UPLOADS", uploads, 1);
        ASSERT_TRUE(bridge.Initialize(*context, false, false));
        ASSERT_TRUE(bridge.CreateOwnedPipeline(id, pipeline, NriPicaPipelineFactory::Default));
        std::vector<std::uint8_t> texels;
        {
            DrawTarget target(*vulkan);
            texels = target.Render([&](VkCommandBuffer commands) {
                // BindOwnedDraw is given no command buffer. It records into the one wrapped here,
                // so a new submission needs a new wrap.
                ASSERT_TRUE(context->WrapFrameCommandBuffer(0, commands));
                EXPECT_TRUE(bridge.BindOwnedDraw(draw));
            });
        }
        EXPECT_EQ(bridge.LastDrawUploadsOwnedByNri(), uploads[0] == '1');
        // With uploads on, seven uniform blocks of 16 bytes, 48 bytes of vertices and three 2-byte
        // indices are counted: 112 + 48 + 6 = 166. With uploads off the count is 0.
        EXPECT_EQ(bridge.LastDrawUploadedBytes(), uploads[0] == '1' ? 7u * 16 + sizeof(positions) + 6 : 0u);
        ASSERT_EQ(texels.size(), 4u * 4 * 4);
        for (std::uint32_t row = 0; row < 4; ++row) {
            // A row is 4 texels of 4 bytes, so row * 16 is where its first texel starts.
            const std::uint8_t* first = texels.data() + row * 16;
            const std::vector<std::uint8_t> got(first, first + 4);
            const std::vector<std::uint8_t> drawn{100, 100, 50, 255};
            const std::vector<std::uint8_t> cleared{0, 0, 255, 255};
            // The texel (200, 100, 50, 255) times the tint (0.5, 1, 1, 1) gives (100, 100, 50,
            // 255) in rows 0 and 1, the upper half. Rows 2 and 3 keep the clear colour.
            EXPECT_EQ(got, row < 2 ? drawn : cleared) << "row " << row;
        }
        bridge.Shutdown();
    }
    // The environment belongs to the whole process, so the variable is removed to keep it from
    // reaching later tests.
    unsetenv("TAVRO_GRAPHICS_NRI_PICA_UPLOADS");

    // A pipeline with a constant blend factor gets the draw's blend constants.
    NriPicaGraphicsPipelineDesc constant = pipeline;
    constant.blend[0] = {VK_TRUE, VK_BLEND_FACTOR_CONSTANT_COLOR, VK_BLEND_FACTOR_ZERO, VK_BLEND_OP_ADD,
                         VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ZERO, VK_BLEND_OP_ADD, 0xF};
    ASSERT_TRUE(bridge.Initialize(*context, false, false));
    ASSERT_TRUE(bridge.CreateOwnedPipeline(id, constant, NriPicaPipelineFactory::Default));
    // These take the place of the zeros that DrawTarget records first; with those the drawn colour
    // channels would come out black.
    draw.blend_constants = {0.5f, 0.25f, 1.0f, 1.0f};
    std::vector<std::uint8_t> blended;
    {
        DrawTarget target(*vulkan);
        blended = target.Render([&](VkCommandBuffer commands) {
            ASSERT_TRUE(context->WrapFrameCommandBuffer(0, commands));
            EXPECT_TRUE(bridge.BindOwnedDraw(draw));
        });
    }
    // The shader gives (100, 100, 50, 255). Colour is multiplied by the constants (0.5, 0.25, 1)
    // and the target's share by zero, which leaves (50, 25, 50). Alpha uses the factor one and
    // stays 255.
    EXPECT_EQ(std::vector<std::uint8_t>(blended.begin(), blended.begin() + 4),
              (std::vector<std::uint8_t>{50, 25, 50, 255}));
    bridge.Shutdown();

    resources.Forget(*context);
}

// Makes twelve pipelines on four threads over the real kit. The cache is set up before the threads
// start, so here they share its use and do not race to make it.
TEST_F(NriPicaPipelineBridgeGpuTest, PipelinesAreCreatedOnSeveralThreadsAtOnce) {
    Start(false);
    ASSERT_TRUE(bridge.Initialize(*context, false, false));
    ASSERT_TRUE(bridge.InitializePipelineCache({}));
    constexpr int kThreads = 4;
    constexpr int kEach = 3;
    std::vector<std::thread> threads;
    // One int per thread, written by that thread alone and read after the join, so no lock is
    // needed. A vector of bool would pack neighbours into shared storage and lose that.
    std::vector<int> created(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // The description is built on the thread itself, so the first use of the shader words
            // may also happen here, on several threads at once.
            NriPicaGraphicsPipelineDesc desc = GpuDescription();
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

// A plain Vulkan pipeline for dynamic rendering into the draw target, the reference the owned draws are
// compared with.
class PlainPipeline {
public:
    // Builds the pipeline straight from the description. Cull mode, topology and logic op are not
    // taken over, so the comparison holds for descriptions that leave those at their defaults. The
    // spans in desc are used within the constructor alone and may go away afterwards.
    PlainPipeline(VkDevice device, const NriPicaGraphicsPipelineDesc& desc, VkDescriptorSetLayout set_layout,
                  std::uint32_t root_bytes)
        : device_(device) {
        VkPushConstantRange push{VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0, root_bytes};
        VkPipelineLayoutCreateInfo layout_info{};
        layout_info.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
        // A null set layout or zero root bytes sets the count to 0, and Vulkan then ignores the
        // pointer beside it, so both pointers can be filled in regardless.
        layout_info.setLayoutCount = set_layout != VK_NULL_HANDLE ? 1 : 0;
        layout_info.pSetLayouts = &set_layout;
        layout_info.pushConstantRangeCount = root_bytes != 0 ? 1 : 0;
        layout_info.pPushConstantRanges = &push;
        EXPECT_EQ(vkCreatePipelineLayout(device, &layout_info, nullptr, &layout), VK_SUCCESS);

        VkShaderModule modules[2]{};
        const std::span<const std::uint32_t> words[2] = {desc.vertex_spirv, desc.fragment_spirv};
        for (int i = 0; i < 2; ++i) {
            VkShaderModuleCreateInfo module{};
            module.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
            // Vulkan wants the code size in bytes, while the span counts 32-bit words.
            module.codeSize = words[i].size_bytes();
            module.pCode = words[i].data();
            EXPECT_EQ(vkCreateShaderModule(device, &module, nullptr, &modules[i]), VK_SUCCESS);
        }
        // DrawTarget::Record has to set each state in this list, because a dynamic state that is
        // declared here but not set before the draw is a validation error.
        static constexpr VkDynamicState kDynamicStates[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR,
                                                            VK_DYNAMIC_STATE_BLEND_CONSTANTS,
                                                            VK_DYNAMIC_STATE_STENCIL_REFERENCE};
        const VkFormat color_format = static_cast<VkFormat>(desc.color_formats[0]);
        const VkFormat depth_format = static_cast<VkFormat>(desc.depth_stencil_format);
        corvane_nri::VulkanGraphicsPipelineDesc plain;
        plain.vertex = modules[0];
        plain.fragment = modules[1];
        plain.layout = layout;
        plain.bindings = desc.bindings;
        plain.attributes = desc.attributes;
        plain.depthStencil = corvane_nri::VulkanPassDepth(desc.depth_test != 0, desc.depth_write != 0,
                                                          static_cast<VkCompareOp>(desc.depth_compare));
        plain.depthStencil.stencilTestEnable = desc.stencil_test;
        plain.depthStencil.front = desc.stencil_front;
        plain.depthStencil.back = desc.stencil_back;
        plain.blends = {desc.blend.data(), 1};
        plain.dynamicStates = kDynamicStates;
        plain.colorFormats = {&color_format, 1};
        plain.depthFormat = depth_format;
        // The stencil format is named for the combined format alone, in step with the stencil
        // attachment that DrawTarget supplies. A mismatch between the two would make the draw
        // invalid.
        if (depth_format == VK_FORMAT_D32_SFLOAT_S8_UINT) plain.stencilFormat = depth_format;
        EXPECT_EQ(corvane_nri::CreateVulkanGraphicsPipeline(device, VK_NULL_HANDLE, plain, pipeline), VK_SUCCESS);
        // Vulkan needs the modules during creation only, so they can go as soon as the pipeline
        // exists.
        for (VkShaderModule module : modules) vkDestroyShaderModule(device, module, nullptr);
    }
    ~PlainPipeline() {
        vkDestroyPipeline(device_, pipeline, nullptr);
        vkDestroyPipelineLayout(device_, layout, nullptr);
    }
    // The destructor destroys both handles, so a copy would destroy them a second time.
    PlainPipeline(const PlainPipeline&) = delete;
    PlainPipeline& operator=(const PlainPipeline&) = delete;

    VkPipelineLayout layout = VK_NULL_HANDLE;
    VkPipeline pipeline = VK_NULL_HANDLE;

private:
    VkDevice device_;
};

// The draw's shaders, the texture read either through the split texture and sampler bindings the kit
// binds or through one combined image sampler at the texture's binding.
std::vector<std::uint32_t> TexturedFragment(bool combined) {
    // The two variants differ in how the texture is bound and sampled and in nothing else, so
    // equal images show that the split bindings read the same texels as a combined sampler.
    const std::string declaration = combined ? "layout(set = 0, binding = 1) uniform sampler2D pica_texture0;\n"
                                             : "layout(set = 0, binding = 1) uniform texture2D pica_texture0;\n"
                                               "layout(set = 0, binding = 7) uniform sampler pica_sampler0;\n";
    const std::string sample = combined ? "texture(pica_texture0, uv)" : "texture(sampler2D(pica_texture0, pica_sampler0), uv)";
    const std::string source = "#version 450\n" + declaration + R"(
layout(set = 0, binding = 4) uniform PicaFragmentUniforms { vec4 scale; } fragment_uniforms;
layout(push_constant) uniform Root { vec4 tint; vec4 uv_scale; } root;
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 color;
void main() { color = )" + sample + R"( * fragment_uniforms.scale * root.tint; }
)";
    // Compiled anew on each call and returned by value, so the caller has to keep the vector while
    // a description views it.
    return tavro_test::CompileGlsl(source, tavro_test::GlslStage::Fragment);
}

// Passes the texture coordinates on after scaling them with the second root vec4, so that block
// must be set or every vertex would read the same corner of the texture.
const std::vector<std::uint32_t>& TexturedVertex() {
    static const std::vector<std::uint32_t> words = tavro_test::CompileGlsl(R"(#version 450
layout(location = 0) in vec4 position;
layout(location = 1) in vec4 texcoord;
layout(set = 0, binding = 0) uniform PicaVertexUniforms { vec4 offset; } vertex_uniforms;
layout(push_constant) uniform Root { vec4 tint; vec4 uv_scale; } root;
layout(location = 0) out vec2 uv;
void main() {
    gl_Position = position + vertex_uniforms.offset;
    uv = texcoord.xy * root.uv_scale.xy;
}
)",
                                                                            tavro_test::GlslStage::Vertex);
    return words;
}

// Red, green, blue and white: every sampled texel tells where it came from.
constexpr std::uint8_t kFourTexels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};

// The plain reference flips the viewport to put the origin at the bottom left, as the kit's viewport does.
void SetBottomLeftViewport(VkCommandBuffer commands, std::uint32_t size) {
    // A negative height turns the y axis round. For size 8, clip y -1 maps to 8, the bottom edge,
    // and clip y 1 maps to 0, the top.
    const VkViewport viewport{0.0f, float(size), float(size), -float(size), 0.0f, 1.0f};
    vkCmdSetViewport(commands, 0, 1, &viewport);
}

// A reference image worth comparing with: the triangle covers some texels and leaves others cleared.
void ExpectPartlyDrawn(const std::vector<std::uint8_t>& texels, std::uint32_t size) {
    ASSERT_EQ(texels.size(), std::size_t{size} * size * 4);
    const std::vector<std::uint8_t> cleared{0, 0, 255, 255};
    std::size_t drawn = 0;
    for (std::size_t texel = 0; texel < texels.size(); texel += 4) {
        // The comparison adds 0 or 1. A texel drawn in exactly the clear colour counts as not
        // drawn, so the sum is a lower bound.
        drawn += std::vector<std::uint8_t>(texels.begin() + texel, texels.begin() + texel + 4) != cleared;
    }
    // For size 8 the count must lie between 9 and 63. A blank or completely filled image would say
    // little about where the triangle's edges fall.
    EXPECT_GT(drawn, std::size_t{size}) << "the reference draws";
    EXPECT_LT(drawn, std::size_t{size} * size) << "and leaves part of the target cleared";
}

// Renders the same geometry by hand-written Vulkan calls and by the bridge and requires identical
// bytes. The two sides share the buffers, the texture and the stencil setup, and differ in who
// builds the pipeline and in how the texture is bound. It runs without blending and with a
// constant blend factor, each against both uploads settings.
TEST_F(NriPicaPipelineBridgeGpuTest, AnOwnedTexturedDrawMatchesThePlainVulkanDraw) {
    Start(false);
    const VkDevice device = vulkan->Device();
    OwnedDrawResources resources(*vulkan, kFourTexels);
    Renderer3ds::NriPicaOwnedDrawDesc& draw = resources.draw;

    // One asymmetric triangle over the lower left of clip space; texture coordinates reach past the edges
    // so that the address modes show (u mirrored, v clamped).
    const float vertices[24] = {-1.0f, -1.0f, 0.5f, 1.0f, -1.0f, -1.0f, 0.0f, 0.0f,  //
                                1.0f,  -1.0f, 0.5f, 1.0f, 2.0f,  -1.0f, 0.0f, 0.0f,  //
                                -1.0f, 0.5f,  0.5f, 1.0f, -1.0f, 2.0f,  0.0f, 0.0f};
    // Each vertex is two vec4, position and texture coordinate, 32 bytes in all. The three take 96
    // bytes and leave the indices at 512 untouched.
    std::memcpy(resources.GeometryBytes(), vertices, sizeof(vertices));
    // Raises clip y by 0.25, so the corners at -1 and 0.5 end up at -0.75 and 0.75. A w of 0 keeps
    // the position's w at 1.
    const float offset[4] = {0.0f, 0.25f, 0.0f, 0.0f};
    const float scale[4] = {1.0f, 0.75f, 1.0f, 1.0f};
    std::memcpy(resources.UniformBytes() + 0, offset, sizeof(offset));
    std::memcpy(resources.UniformBytes() + 256, scale, sizeof(scale));
    // The tint comes first, then a texture scale of 1. A white texel leaves the shader as (0.5,
    // 0.75, 1, 1), and the constant blend turns that into (0.25, 0.1875, 1, 1).
    const float root[8] = {0.5f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f};
    std::memcpy(draw.root_constants.data(), root, sizeof(root));
    const std::array<Renderer3ds::NriPicaOwnedDrawStream, 1> streams{{{0, 0, sizeof(vertices), 32}}};
    draw.streams = streams;
    draw.indexed = 1;
    draw.index_offset = OwnedDrawResources::kIndexOffset;
    draw.stencil_reference_enable = 1;
    // Record sets the stencil reference to 0 while the target is cleared to 5, so under the equal
    // test nothing is drawn unless the bridge applies this reference.
    draw.stencil_reference = 5;
    draw.blend_constants = {0.5f, 0.25f, 1.0f, 1.0f};
    for (auto& record : draw.textures) {
        // For example, u = 1.25 is mirrored to 0.75 and hits the second column, while v = 1.25 is
        // held at the last row. sampler_info below must name the same modes or the images differ.
        record.sampler.address_u = VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
        record.sampler.address_v = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    }

    const VkVertexInputBindingDescription binding{0, 32, VK_VERTEX_INPUT_RATE_VERTEX};
    const VkVertexInputAttributeDescription attributes[2] = {{0, 0, VK_FORMAT_R32G32B32A32_SFLOAT, 0},
                                                             {1, 0, VK_FORMAT_R32G32B32A32_SFLOAT, 16}};
    // Both shaders are kept in locals because the descriptions below view their words.
    const std::vector<std::uint32_t> split = TexturedFragment(false);
    const std::vector<std::uint32_t> combined = TexturedFragment(true);
    NriPicaGraphicsPipelineDesc opaque = DescriptionWithoutDepth(TexturedVertex(), split);
    opaque.bindings = {&binding, 1};
    opaque.attributes = {attributes, 2};
    opaque.depth_stencil_format = VK_FORMAT_D32_SFLOAT_S8_UINT;
    opaque.stencil_test = 1;
    // The test passes where the stored value equals the reference under mask 0xFF. The write mask
    // 0 and the keep operations leave the stencil buffer as cleared. The reference in this record
    // is 0, since the dynamic one takes its place.
    opaque.stencil_front = {VK_STENCIL_OP_KEEP, VK_STENCIL_OP_KEEP, VK_STENCIL_OP_KEEP, VK_COMPARE_OP_EQUAL, 0xFF, 0, 0};
    opaque.stencil_back = opaque.stencil_front;
    NriPicaGraphicsPipelineDesc constant = opaque;
    constant.blend[0] = {VK_TRUE, VK_BLEND_FACTOR_CONSTANT_COLOR, VK_BLEND_FACTOR_ZERO, VK_BLEND_OP_ADD,
                         VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_ZERO, VK_BLEND_OP_ADD, 0xF};

    // The reference: bindings 0 and 4 as uniform buffers, binding 1 as one combined image sampler.
    const VkDescriptorSetLayoutBinding set_bindings[3] = {
        {0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, VK_SHADER_STAGE_VERTEX_BIT, nullptr},
        {1, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr},
        {4, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 1, VK_SHADER_STAGE_FRAGMENT_BIT, nullptr}};
    VkDescriptorSetLayoutCreateInfo set_layout_info{};
    set_layout_info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    set_layout_info.bindingCount = 3;
    set_layout_info.pBindings = set_bindings;
    VkDescriptorSetLayout set_layout = VK_NULL_HANDLE;
    ASSERT_EQ(vkCreateDescriptorSetLayout(device, &set_layout_info, nullptr, &set_layout), VK_SUCCESS);
    // Room for one set: two uniform buffers and one combined sampler, just what the layout uses.
    const VkDescriptorPoolSize pool_sizes[2] = {{VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 2},
                                                {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1}};
    VkDescriptorPoolCreateInfo pool_info{};
    pool_info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    pool_info.maxSets = 1;
    pool_info.poolSizeCount = 2;
    pool_info.pPoolSizes = pool_sizes;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    ASSERT_EQ(vkCreateDescriptorPool(device, &pool_info, nullptr, &pool), VK_SUCCESS);
    VkDescriptorSetAllocateInfo allocate{};
    allocate.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    allocate.descriptorPool = pool;
    allocate.descriptorSetCount = 1;
    allocate.pSetLayouts = &set_layout;
    VkDescriptorSet set = VK_NULL_HANDLE;
    ASSERT_EQ(vkAllocateDescriptorSets(device, &allocate, &set), VK_SUCCESS);
    VkSamplerCreateInfo sampler_info{};
    sampler_info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    sampler_info.magFilter = VK_FILTER_NEAREST;
    sampler_info.minFilter = VK_FILTER_NEAREST;
    sampler_info.addressModeU = VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
    sampler_info.addressModeV = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    sampler_info.addressModeW = VK_SAMPLER_ADDRESS_MODE_REPEAT;
    VkSampler sampler = VK_NULL_HANDLE;
    ASSERT_EQ(vkCreateSampler(device, &sampler_info, nullptr, &sampler), VK_SUCCESS);
    // These are the bytes that uniform ranges 0 and 1 name for the owned draw: 16 at offset 0 and
    // 16 at 256.
    const VkDescriptorBufferInfo vertex_block{resources.uniforms.buffer, 0, 16};
    const VkDescriptorBufferInfo fragment_block{resources.uniforms.buffer, 256, 16};
    // The layout given here must be the one the texture is in when the draw runs, so it depends on
    // what UploadSampledImage leaves behind.
    const VkDescriptorImageInfo image{sampler, resources.texture.view, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    VkWriteDescriptorSet writes[3]{};
    for (VkWriteDescriptorSet& write : writes) {
        write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        write.dstSet = set;
        write.descriptorCount = 1;
        write.descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
    }
    writes[0].dstBinding = 0;
    writes[0].pBufferInfo = &vertex_block;
    writes[1].dstBinding = 4;
    writes[1].pBufferInfo = &fragment_block;
    writes[2].dstBinding = 1;
    writes[2].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    writes[2].pImageInfo = &image;
    vkUpdateDescriptorSets(device, 3, writes, 0, nullptr);

    // The copy keeps the state and swaps in the fragment shader with a combined sampler, because
    // the reference set layout has no separate sampler binding.
    NriPicaGraphicsPipelineDesc plain_desc = opaque;
    plain_desc.fragment_spirv = combined;
    NriPicaGraphicsPipelineDesc plain_constant_desc = constant;
    plain_constant_desc.fragment_spirv = combined;
    constexpr std::uint32_t kTarget = 8;
    constexpr std::uint32_t kStencil = 5;
    for (const NriPicaGraphicsPipelineDesc* reference : {&plain_desc, &plain_constant_desc}) {
        // The address tells which description this is, and the answer selects the matching owned
        // pipeline further down.
        const bool blended = reference == &plain_constant_desc;
        SCOPED_TRACE(blended ? "constant blend factor" : "no blending");
        std::vector<std::uint8_t> expected;
        {
            // The reference is rendered once per blend mode and then compared with both uploads
            // rounds. Pipeline and target are released at the end of the block, after the texels
            // have been copied out.
            PlainPipeline plain(device, *reference, set_layout, sizeof(root));
            DrawTarget target(*vulkan, kTarget, VK_FORMAT_D32_SFLOAT_S8_UINT, kStencil);
            expected = target.Render([&](VkCommandBuffer commands) {
                vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, plain.pipeline);
                vkCmdBindDescriptorSets(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, plain.layout, 0, 1, &set, 0, nullptr);
                // Stages and size must agree with the push constant range that PlainPipeline
                // declared, here 32 bytes for vertex and fragment.
                vkCmdPushConstants(commands, plain.layout, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0,
                                   sizeof(root), root);
                const VkDeviceSize zero = 0;
                vkCmdBindVertexBuffers(commands, 0, 1, &resources.geometry.buffer, &zero);
                // Record has already set an unflipped viewport, zero blend constants and a zero
                // stencil reference. These calls replace them with what the owned draw carries.
                SetBottomLeftViewport(commands, kTarget);
                vkCmdSetBlendConstants(commands, draw.blend_constants.data());
                vkCmdSetStencilReference(commands, VK_STENCIL_FACE_FRONT_AND_BACK, kStencil);
                vkCmdBindIndexBuffer(commands, resources.geometry.buffer, OwnedDrawResources::kIndexOffset,
                                     VK_INDEX_TYPE_UINT16);
                vkCmdDrawIndexed(commands, 3, 1, 0, 0, 0);
            });
        }
        // Checked before comparing, because two blank images would be equal as well.
        ExpectPartlyDrawn(expected, kTarget);

        for (const char* uploads : {"0", "1"}) {
            SCOPED_TRACE(uploads);
            setenv("TAVRO_GRAPHICS_NRI_PICA_UPLOADS", uploads, 1);
            // Each setting gets a new start. Shutdown at the end of the round ends the life of the
            // owned pipeline, so id 1 can hold the other description next time.
            ASSERT_TRUE(bridge.Initialize(*context, false, false));
            const auto id = static_cast<NriPicaPipelineId>(1);
            ASSERT_TRUE(bridge.CreateOwnedPipeline(id, blended ? constant : opaque, NriPicaPipelineFactory::Default));
            draw.pipeline = id;
            std::vector<std::uint8_t> texels;
            {
                DrawTarget target(*vulkan, kTarget, VK_FORMAT_D32_SFLOAT_S8_UINT, kStencil);
                texels = target.Render([&](VkCommandBuffer commands) {
                    ASSERT_TRUE(context->WrapFrameCommandBuffer(0, commands));
                    EXPECT_TRUE(bridge.BindOwnedDraw(draw));
                });
            }
            EXPECT_EQ(bridge.LastDrawUploadsOwnedByNri(), uploads[0] == '1');
            // Compares 8 * 8 * 4 = 256 bytes without tolerance, so both paths must agree on
            // coverage, sampling and blending to the last bit.
            EXPECT_EQ(texels, expected);
            bridge.Shutdown();
        }
        unsetenv("TAVRO_GRAPHICS_NRI_PICA_UPLOADS");
    }

    // The bridge is shut down by now. The context forgets the handles first, and the images and
    // buffers go when resources leaves its scope.
    resources.Forget(*context);
    vkDestroySampler(device, sampler, nullptr);
    // Destroying the pool frees the set allocated from it, so the set needs no call of its own.
    vkDestroyDescriptorPool(device, pool, nullptr);
    vkDestroyDescriptorSetLayout(device, set_layout, nullptr);
}

// Draws guest vertices in two ways, once with the vertex fetch converting integers through scaled
// formats and once repacked on the CPU to float4 streams, and requires identical texels. The plain
// draw has to finish first because both write their vertices to the start of the same buffer.
TEST_F(NriPicaPipelineBridgeGpuTest, RepackedFloatStreamsDrawWhatScaledAttributesDraw) {
    Start(false);
    using Renderer3ds::PicaNriSourceVertexAttribute;
    using Renderer3ds::PicaNriSourceVertexBinding;
    OwnedDrawResources resources(*vulkan, kFourTexels);
    Renderer3ds::NriPicaOwnedDrawDesc& draw = resources.draw;

    // Guest vertices of 12 bytes: a signed 16-bit position pair, four unsigned 8-bit colour components and
    // a signed 8-bit nudge pair, then padding.
    struct GuestVertex {
        std::int16_t position[2];
        std::uint8_t colour[4];
        std::int8_t nudge[2];
        std::uint8_t padding[2];
    };
    // The source stride and the attribute offsets 4 and 8 rely on the compiler adding no padding
    // of its own.
    static_assert(sizeof(GuestVertex) == 12);
    const GuestVertex guest[3] = {{{-100, -100}, {255, 0, 0, 255}, {0, 0}, {}},
                                  {{90, -100}, {0, 128, 0, 255}, {10, -20}, {}},
                                  {{-100, 60}, {0, 0, 64, 255}, {-5, 30}, {}}};
    const std::span<const std::uint8_t> guest_bytes(reinterpret_cast<const std::uint8_t*>(guest), sizeof(guest));
    const PicaNriSourceVertexBinding source_binding{0, sizeof(GuestVertex), false};
    // The last two numbers are component count and byte offset: 2 at 0, 4 at 4 and 2 at 8, in step
    // with the scaled attributes below.
    const PicaNriSourceVertexAttribute source_attributes[3] = {
        {0, 0, 2, 2, 0}, {1, 0, 1, 4, 4}, {2, 0, 0, 2, 8}};

    // Vertex 1 lands at ((90 + 10) / 100, (-100 - 20) / 100) = (1, -1.2), so the signed bytes must
    // keep their sign. position.z, position.w and nudge.w have no source data and must be filled
    // with 0, 1 and 1; a repack that put 0 into w would spoil position and colour alike.
    static const std::vector<std::uint32_t> vertex = tavro_test::CompileGlsl(R"(#version 450
layout(location = 0) in vec4 position;
layout(location = 1) in vec4 colour;
layout(location = 2) in vec4 nudge;
layout(location = 0) out vec4 shade;
void main() {
    gl_Position = vec4((position.xy + nudge.xy) / 100.0, position.z + 0.5, position.w);
    shade = colour / 255.0 * nudge.w;
}
)",
                                                                                tavro_test::GlslStage::Vertex);
    static const std::vector<std::uint32_t> fragment = tavro_test::CompileGlsl(R"(#version 450
layout(location = 0) in vec4 shade;
layout(location = 0) out vec4 color;
void main() { color = shade; }
)",
                                                                                  tavro_test::GlslStage::Fragment);
    NriPicaGraphicsPipelineDesc base = DescriptionWithoutDepth(vertex, fragment);
    constexpr std::uint32_t kTarget = 8;

    // Plain path: the guest bytes as they are, read through scaled formats.
    std::memcpy(resources.GeometryBytes(), guest, sizeof(guest));
    const VkVertexInputBindingDescription scaled_binding{0, sizeof(GuestVertex), VK_VERTEX_INPUT_RATE_VERTEX};
    // Scaled formats turn integers into floats of the same value, -100 into -100.0, without
    // normalising them. That is why the shader divides by 100 and 255 itself.
    const VkVertexInputAttributeDescription scaled_attributes[3] = {{0, 0, VK_FORMAT_R16G16_SSCALED, 0},
                                                                    {1, 0, VK_FORMAT_R8G8B8A8_USCALED, 4},
                                                                    {2, 0, VK_FORMAT_R8G8_SSCALED, 8}};
    NriPicaGraphicsPipelineDesc scaled = base;
    scaled.bindings = {&scaled_binding, 1};
    scaled.attributes = {scaled_attributes, 3};
    std::vector<std::uint8_t> expected;
    {
        // The shaders use neither descriptors nor root constants, hence the null layout and 0
        // bytes.
        PlainPipeline plain(vulkan->Device(), scaled, VK_NULL_HANDLE, 0);
        DrawTarget target(*vulkan, kTarget);
        expected = target.Render([&](VkCommandBuffer commands) {
            vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, plain.pipeline);
            const VkDeviceSize zero = 0;
            vkCmdBindVertexBuffers(commands, 0, 1, &resources.geometry.buffer, &zero);
            SetBottomLeftViewport(commands, kTarget);
            vkCmdDraw(commands, 3, 1, 0, 0);
        });
    }
    ExpectPartlyDrawn(expected, kTarget);

    // Owned path: the same bytes repacked to float4 streams, the pipeline reading the packed layout.
    const Renderer3ds::PicaNriVertexInputLayout layout = BuildPicaNriVertexInputLayout({&source_binding, 1}, source_attributes);
    ASSERT_TRUE(layout.error.empty()) << layout.error;
    std::vector<Renderer3ds::PicaNriPackedVertexStream> packed;
    std::string error;
    // Layout and packed bytes come from separate calls, so both are given the same binding and
    // attributes; otherwise the pipeline's strides and offsets would not fit the data.
    const Renderer3ds::PicaNriSourceVertexStream source_stream{source_binding, guest_bytes};
    ASSERT_TRUE(BuildPicaNriPackedVertexStreams({&source_stream, 1}, source_attributes, packed, &error)) << error;
    ASSERT_EQ(packed.size(), 1u);
    // Repacking to four floats per attribute enlarges the data, so its size is checked against the
    // part of the buffer in front of the indices.
    ASSERT_LE(packed[0].bytes.size(), OwnedDrawResources::kIndexOffset);
    // Overwrites the guest bytes, which is possible because the texels of the plain draw are
    // already stored in expected.
    std::memcpy(resources.GeometryBytes(), packed[0].bytes.data(), packed[0].bytes.size());
    std::vector<VkVertexInputBindingDescription> packed_bindings;
    for (const auto& each : layout.bindings) {
        packed_bindings.push_back({each.binding, each.packed_stride,
                                   each.per_instance ? VK_VERTEX_INPUT_RATE_INSTANCE : VK_VERTEX_INPUT_RATE_VERTEX});
    }
    std::vector<VkVertexInputAttributeDescription> packed_attributes;
    for (const auto& each : layout.attributes) {
        // An attribute is read as four floats whatever its source type, so the format is a
        // constant here.
        packed_attributes.push_back({each.location, each.binding, VK_FORMAT_R32G32B32A32_SFLOAT, each.packed_offset});
    }
    NriPicaGraphicsPipelineDesc floats = base;
    // Both vectors must be complete by this point, since the description views them and further
    // growth could move their elements.
    floats.bindings = packed_bindings;
    floats.attributes = packed_attributes;
    ASSERT_TRUE(bridge.Initialize(*context, false, false));
    const auto id = static_cast<NriPicaPipelineId>(1);
    ASSERT_TRUE(bridge.CreateOwnedPipeline(id, floats, NriPicaPipelineFactory::Default));
    // The offset is 0 because the packed bytes were copied to the start of the geometry buffer.
    const std::array<Renderer3ds::NriPicaOwnedDrawStream, 1> streams{
        {{packed[0].binding, 0, packed[0].bytes.size(), packed[0].packed_stride}}};
    draw.pipeline = id;
    draw.streams = streams;
    // Draws the three vertices in order, as vkCmdDraw does on the plain side.
    draw.indexed = 0;
    std::vector<std::uint8_t> texels;
    {
        DrawTarget target(*vulkan, kTarget);
        texels = target.Render([&](VkCommandBuffer commands) {
            ASSERT_TRUE(context->WrapFrameCommandBuffer(0, commands));
            EXPECT_TRUE(bridge.BindOwnedDraw(draw));
        });
    }
    EXPECT_EQ(texels, expected);
    bridge.Shutdown();
    resources.Forget(*context);
}

// Two frame slots, each with its own command buffer and fence: a slot's sets are rewritten for its next
// frame only after that slot's fence, while the other slot's frame may still be in flight.
TEST_F(NriPicaPipelineBridgeGpuTest, FrameSlotsReuseTheirSetsAfterTheirFence) {
    Start(false);
    const VkDevice device = vulkan->Device();
    OwnedDrawResources resources(*vulkan, kFourTexels);
    Renderer3ds::NriPicaOwnedDrawDesc& draw = resources.draw;
    // The colour comes straight from binding 4, so the image of a frame tells which uniform range
    // its descriptor set pointed at.
    static const std::vector<std::uint32_t> fragment = tavro_test::CompileGlsl(R"(#version 450
layout(set = 0, binding = 4) uniform PicaFragmentUniforms { vec4 colour; } fragment_uniforms;
layout(location = 0) out vec4 color;
void main() { color = fragment_uniforms.colour; }
)",
                                                                                  tavro_test::GlslStage::Fragment);
    const NriPicaGraphicsPipelineDesc pipeline = DescriptionWithoutDepth(VertexWords(), fragment);
    ASSERT_TRUE(bridge.Initialize(*context, false, false));
    const auto id = static_cast<NriPicaPipelineId>(1);
    ASSERT_TRUE(bridge.CreateOwnedPipeline(id, pipeline, NriPicaPipelineFactory::Default));
    const float positions[12] = {-1.0f, -1.0f, 0.5f, 1.0f, 3.0f, -1.0f, 0.5f, 1.0f, -1.0f, 3.0f, 0.5f, 1.0f};
    // Corners (-1, -1), (3, -1) and (-1, 3) cover the whole target, so the check at the end can
    // look at each texel.
    std::memcpy(resources.GeometryBytes(), positions, sizeof(positions));
    const std::array<Renderer3ds::NriPicaOwnedDrawStream, 1> streams{{{0, 0, sizeof(positions), 16}}};
    draw.pipeline = id;
    draw.streams = streams;
    // The vertex shader's uniform block and bias add nothing, its scale keeps the positions.
    const float scale[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    std::memcpy(draw.root_constants.data(), scale, sizeof(scale));

    VkCommandBuffer command_buffers[2]{};
    VkCommandBufferAllocateInfo allocate{};
    allocate.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    allocate.commandPool = vulkan->CommandPool();
    allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocate.commandBufferCount = 2;
    // The loop resets these buffers one by one, which Vulkan permits for a pool created with the
    // reset flag.
    ASSERT_EQ(vkAllocateCommandBuffers(device, &allocate, command_buffers), VK_SUCCESS);
    VkFence fences[2]{};
    for (VkFence& fence : fences) {
        VkFenceCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
        // Created signalled so that the first wait on each slot returns at once. An unsignalled
        // fence with nothing submitted would block for good.
        info.flags = VK_FENCE_CREATE_SIGNALED_BIT;
        ASSERT_EQ(vkCreateFence(device, &info, nullptr, &fence), VK_SUCCESS);
    }
    // Each slot has its own target, since the frame of the other slot may still be rendering while
    // this one is read or recorded again.
    std::array<std::unique_ptr<DrawTarget>, 2> targets;
    for (auto& target : targets) target = std::make_unique<DrawTarget>(*vulkan, 4);

    // Frame f writes its colour into its own uniform range, so that a frame still in flight keeps its data.
    const std::uint8_t colours[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {255, 255, 0, 255}, {0, 255, 255, 255}};
    std::vector<std::uint8_t> seen[4];
    for (std::uint32_t frame = 0; frame < 4; ++frame) {
        SCOPED_TRACE(frame);
        const std::uint32_t slot = frame % 2;
        ASSERT_EQ(vkWaitForFences(device, 1, &fences[slot], VK_TRUE, UINT64_MAX), VK_SUCCESS);
        // Frame 2 reads what frame 0 left in slot 0, and frame 3 what frame 1 left in slot 1. The
        // read must fall between the fence wait and the new recording, which clears the target.
        if (frame >= 2) seen[frame - 2] = targets[slot]->Read();
        // Reset after the wait and before the submit below, because a fence must be unsignalled
        // when it is handed to vkQueueSubmit.
        ASSERT_EQ(vkResetFences(device, 1, &fences[slot]), VK_SUCCESS);
        // Gives 1024, 1280, 1536 and 1792 for the four frames, well inside the 4096-byte buffer.
        const std::uint64_t colour_offset = 1024 + 256 * frame;
        float colour[4];
        // The bytes are 0 or 255, which give exactly 0.0 and 1.0 and so come back unchanged.
        for (int c = 0; c < 4; ++c) colour[c] = colours[frame][c] / 255.0f;
        std::memcpy(resources.UniformBytes() + colour_offset, colour, sizeof(colour));
        draw.uniform_ranges[1] = {colour_offset, 16};
        draw.frame_index = slot;
        // The serial rises from 1 to 4 while the index alternates, so slot 0 sees serials 1 and 3.
        // The pair tells a new frame in a slot from another draw in the same frame.
        draw.frame_serial = frame + 1;

        VkCommandBuffer commands = command_buffers[slot];
        ASSERT_EQ(vkResetCommandBuffer(commands, 0), VK_SUCCESS);
        VkCommandBufferBeginInfo begin{};
        begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
        begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        ASSERT_EQ(vkBeginCommandBuffer(commands, &begin), VK_SUCCESS);
        // The slot's buffer has been begun again, so it is wrapped for that slot before the draw
        // is recorded.
        ASSERT_TRUE(context->WrapFrameCommandBuffer(slot, commands));
        // The callback ignores its argument because BindOwnedDraw records into the buffer wrapped
        // for draw.frame_index.
        targets[slot]->Record(commands, [&](VkCommandBuffer) { EXPECT_TRUE(bridge.BindOwnedDraw(draw)); });
        ASSERT_EQ(vkEndCommandBuffer(commands), VK_SUCCESS);
        VkSubmitInfo submit{};
        submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
        submit.commandBufferCount = 1;
        submit.pCommandBuffers = &commands;
        // Submits without waiting, so the next frame can be recorded in the other slot while this
        // one runs.
        ASSERT_EQ(vkQueueSubmit(vulkan->Queue(), 1, &submit, fences[slot]), VK_SUCCESS);
    }
    // No later frame in the loop reads frames 2 and 3, so they are collected here after both
    // fences.
    ASSERT_EQ(vkWaitForFences(device, 2, fences, VK_TRUE, UINT64_MAX), VK_SUCCESS);
    seen[2] = targets[0]->Read();
    seen[3] = targets[1]->Read();
    for (std::uint32_t frame = 0; frame < 4; ++frame) {
        SCOPED_TRACE(frame);
        ASSERT_EQ(seen[frame].size(), 4u * 4 * 4);
        // Checks the 16 texels of a frame. A set rewritten too early or left unchanged would show
        // another frame's colour.
        for (std::size_t texel = 0; texel < seen[frame].size(); texel += 4) {
            ASSERT_EQ(std::vector<std::uint8_t>(seen[frame].begin() + texel, seen[frame].begin() + texel + 4),
                      std::vector<std::uint8_t>(colours[frame], colours[frame] + 4))
                << "texel " << texel / 4;
        }
    }

    // Both fences have been waited for, so the images, fences and command buffers are idle and may
    // be destroyed.
    targets = {};
    for (VkFence fence : fences) vkDestroyFence(device, fence, nullptr);
    vkFreeCommandBuffers(device, vulkan->CommandPool(), 2, command_buffers);
    // The bridge goes first, while the buffers and images that its draws referred to are still
    // known to the context.
    bridge.Shutdown();
    resources.Forget(*context);
}

}  // namespace
}  // namespace Fast::Tavro
