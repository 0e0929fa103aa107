// Plain native PICA pipelines drawn on the software device and read back: blend equations, logic
// operations and vertex formats give what Vulkan's rules, computed here, say they give.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "backend_window_fixture.h"
#include "fast/backends/vulkan/device/gfx_vulkan_buffer_allocation.h"
#include "gfx_vulkan_pica_pipeline_test_support.h"

namespace Fast {
namespace {

using namespace pica_pipeline_test;
using Color = std::array<float, 4>;
using ReadbackTexel = std::array<std::uint8_t, 4>;

// Edge length shared by images, viewport, scissor, copy extent and readback buffer. At 4 bytes a
// texel the buffer is 4 * 4 * 4 = 64 bytes, and the texel at (1, 1) starts at byte (4 + 1) * 4 =
// 20.
constexpr std::uint32_t kSize = 4;

// A position and a colour attribute passed on flat.
constexpr const char* kColorVertexText =
    "#version 450\nlayout(location = 0) in vec4 position;\nlayout(location = 1) in vec4 tint;\n"
    "layout(location = 0) flat out vec4 v_tint;\n"
    "void main() { gl_Position = vec4(position.xy, 0.0, 1.0); v_tint = tint; }\n";
// The tint goes out untouched, so with blending off a tint of n / 255 reads back as the byte n.
constexpr const char* kColorFragmentText =
    "#version 450\nlayout(location = 0) flat in vec4 v_tint;\nlayout(location = 0) out vec4 color;\n"
    "void main() { color = v_tint; }\n";
// The attribute's value v in -128 to 127 comes out as the byte v + 128.
constexpr const char* kValueFragmentText =
    "#version 450\nlayout(location = 0) flat in vec4 v_tint;\nlayout(location = 0) out vec4 color;\n"
    "void main() { color = (v_tint + 128.0) / 255.0; }\n";
// The corner comes from the vertex index, which leaves the one attribute free for the value under
// test. Index 0 gives (-1, -1), index 1 gives (3, -1) and index 2 gives (-1, 3), a triangle that
// covers the whole target.
constexpr const char* kValueVertexText =
    "#version 450\nlayout(location = 0) in vec4 value;\nlayout(location = 0) flat out vec4 v_tint;\n"
    "void main() {\n"
    "    vec2 corner = vec2((gl_VertexIndex & 1) * 4 - 1, (gl_VertexIndex >> 1) * 4 - 1);\n"
    "    gl_Position = vec4(corner, 0.0, 1.0);\n"
    "    v_tint = value;\n"
    "}\n";

// Owns the shader modules of one test program. It keeps a reference to the renderer and takes the
// device from it on destruction, so it must go before the renderer does.
struct Program {
    GfxRenderingAPIVulkan& renderer;
    GfxRenderingAPIVulkan::NativePicaShaderProgram program;
    Program(GfxRenderingAPIVulkan& r, const char* vertex, const char* fragment) : renderer(r) {
        // Just the vertex text is compiled here. The fragment stage is recorded by the identity of
        // its text, and the draw view must carry that same text as its fragment source.
        program.vertex_spirv = PicaPipelineAccess::Compile(r, vertex, true);
        program.vertex_source = Tavro::IdentifyPicaAotShaderSource(vertex);
        program.fragment_source = Tavro::IdentifyPicaAotShaderSource(fragment);
    }
    // Either module may still be null, which vkDestroyShaderModule accepts. Pipelines already made
    // from the modules stay valid, since Vulkan needs a module only while a pipeline is being
    // created.
    ~Program() {
        const VkDevice device = PicaPipelineAccess::Device(renderer);
        vkDestroyShaderModule(device, program.vertex_module, nullptr);
        vkDestroyShaderModule(device, program.fragment_module, nullptr);
    }
};

// One triangle's draw: its pipeline and the vertex bytes it reads.
struct TriangleDraw {
    // Borrowed from the renderer's record; nothing here destroys it.
    VkPipeline pipeline = VK_NULL_HANDLE;
    std::vector<std::uint8_t> vertices;
};

// A 4 x 4 R8G8B8A8 target with depth, drawn with dynamic rendering on one immediate command buffer; the
// texel at (1, 1) is read back.
class OffscreenTarget {
public:
    // Makes the images, the readback buffer and the two rendering entry points once; Draw can then
    // be called any number of times. The depth format is taken from the renderer because, with
    // dynamic rendering, the attachment formats must match those the pipelines were made with.
    explicit OffscreenTarget(GfxRenderingAPIVulkan& renderer) : renderer_(renderer), device_(PicaPipelineAccess::Device(renderer)) {
        CreateImage(VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT,
                    VK_IMAGE_ASPECT_COLOR_BIT, color_);
        // Must be set before the depth image is made and before DepthAspect is used, as both read
        // it.
        depthFormat_ = PicaPipelineAccess::DepthFormat(renderer);
        CreateImage(depthFormat_, VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT, VK_IMAGE_ASPECT_DEPTH_BIT, depth_);
        // Host-visible and coherent memory lets Draw read the mapped bytes without invalidating
        // the range first.
        readback_ = renderer.CreateBuffer(kSize * kSize * 4, VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                                          VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
                                          true);
        // These are extension commands, so they are fetched from the device instead of being
        // linked. The pointers are null on a device without the extension, so the tests need a
        // renderer with dynamic rendering.
        beginRendering_ =
            reinterpret_cast<PFN_vkCmdBeginRenderingKHR>(vkGetDeviceProcAddr(device_, "vkCmdBeginRenderingKHR"));
        endRendering_ = reinterpret_cast<PFN_vkCmdEndRenderingKHR>(vkGetDeviceProcAddr(device_, "vkCmdEndRenderingKHR"));
    }
    ~OffscreenTarget() {
        renderer_.DestroyBuffer(readback_);
        // The view goes before its image and the image before the memory bound to it.
        for (Image* image : {&color_, &depth_}) {
            vkDestroyImageView(device_, image->view, nullptr);
            vkDestroyImage(device_, image->image, nullptr);
            vkFreeMemory(device_, image->memory, nullptr);
        }
    }

    // Clears to zero and draws the triangles in order with blend constants `constants`.
    ReadbackTexel Draw(const std::vector<TriangleDraw>& draws, const Color& constants = {}) {
        // One vertex buffer for each draw, kept in the same order as the draws. They must outlive
        // the recorded commands, so they are destroyed only after the submission below.
        std::vector<GfxRenderingAPIVulkan::BufferAllocation> buffers;
        for (const TriangleDraw& draw : draws) {
            buffers.push_back(renderer_.CreateBuffer(
                draw.vertices.size(), VK_BUFFER_USAGE_VERTEX_BUFFER_BIT,
                VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, true));
            std::memcpy(buffers.back().mapped, draw.vertices.data(), draw.vertices.size());
        }
        const VkCommandBuffer commands = renderer_.BeginImmediateCommands();
        // Coming from the undefined layout discards the old contents, which is fine because the
        // attachment is cleared anyway. It also means a second Draw need not know that the first
        // one left the image in the transfer source layout.
        Transition(commands, color_.image, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_UNDEFINED,
                   VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, 0, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
                   VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT);
        // The barrier names the stencil aspect too when the format has one, since Vulkan by
        // default wants both aspects of a combined format in a layout change.
        Transition(commands, depth_.image, DepthAspect(), VK_IMAGE_LAYOUT_UNDEFINED,
                   VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL, 0, VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT,
                   VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT);

        VkRenderingAttachmentInfoKHR colorAttachment{};
        colorAttachment.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO_KHR;
        colorAttachment.imageView = color_.view;
        colorAttachment.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        colorAttachment.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
        colorAttachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        // The copy keeps the structure type and the clear and store operations. The colour clear
        // value stays all zero, so the first triangle is drawn over (0, 0, 0, 0).
        VkRenderingAttachmentInfoKHR depthAttachment = colorAttachment;
        depthAttachment.imageView = depth_.view;
        depthAttachment.imageLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
        // Depth is cleared to the far end, 1.0, while both vertex shaders put their triangles at
        // 0.0.
        depthAttachment.clearValue.depthStencil = {1.0f, 0};
        VkRenderingInfoKHR rendering{};
        rendering.sType = VK_STRUCTURE_TYPE_RENDERING_INFO_KHR;
        rendering.renderArea = {{0, 0}, {kSize, kSize}};
        rendering.layerCount = 1;
        rendering.colorAttachmentCount = 1;
        rendering.pColorAttachments = &colorAttachment;
        rendering.pDepthAttachment = &depthAttachment;
        // Depth and stencil share one attachment description, because Vulkan requires the same
        // view for both. A depth format without stencil must pass null here.
        rendering.pStencilAttachment = (DepthAspect() & VK_IMAGE_ASPECT_STENCIL_BIT) != 0 ? &depthAttachment : nullptr;
        beginRendering_(commands, &rendering);
        const VkViewport viewport{0.0f, 0.0f, float(kSize), float(kSize), 0.0f, 1.0f};
        const VkRect2D scissor{{0, 0}, {kSize, kSize}};
        // Viewport, scissor and blend constants are set again after each bind, so a draw does not
        // depend on what the pipeline before it did to that state. The order of the list matters:
        // later triangles blend over the earlier ones.
        for (std::size_t i = 0; i < draws.size(); ++i) {
            vkCmdBindPipeline(commands, VK_PIPELINE_BIND_POINT_GRAPHICS, draws[i].pipeline);
            vkCmdSetViewport(commands, 0, 1, &viewport);
            vkCmdSetScissor(commands, 0, 1, &scissor);
            vkCmdSetBlendConstants(commands, constants.data());
            const VkDeviceSize offset = 0;
            vkCmdBindVertexBuffers(commands, 0, 1, &buffers[i].buffer, &offset);
            vkCmdDraw(commands, 3, 1, 0, 0);
        }
        endRendering_(commands);

        // Makes the copy wait for the colour writes and moves the image to the layout the copy
        // names. Without it the copy could read the texels before they are written.
        Transition(commands, color_.image, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                   VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
                   VK_ACCESS_TRANSFER_READ_BIT, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                   VK_PIPELINE_STAGE_TRANSFER_BIT);
        // A row length and image height of zero mean tightly packed rows, here 4 texels or 16
        // bytes each. The readback offset below relies on that.
        VkBufferImageCopy copy{};
        copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        copy.imageExtent = {kSize, kSize, 1};
        vkCmdCopyImageToBuffer(commands, color_.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, readback_.buffer, 1, &copy);
        // Makes the copied bytes visible to reads by the host. Coherent memory and a finished
        // submission do not replace this barrier.
        VkMemoryBarrier toHost{};
        toHost.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
        toHost.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        toHost.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
        vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &toHost, 0,
                             nullptr, 0, nullptr);
        // The vertex buffers are destroyed and the mapped bytes read straight after this call, so
        // Draw depends on the work being finished when it returns.
        renderer_.EndImmediateCommands(commands);
        for (GfxRenderingAPIVulkan::BufferAllocation& buffer : buffers) renderer_.DestroyBuffer(buffer);

        ReadbackTexel texel{};
        // Row 1, column 1 of the packed copy: byte offset (4 + 1) * 4 = 20. The whole-target
        // triangle gives each texel the same colour, so one inner texel stands for all.
        std::memcpy(texel.data(), static_cast<const std::uint8_t*>(readback_.mapped) + (kSize + 1) * 4, 4);
        return texel;
    }

private:
    // Handles start null, so the destructor can run over an image that was only partly made;
    // Vulkan's destroy and free calls ignore null handles.
    struct Image {
        VkImage image = VK_NULL_HANDLE;
        VkDeviceMemory memory = VK_NULL_HANDLE;
        VkImageView view = VK_NULL_HANDLE;
    };

    // Gives the aspects a layout change of the depth image must name. D32_SFLOAT_S8_UINT gives
    // depth and stencil; D32_SFLOAT gives depth alone.
    VkImageAspectFlags DepthAspect() const {
        const bool stencil = depthFormat_ == VK_FORMAT_D16_UNORM_S8_UINT || depthFormat_ == VK_FORMAT_D24_UNORM_S8_UINT ||
                             depthFormat_ == VK_FORMAT_D32_SFLOAT_S8_UINT;
        return VK_IMAGE_ASPECT_DEPTH_BIT | (stencil ? VK_IMAGE_ASPECT_STENCIL_BIT : 0);
    }

    // Makes image, memory and view in the order Vulkan needs: memory requirements come from the
    // image, and the memory is bound before a view is made. ASSERT_EQ returns from this function
    // only, and whatever was made by then is already in `out` for the destructor to release.
    void CreateImage(VkFormat format, VkImageUsageFlags usage, VkImageAspectFlags aspect, Image& out) {
        VkImageCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
        info.imageType = VK_IMAGE_TYPE_2D;
        info.format = format;
        info.extent = {kSize, kSize, 1};
        info.mipLevels = 1;
        info.arrayLayers = 1;
        info.samples = VK_SAMPLE_COUNT_1_BIT;
        info.tiling = VK_IMAGE_TILING_OPTIMAL;
        info.usage = usage;
        info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        ASSERT_EQ(vkCreateImage(device_, &info, nullptr, &out.image), VK_SUCCESS);
        VkMemoryRequirements requirements{};
        vkGetImageMemoryRequirements(device_, out.image, &requirements);
        VkMemoryAllocateInfo allocate{};
        allocate.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
        allocate.allocationSize = requirements.size;
        allocate.memoryTypeIndex =
            renderer_.FindMemoryType(requirements.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
        ASSERT_EQ(vkAllocateMemory(device_, &allocate, nullptr, &out.memory), VK_SUCCESS);
        ASSERT_EQ(vkBindImageMemory(device_, out.image, out.memory, 0), VK_SUCCESS);
        VkImageViewCreateInfo view{};
        view.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
        view.image = out.image;
        view.viewType = VK_IMAGE_VIEW_TYPE_2D;
        view.format = format;
        view.subresourceRange = {aspect, 0, 1, 0, 1};
        ASSERT_EQ(vkCreateImageView(device_, &view, nullptr, &out.view), VK_SUCCESS);
    }

    // Records a layout change for the one mip level and one layer these images have. The caller
    // picks stages and accesses that match the uses on either side; the ignored queue families
    // mean that ownership does not move.
    static void Transition(VkCommandBuffer commands, VkImage image, VkImageAspectFlags aspect, VkImageLayout from,
                           VkImageLayout to, VkAccessFlags srcAccess, VkAccessFlags dstAccess,
                           VkPipelineStageFlags srcStage, VkPipelineStageFlags dstStage) {
        VkImageMemoryBarrier barrier{};
        barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
        barrier.srcAccessMask = srcAccess;
        barrier.dstAccessMask = dstAccess;
        barrier.oldLayout = from;
        barrier.newLayout = to;
        barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.image = image;
        barrier.subresourceRange = {aspect, 0, 1, 0, 1};
        vkCmdPipelineBarrier(commands, srcStage, dstStage, 0, 0, nullptr, 0, nullptr, 1, &barrier);
    }

    GfxRenderingAPIVulkan& renderer_;
    VkDevice device_;
    VkFormat depthFormat_ = VK_FORMAT_UNDEFINED;
    Image color_;
    Image depth_;
    GfxRenderingAPIVulkan::BufferAllocation readback_{};
    PFN_vkCmdBeginRenderingKHR beginRendering_ = nullptr;
    PFN_vkCmdEndRenderingKHR endRendering_ = nullptr;
};

// A triangle covering the target: three vertices of a float4 position and a float4 tint.
std::vector<std::uint8_t> TintVertices(const Color& tint) {
    // The slanted edge runs along x + y = 2 and so passes through the clip corner (1, 1). One
    // triangle therefore covers the full square from -1 to 1, with no inner edge crossing the
    // texel read back.
    const std::array<Color, 3> corners{{{-1.0f, -1.0f, 0.0f, 1.0f}, {3.0f, -1.0f, 0.0f, 1.0f}, {-1.0f, 3.0f, 0.0f, 1.0f}}};
    // Each vertex takes 32 bytes: position in bytes 0 to 15, tint in 16 to 31. This must match the
    // stride and the attribute offsets in TintDraw.
    std::vector<std::uint8_t> bytes(3 * 32, 0);
    for (std::size_t v = 0; v < 3; ++v) {
        std::memcpy(bytes.data() + v * 32, corners[v].data(), 16);
        std::memcpy(bytes.data() + v * 32 + 16, tint.data(), 16);
    }
    return bytes;
}

// Inverse of the target's UNORM storage: the byte 51 becomes 0.2, and drawing 0.2 stores 51 again.
Color FromBytes(const ReadbackTexel& texel) {
    return {texel[0] / 255.0f, texel[1] / 255.0f, texel[2] / 255.0f, texel[3] / 255.0f};
}

// Vulkan's blend factors 0 to 14 and equations 0 to 4 for channel i.
float Factor(std::uint8_t code, const Color& s, const Color& d, const Color& c, std::size_t i) {
    // Codes 6 to 9, 12 and 13 use an alpha value for all four channels; the others up to 13 are
    // constant or go by channel.
    switch (code) {
        case 0: return 0.0f;
        case 1: return 1.0f;
        case 2: return s[i];
        case 3: return 1.0f - s[i];
        case 4: return d[i];
        case 5: return 1.0f - d[i];
        case 6: return s[3];
        case 7: return 1.0f - s[3];
        case 8: return d[3];
        case 9: return 1.0f - d[3];
        case 10: return c[i];
        case 11: return 1.0f - c[i];
        case 12: return c[3];
        case 13: return 1.0f - c[3];
        // Code 14, source alpha saturate, has a rule of its own for alpha. With source alpha 0.6
        // and destination alpha 0.8 the colour factor is min(0.6, 0.2) = 0.2, and the alpha factor
        // is 1.
        default: return i < 3 ? std::min(s[3], 1.0f - d[3]) : 1.0f;
    }
}

// The result is not clamped, so subtracting can go below 0 and the caller clamps. Minimum and
// maximum ignore both factors, as Vulkan does: s = 0.8 and d = 0.2 give 0.2 for equation 3 even
// when both factors are 0.
float Blend(std::uint8_t equation, float s, float fs, float d, float fd) {
    switch (equation) {
        case 0: return s * fs + d * fd;
        case 1: return s * fs - d * fd;
        case 2: return d * fd - s * fs;
        case 3: return std::min(s, d);
        default: return std::max(s, d);
    }
}

// The PICA logic operations by name, on bytes.
std::uint8_t Logic(std::uint8_t operation, std::uint8_t s, std::uint8_t d) {
    // The operators work on int, so an inverted byte has its high bits set. The mask brings it
    // back: ~204 is -205, and its low byte is 51, which is 255 - 204.
    const auto b = [](unsigned v) { return static_cast<std::uint8_t>(v & 0xFF); };
    // The numbering agrees with VkLogicOp for 0 to 3 only. Code 4 sets all bits here but is
    // AND_INVERTED in Vulkan, so codes cannot be passed on as they are.
    switch (operation) {
        case 0: return 0;
        case 1: return b(s & d);
        case 2: return b(s & ~d);
        case 3: return s;
        case 4: return 0xFF;
        case 5: return b(~s);
        case 6: return d;
        case 7: return b(~d);
        case 8: return b(~(s & d));
        case 9: return b(s | d);
        case 10: return b(~(s | d));
        case 11: return b(s ^ d);
        case 12: return b(~(s ^ d));
        case 13: return b(~s & d);
        case 14: return b(s | ~d);
        default: return b(~s | d);
    }
}

// The environment switches are members, so they are in force before the test's set-up starts the
// renderer. With the NRI pipelines switched off, the records carry plain Vulkan pipelines that
// this test can bind itself.
class GfxVulkanPicaPipelineReadbackTest : public vulkan_backend_test::BackendRendererTest {
protected:
    ScopedEnv nriSwapchain_{"TAVRO_GRAPHICS_NRI_SWAPCHAIN", "0"};
    ScopedEnv noBridge_{"TAVRO_GRAPHICS_NRI_PICA_PIPELINES", "0"};
};

// A float4 position at location 0 and a float4 tint at location 1 of one 32-byte binding.
struct TintDraw {
    // These zero bytes only give the binding some data while the pipeline is described. The
    // vertices that are drawn come from TintVertices and go to the target separately.
    std::array<std::uint8_t, 96> bytes{};
    std::vector<Renderer3ds::PicaVertexBindingView> bindings{{0, 32, false, bytes}};
    // Format 3 is a 4-byte float, so four components fill 16 bytes and the tint starts at offset
    // 16.
    std::vector<Renderer3ds::PicaVertexAttributeView> attributes{{0, 0, 3, 4, 0}, {1, 0, 3, 4, 16}};
    Renderer3ds::PicaDrawView view;
    TintDraw() {
        view.fragment_source = kColorFragmentText;
        view.vertex_bindings = bindings;
        view.vertex_attributes = attributes;
        // All four channels are written; with fewer, the untouched ones would keep the clear
        // value.
        view.color_write_mask = 0x0F;
    }
};

// Multiples of 51 are whole fifths, so these bytes are 0.2, 0.4, 0.6 and 0.8 and the expected
// results are easy to work out by hand. Source and destination differ in each channel, so mixing
// the two up shows.
const ReadbackTexel kDestination{51, 102, 153, 204};
const ReadbackTexel kSource{204, 51, 102, 153};
const Color kConstants{0.25f, 0.5f, 0.75f, 1.0f};

TEST_F(GfxVulkanPicaPipelineReadbackTest, BlendStatesAndLogicOperationsReadBackAsVulkanComputesThem) {
    GfxRenderingAPIVulkan& renderer = *renderer_;
    // The offscreen target records dynamic rendering, and a pipeline made for a render pass could
    // not be used inside it.
    ASSERT_TRUE(PicaPipelineAccess::DynamicRendering(renderer));
    Program program(renderer, kColorVertexText, kColorFragmentText);
    OffscreenTarget target(renderer);
    TintDraw below;
    const VkPipeline belowPipeline = Acquire(renderer, below.view, program.program)->pipeline;
    const std::vector<std::uint8_t> belowVertices = TintVertices(FromBytes(kDestination));
    const std::vector<std::uint8_t> aboveVertices = TintVertices(FromBytes(kSource));
    // Checks the lower triangle alone first. The cases below compute with this destination colour
    // and would mislead if it did not read back exactly.
    ASSERT_EQ(target.Draw({{belowPipeline, belowVertices}}), kDestination);

    struct BlendCase {
        const char* name;
        std::uint8_t colorEquation, alphaEquation, sourceColor, destinationColor, sourceAlpha, destinationAlpha;
    };
    // For "translucent", channel 0 is 0.8 * 0.6 + 0.2 * 0.4 = 0.56, or byte 143, and alpha is 0.6
    // * 1 + 0.8 * 0, or byte 153. For "min max" both factors are 0, yet the result is (51, 51,
    // 102, 204), the minimum for colour and the maximum for alpha.
    const BlendCase blends[] = {
        {"translucent", 0, 0, 6, 7, 1, 0},     {"subtract", 1, 1, 1, 1, 1, 1},
        {"reverse subtract", 2, 2, 1, 1, 4, 2}, {"min max", 3, 4, 0, 0, 0, 0},
        {"constants", 0, 0, 10, 11, 12, 13},   {"destination", 0, 1, 4, 5, 8, 9},
        {"source colour", 0, 0, 2, 3, 3, 2},   {"saturate", 0, 0, 14, 9, 14, 0},
    };
    for (const BlendCase& c : blends) {
        SCOPED_TRACE(c.name);
        TintDraw above;
        above.view.blend_enabled = true;
        above.view.blend_color_equation = c.colorEquation;
        above.view.blend_alpha_equation = c.alphaEquation;
        above.view.blend_source_color = c.sourceColor;
        above.view.blend_destination_color = c.destinationColor;
        above.view.blend_source_alpha = c.sourceAlpha;
        above.view.blend_destination_alpha = c.destinationAlpha;
        const VkPipeline pipeline = Acquire(renderer, above.view, program.program)->pipeline;
        // Each Draw clears the target, so the destination triangle is drawn again in the same pass
        // under the blended one. The constants are passed for each case, though just the
        // "constants" case uses them.
        const ReadbackTexel texel = target.Draw({{belowPipeline, belowVertices}, {pipeline, aboveVertices}}, kConstants);
        const Color s = FromBytes(kSource);
        const Color d = FromBytes(kDestination);
        for (std::size_t i = 0; i < 4; ++i) {
            const bool alpha = i == 3;
            const float value = Blend(alpha ? c.alphaEquation : c.colorEquation, s[i],
                                      Factor(alpha ? c.sourceAlpha : c.sourceColor, s, d, kConstants, i), d[i],
                                      Factor(alpha ? c.destinationAlpha : c.destinationColor, s, d, kConstants, i));
            // A UNORM target clamps before it stores. In "subtract", channel 1 is 0.2 - 0.4 = -0.2
            // and so gives 0.
            const int expected = static_cast<int>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
            // One step of difference is allowed, since the device may round its blend arithmetic
            // differently from the float sum here.
            EXPECT_NEAR(texel[i], expected, 1) << "channel " << i;
        }
    }

    // Logic operations apply while blending is off.
    for (std::uint8_t operation = 0; operation < 16; ++operation) {
        SCOPED_TRACE("logic operation " + std::to_string(operation));
        TintDraw above;
        above.view.logic_operation = operation;
        const VkPipeline pipeline = Acquire(renderer, above.view, program.program)->pipeline;
        const ReadbackTexel texel = target.Draw({{belowPipeline, belowVertices}, {pipeline, aboveVertices}});
        for (std::size_t i = 0; i < 4; ++i) {
            // Logic operations work on the stored bits, so the match must be exact. For operation
            // 11, channel 0 is 204 ^ 51 = 255.
            EXPECT_EQ(texel[i], Logic(operation, kSource[i], kDestination[i])) << "channel " << i;
        }
    }
}

// Each PICA format and component count is read unnormalised: the stored value v comes out as the byte
// v + 128, and a missing component as Vulkan's default (0, 0, 1).
TEST_F(GfxVulkanPicaPipelineReadbackTest, EveryVertexFormatIsReadUnnormalised) {
    GfxRenderingAPIVulkan& renderer = *renderer_;
    Program program(renderer, kValueVertexText, kValueFragmentText);
    OffscreenTarget target(renderer);
    // Values each format can hold; unnormalised, they stay far from what a normalised read would give.
    const std::array<float, 4> values{-100.0f, 37.0f, 5.0f, -2.0f};
    // Format 1 holds unsigned bytes and cannot store the negative values, so it gets a set of its
    // own.
    const std::array<float, 4> unsignedValues{100.0f, 37.0f, 5.0f, 2.0f};
    for (std::uint8_t format = 0; format < 4; ++format) {
        for (std::uint8_t count = 1; count <= 4; ++count) {
            SCOPED_TRACE(std::to_string(format) + " x " + std::to_string(count));
            const std::array<float, 4>& chosen = format == 1 ? unsignedValues : values;
            // Bytes per component: formats 0 and 1 take one, format 2 takes two and format 3 takes
            // four.
            const std::size_t size = format < 2 ? 1 : format == 2 ? 2 : 4;
            // 16 bytes hold the largest case, four floats, and serve as the stride for all cases.
            // Unused bytes stay zero.
            std::vector<std::uint8_t> vertex(16, 0);
            for (std::size_t i = 0; i < count; ++i) {
                const float v = chosen[i];
                if (format == 0) {
                    const auto stored = static_cast<std::int8_t>(v);
                    std::memcpy(vertex.data() + i * size, &stored, size);
                } else if (format == 1) {
                    const auto stored = static_cast<std::uint8_t>(v);
                    std::memcpy(vertex.data() + i * size, &stored, size);
                } else if (format == 2) {
                    const auto stored = static_cast<std::int16_t>(v);
                    std::memcpy(vertex.data() + i * size, &stored, size);
                } else {
                    std::memcpy(vertex.data() + i * size, &v, size);
                }
            }
            std::vector<std::uint8_t> vertices;
            // The same vertex three times, so the flat input has the same value whichever vertex
            // supplies it.
            for (int v = 0; v < 3; ++v) vertices.insert(vertices.end(), vertex.begin(), vertex.end());
            const std::vector<Renderer3ds::PicaVertexBindingView> bindings{{0, 16, false, vertices}};
            const std::vector<Renderer3ds::PicaVertexAttributeView> attributes{{0, 0, format, count, 0}};
            Renderer3ds::PicaDrawView view;
            view.fragment_source = kValueFragmentText;
            view.vertex_bindings = bindings;
            view.vertex_attributes = attributes;
            view.color_write_mask = 0x0F;
            const VkPipeline pipeline = Acquire(renderer, view, program.program)->pipeline;
            const ReadbackTexel texel = target.Draw({{pipeline, vertices}});
            const std::array<float, 4> defaults{0.0f, 0.0f, 0.0f, 1.0f};
            for (std::size_t i = 0; i < 4; ++i) {
                // With format 0 and count 1 the value -100 gives byte 28, and the missing
                // components give 128, 128 and 129. A normalised read of -100 would be about -0.79
                // and come out near 127 instead of 28.
                const float read = i < count ? chosen[i] : defaults[i];
                EXPECT_EQ(texel[i], static_cast<int>(read) + 128) << "component " << i;
            }
        }
    }
}

}  // namespace
}  // namespace Fast
