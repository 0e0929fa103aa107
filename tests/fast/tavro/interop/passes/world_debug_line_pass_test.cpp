// The world debug line pass on lavapipe with validation on: a line half hidden behind depth drawn solid
// where visible and dashed and faded where hidden, the style at three target sizes, the per-slot buffer,
// the render-pass path and the shader texts.

#include "fast/tavro/interop/passes/world_debug_line_pass.h"

#include <gtest/gtest.h>
#include <vulkan/vulkan.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fast/spirv/cached_pass_shader_compiler.h"
#include "tavro_native/scene/world_debug_line_set.h"
#include "tavro_test/glsl_compiler.h"
#include "tavro_test/shared_spirv_store.h"
#include "tavro_test/vulkan_test_context.h"

namespace Fast::Tavro {
namespace {

// An 8-bit RGBA picture as PNG, with stored (uncompressed) deflate blocks: enough for viewing.
void WritePng(const std::filesystem::path& path, const std::vector<std::uint8_t>& rgba, std::uint32_t width,
              std::uint32_t height) {
    // Each of the 256 entries is the CRC of one byte value, worked out bit by bit with the
    // reflected polynomial. The chunk writer below can then advance the checksum one byte per
    // lookup.
    std::vector<std::uint32_t> crcTable(256);
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        crcTable[n] = c;
    }
    std::ofstream out(path, std::ios::binary);
    // PNG integers are stored high byte first, so the shifts run 24, 16, 8, 0 whatever the host's
    // byte order. A width of 1280 (0x500) becomes 00 00 05 00.
    const auto be32 = [](std::vector<std::uint8_t>& v, std::uint32_t x) {
        for (int s = 24; s >= 0; s -= 8) v.push_back(static_cast<std::uint8_t>(x >> s));
    };
    // Builds a whole chunk in memory as length, type, data and CRC, then writes it in one go. The
    // length counts the data alone, while the CRC covers type and data, which is why its loop
    // starts at index 4, just past the length. An empty chunk such as IEND still gets a CRC over
    // its type.
    const auto chunk = [&](const char* type, const std::vector<std::uint8_t>& data) {
        std::vector<std::uint8_t> bytes;
        be32(bytes, static_cast<std::uint32_t>(data.size()));
        bytes.insert(bytes.end(), type, type + 4);
        bytes.insert(bytes.end(), data.begin(), data.end());
        std::uint32_t crc = 0xFFFFFFFFu;
        for (std::size_t i = 4; i < bytes.size(); ++i) crc = crcTable[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
        be32(bytes, crc ^ 0xFFFFFFFFu);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    out.write("\x89PNG\r\n\x1a\n", 8);
    std::vector<std::uint8_t> header;
    be32(header, width);
    be32(header, height);
    // Eight bits per channel and colour type 6 (RGBA), matching the four bytes per pixel read from
    // the input; the three zeros choose the standard compression, the standard filtering and no
    // interlacing.
    header.insert(header.end(), {8, 6, 0, 0, 0});
    chunk("IHDR", header);
    std::vector<std::uint8_t> raw;
    for (std::uint32_t y = 0; y < height; ++y) {
        // Every PNG row starts with a filter byte, and 0 means the pixels follow unchanged. A
        // 1280x720 picture therefore gives 720 * (1 + 5120) = 3,687,120 raw bytes.
        raw.push_back(0);
        raw.insert(raw.end(), rgba.begin() + std::size_t{y} * width * 4, rgba.begin() + std::size_t{y + 1} * width * 4);
    }
    // The zlib header's two bytes, read as one big-endian number, must be divisible by 31: 0x7801
    // is 30721 = 31 * 991. Changing one byte alone would break that check.
    std::vector<std::uint8_t> zlib{0x78, 0x01};
    // The running Adler-32 sums over the uncompressed bytes, filter bytes included. Reducing after
    // each byte keeps both below 65521, so the 32-bit additions can't overflow.
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    for (std::uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    // A stored block holds its length in 16 bits, so the data is cut into pieces of at most 65535
    // bytes. The 3,687,120 bytes of a 1280x720 picture make 56 full blocks and a last one of
    // 17,160.
    for (std::size_t at = 0; at < raw.size(); at += 65535) {
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - at);
        // The low bit marks the final block and must be set on the last one alone, or a decoder
        // stops early or reads on into the checksum. The other bits stay 0, which selects a stored
        // block.
        zlib.push_back(at + n == raw.size() ? 1 : 0);
        // The length goes low byte first, followed by its bitwise complement in the same order,
        // which decoders compare with it. This is the opposite byte order to the PNG fields.
        zlib.push_back(static_cast<std::uint8_t>(n));
        zlib.push_back(static_cast<std::uint8_t>(n >> 8));
        zlib.push_back(static_cast<std::uint8_t>(~n));
        zlib.push_back(static_cast<std::uint8_t>(~n >> 8));
        zlib.insert(zlib.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                    raw.begin() + static_cast<std::ptrdiff_t>(at + n));
    }
    // The checksum closing the zlib stream is big-endian again, with the second sum in the upper
    // half.
    be32(zlib, (b << 16) | a);
    chunk("IDAT", zlib);
    chunk("IEND", {});
}

// With this matrix world coordinates pass through as clip coordinates, so the tests can work out
// pixel positions from the line's end points by hand.
constexpr std::array<float, 16> kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// World y runs along the target's x once the builder turns the picture a quarter: a horizontal line
// through the middle from 10 % to 90 % of the width, at depth 0.5.
WorldDebugLineSet MiddleLine(std::size_t copies = 1) {
    // The copies lie exactly on top of each other: they raise the amount of vertex data without
    // moving the line. Pure red on a black target lets the checks read a single channel, and the
    // hidden opacity of 0.5 makes hidden pixels about 127 instead of 255.
    WorldDebugLineSet set;
    set.width = 2.0f;
    set.hiddenOpacity = 0.5f;
    for (std::size_t i = 0; i < copies; ++i) set.lines.push_back({{0.0f, -0.8f, 0.5f}, {0.0f, 0.8f, 0.5f}, {1, 0, 0, 1}});
    return set;
}

// A colour and a depth image of one size, rendered into with dynamic rendering or a render pass of
// `colors` attachments (the first the target, the rest guides it never writes).
class LineTarget {
public:
    // Creates both images and the depth view up front; render passes and the framebuffer are added
    // on demand by MakeRenderPass. The context is kept by reference, so it must outlive this
    // object.
    LineTarget(tavro_test::VulkanTestContext& context, std::uint32_t width, std::uint32_t height, VkFormat depth)
        : context_(context), width_(width), height_(height), depthFormat_(depth) {
        color_ = context.CreateImage(width, height, VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT);
        VkImageCreateInfo image{};
        image.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
        image.imageType = VK_IMAGE_TYPE_2D;
        image.format = depth;
        image.extent = {width, height, 1};
        image.mipLevels = 1;
        image.arrayLayers = 1;
        image.samples = VK_SAMPLE_COUNT_1_BIT;
        // The depth image has no transfer usage, so it can't be cleared by a transfer command.
        // Render clears it as an attachment inside the rendering scope instead.
        image.usage = VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
        EXPECT_EQ(vkCreateImage(context.Device(), &image, nullptr, &depth_), VK_SUCCESS);
        VkMemoryRequirements requirements{};
        vkGetImageMemoryRequirements(context.Device(), depth_, &requirements);
        VkMemoryAllocateInfo allocate{};
        allocate.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
        allocate.allocationSize = requirements.size;
        allocate.memoryTypeIndex =
            context.FindMemoryType(requirements.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
        EXPECT_EQ(vkAllocateMemory(context.Device(), &allocate, nullptr, &depthMemory_), VK_SUCCESS);
        vkBindImageMemory(context.Device(), depth_, depthMemory_, 0);
        VkImageViewCreateInfo view{};
        view.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
        view.image = depth_;
        view.viewType = VK_IMAGE_VIEW_TYPE_2D;
        view.format = depth;
        view.subresourceRange = {DepthAspects(), 0, 1, 0, 1};
        EXPECT_EQ(vkCreateImageView(context.Device(), &view, nullptr, &depthView_), VK_SUCCESS);
    }
    // Destroys users before what they use: the framebuffer before the passes and views, the view
    // before its image, the image before its memory. This has to run while the device still
    // exists, so a target must be gone before the fixture tears the context down.
    ~LineTarget() {
        if (framebuffer_ != VK_NULL_HANDLE) vkDestroyFramebuffer(context_.Device(), framebuffer_, nullptr);
        for (VkRenderPass pass : renderPasses_) vkDestroyRenderPass(context_.Device(), pass, nullptr);
        vkDestroyImageView(context_.Device(), depthView_, nullptr);
        vkDestroyImage(context_.Device(), depth_, nullptr);
        vkFreeMemory(context_.Device(), depthMemory_, nullptr);
        context_.DestroyImage(color_);
    }

    // The view and the barrier in Render both take their aspects from here. A combined
    // depth-stencil image needs both aspects named in a layout change, while D32_SFLOAT has no
    // stencil aspect to name.
    VkImageAspectFlags DepthAspects() const {
        return depthFormat_ == VK_FORMAT_D32_SFLOAT_S8_UINT ? VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT
                                                            : VK_IMAGE_ASPECT_DEPTH_BIT;
    }

    // A render pass of `colors` attachments (formats of the line pass's guide layout) and depth, loading
    // everything; the first such pass also gets a framebuffer over the target (a one-colour pass only).
    VkRenderPass MakeRenderPass(std::uint32_t colors) {
        // One format per possible colour attachment, so the count passed in must not exceed 7.
        static constexpr std::array<VkFormat, 7> kFormats{
            VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R16G16B16A16_SFLOAT,
            VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R32G32B32A32_UINT};
        std::vector<VkAttachmentDescription> attachments;
        std::vector<VkAttachmentReference> references;
        for (std::uint32_t i = 0; i < colors; ++i) {
            // Initial and final layouts are the same, so the pass itself changes no layout. Render
            // has to bring the image into that layout beforehand and can read it back from the
            // same one.
            attachments.push_back({0, kFormats[i], VK_SAMPLE_COUNT_1_BIT, VK_ATTACHMENT_LOAD_OP_LOAD,
                                   VK_ATTACHMENT_STORE_OP_STORE, VK_ATTACHMENT_LOAD_OP_DONT_CARE,
                                   VK_ATTACHMENT_STORE_OP_DONT_CARE, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                                   VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL});
            references.push_back({i, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL});
        }
        attachments.push_back({0, depthFormat_, VK_SAMPLE_COUNT_1_BIT, VK_ATTACHMENT_LOAD_OP_LOAD,
                               VK_ATTACHMENT_STORE_OP_STORE, VK_ATTACHMENT_LOAD_OP_LOAD, VK_ATTACHMENT_STORE_OP_STORE,
                               VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL,
                               VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL});
        // Depth is appended after the colours, so its attachment index equals their number: 1 for
        // the plain pass, 7 for the guide pass.
        const VkAttachmentReference depth{colors, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL};
        VkSubpassDescription subpass{};
        subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
        subpass.colorAttachmentCount = colors;
        subpass.pColorAttachments = references.data();
        subpass.pDepthStencilAttachment = &depth;
        VkRenderPassCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
        info.attachmentCount = static_cast<std::uint32_t>(attachments.size());
        info.pAttachments = attachments.data();
        info.subpassCount = 1;
        info.pSubpasses = &subpass;
        VkRenderPass pass = VK_NULL_HANDLE;
        EXPECT_EQ(vkCreateRenderPass(context_.Device(), &info, nullptr, &pass), VK_SUCCESS);
        // Every pass made is owned here and lives as long as the target, so callers must not
        // destroy the handle they get back.
        renderPasses_.push_back(pass);
        // The framebuffer's views follow the attachment order of the pass, colour then depth. The
        // seven-colour pass gets none because the target has no guide images; it serves for
        // building pipelines, not for rendering here.
        if (colors == 1 && framebuffer_ == VK_NULL_HANDLE) {
            const std::array<VkImageView, 2> views{color_.view, depthView_};
            VkFramebufferCreateInfo fb{};
            fb.sType = VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO;
            fb.renderPass = pass;
            fb.attachmentCount = 2;
            fb.pAttachments = views.data();
            fb.width = width_;
            fb.height = height_;
            fb.layers = 1;
            EXPECT_EQ(vkCreateFramebuffer(context_.Device(), &fb, nullptr, &framebuffer_), VK_SUCCESS);
            plainPass_ = pass;
        }
        return pass;
    }

    // Clears colour to black and depth to 1, makes the right half's depth 0 (in front of the line), then
    // records `draw` inside the rendering scope; returns the colour target.
    template <typename Record>
    std::vector<std::uint8_t> Render(bool renderPass, Record&& draw) {
        // With renderPass set, MakeRenderPass(1) must have been called first, since that is what
        // fills the pass and framebuffer begun below. Both paths start from the same cleared
        // state, so their pictures can be compared byte for byte.
        context_.Submit([&](VkCommandBuffer cb) {
            // Coming from the undefined layout discards the old contents, which lets one target be
            // rendered several times without tracking the layout it was left in.
            tavro_test::VulkanTestContext::TransitionImage(cb, color_.image, VK_IMAGE_LAYOUT_UNDEFINED,
                                                           VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
            const VkClearColorValue black{{0.0f, 0.0f, 0.0f, 1.0f}};
            const VkImageSubresourceRange colorRange{VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
            vkCmdClearColorImage(cb, color_.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &black, 1, &colorRange);
            tavro_test::VulkanTestContext::TransitionImage(cb, color_.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                                                           VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
            // The old layout and source access stay zero, meaning undefined contents and nothing
            // to wait for. The depth values are therefore meaningless until the clears inside the
            // scope.
            VkImageMemoryBarrier depthBarrier{};
            depthBarrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
            depthBarrier.dstAccessMask =
                VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
            depthBarrier.newLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
            depthBarrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            depthBarrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
            depthBarrier.image = depth_;
            depthBarrier.subresourceRange = {DepthAspects(), 0, 1, 0, 1};
            vkCmdPipelineBarrier(cb, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT, 0,
                                 0, nullptr, 0, nullptr, 1, &depthBarrier);
            if (renderPass) {
                VkRenderPassBeginInfo begin{};
                begin.sType = VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO;
                begin.renderPass = plainPass_;
                begin.framebuffer = framebuffer_;
                begin.renderArea = {{0, 0}, {width_, height_}};
                vkCmdBeginRenderPass(cb, &begin, VK_SUBPASS_CONTENTS_INLINE);
            } else {
                VkRenderingAttachmentInfo color{};
                color.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
                color.imageView = color_.view;
                color.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
                color.loadOp = VK_ATTACHMENT_LOAD_OP_LOAD;
                color.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
                VkRenderingAttachmentInfo depth{};
                depth.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
                depth.imageView = depthView_;
                depth.imageLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
                depth.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
                depth.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
                depth.clearValue.depthStencil = {1.0f, 0};
                VkRenderingInfo info{};
                info.sType = VK_STRUCTURE_TYPE_RENDERING_INFO;
                info.renderArea = {{0, 0}, {width_, height_}};
                info.layerCount = 1;
                info.colorAttachmentCount = 1;
                info.pColorAttachments = &color;
                info.pDepthAttachment = &depth;
                // The stencil attachment reuses the depth description, as both aspects live in the
                // same view. It stays null for a format without stencil.
                info.pStencilAttachment = depthFormat_ == VK_FORMAT_D32_SFLOAT_S8_UINT ? &depth : nullptr;
                vkCmdBeginRendering(cb, &info);
            }
            // These clears run in both paths, as the render pass loads its depth and so starts
            // with undefined values. Their order matters: the whole area goes to 1 first, then the
            // right part to 0, and swapping them would wipe out the hidden half.
            VkClearAttachment clear{};
            clear.aspectMask = VK_IMAGE_ASPECT_DEPTH_BIT;
            clear.clearValue.depthStencil = {1.0f, 0};
            VkClearRect whole{{{0, 0}, {width_, height_}}, 0, 1};
            vkCmdClearAttachments(cb, 1, &clear, 1, &whole);
            clear.clearValue.depthStencil = {0.0f, 0};
            // The width is the remainder rather than another half, so an odd width leaves no
            // uncovered column. At 1280 the rectangle covers columns 640 to 1279.
            VkClearRect right{{{static_cast<std::int32_t>(width_ / 2), 0}, {width_ - width_ / 2, height_}}, 0, 1};
            vkCmdClearAttachments(cb, 1, &clear, 1, &right);
            draw(cb);
            if (renderPass) {
                vkCmdEndRenderPass(cb);
            } else {
                vkCmdEndRendering(cb);
            }
        });
        return context_.ReadImage(color_, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
    }

private:
    tavro_test::VulkanTestContext& context_;
    std::uint32_t width_;
    std::uint32_t height_;
    VkFormat depthFormat_;
    tavro_test::VulkanTestImage color_;
    VkImage depth_ = VK_NULL_HANDLE;
    VkDeviceMemory depthMemory_ = VK_NULL_HANDLE;
    VkImageView depthView_ = VK_NULL_HANDLE;
    std::vector<VkRenderPass> renderPasses_;
    // A second copy of a handle that renderPasses_ already owns, which is why the destructor
    // doesn't destroy it separately.
    VkRenderPass plainPass_ = VK_NULL_HANDLE;
    VkFramebuffer framebuffer_ = VK_NULL_HANDLE;
};

// Rows are tightly packed at four bytes per pixel with red first. Coordinates aren't checked, so
// callers must stay inside the picture.
std::uint8_t Red(const std::vector<std::uint8_t>& pixels, std::uint32_t width, std::uint32_t x, std::uint32_t y) {
    return pixels[(std::size_t{y} * width + x) * 4];
}

TEST(WorldDebugLineStyle, ScalesWithTheSmallerSideAndClampsTheHiddenOpacity) {
    struct Case {
        std::uint32_t width, height;
        float hiddenOpacity;
        WorldDebugLineStyle expected;
    };
    // With a width of 2 the 720-pixel side gives a half width of 1 and dashes of 6; 2160 is three
    // times that, giving 3 and 18. At 239 the scale is about 0.33, so 0.33 and 1.99 are raised to
    // the minimums 0.5 and 2. Swapping 400 and 239 changes nothing because the smaller side
    // counts. Opacities of -1 and 2 end at 0 and 1.
    const Case cases[] = {
        {1280, 720, 0.35f, {1.0f, 6.0f, 0.35f}},  {3840, 2160, 0.35f, {3.0f, 18.0f, 0.35f}},
        {400, 239, 0.35f, {0.5f, 2.0f, 0.35f}},   {239, 400, 0.35f, {0.5f, 2.0f, 0.35f}},
        {1280, 720, -1.0f, {1.0f, 6.0f, 0.0f}},   {1280, 720, 2.0f, {1.0f, 6.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        WorldDebugLineSet set;
        set.width = 2.0f;
        set.hiddenOpacity = c.hiddenOpacity;
        const WorldDebugLineStyle style = ResolveWorldDebugLineStyle(c.width, c.height, set);
        EXPECT_FLOAT_EQ(style.halfWidth, c.expected.halfWidth) << c.width << "x" << c.height;
        EXPECT_FLOAT_EQ(style.dashLength, c.expected.dashLength) << c.width << "x" << c.height;
        EXPECT_FLOAT_EQ(style.hiddenOpacity, c.expected.hiddenOpacity) << c.hiddenOpacity;
    }
}

TEST(WorldDebugLinePass, ShaderTextsCompile) {
    // An empty result counts as a failed compilation.
    EXPECT_FALSE(tavro_test::CompileGlsl(WorldDebugLineVertexShaderText(), tavro_test::GlslStage::Vertex).empty());
    EXPECT_FALSE(tavro_test::CompileGlsl(WorldDebugLineFragmentShaderText(), tavro_test::GlslStage::Fragment).empty());
}

TEST(WorldDebugLinePass, WithoutADeviceNothingIsDrawn) {
    Renderer::CachedPassShaderCompiler compiler;
    WorldDebugLinePass pass;
    // A null device makes Initialize return false without recording a reason, as the last check
    // confirms.
    EXPECT_FALSE(pass.Initialize(nullptr, nullptr, compiler, nullptr, nullptr, 1, true, 126, nullptr));
    // The command buffer is an invented non-null address, so Draw has to return before using it. A
    // null handle would not show that the missing device alone stops the draw.
    EXPECT_FALSE(pass.Draw(reinterpret_cast<VkCommandBuffer_T*>(std::uintptr_t{8}), 0, 1, 64, 64, MiddleLine(),
                           kIdentity, {0, 0}, 0));
    EXPECT_EQ(pass.UnavailableReason(), "");
}

class WorldDebugLinePassGpuTest : public ::testing::Test {
protected:
    void SetUp() override { compiler.Configure(cache.Path()); }
    void TearDown() override {
        // The pass is shut down first because its Vulkan objects belong to the context's device.
        // Messages are checked last, so that those raised during teardown count too. Tests that
        // shut the pass down themselves reach this as a second call.
        pass.Shutdown();
        context.Teardown();
        context.ExpectNoValidationMessages();
    }
    tavro_test::VulkanTestContext context;
    tavro_test::SharedSpirvCacheDir cache;
    Renderer::CachedPassShaderCompiler compiler;
    WorldDebugLinePass pass;
};

TEST_F(WorldDebugLinePassGpuTest, TheHiddenHalfIsDashedAndFadedAndTheVisibleHalfSolid) {
    constexpr std::uint32_t kWidth = 1280;
    constexpr std::uint32_t kHeight = 720;
    // Declared outside the block so the picture outlives the target and the pass; all checks below
    // work on plain bytes.
    std::vector<std::uint8_t> pixels;
    {
        LineTarget target(context, kWidth, kHeight, VK_FORMAT_D32_SFLOAT);
        ASSERT_TRUE(pass.Initialize(context.PhysicalDevice(), context.Device(), compiler, nullptr, nullptr, 1, true,
                                    VK_FORMAT_D32_SFLOAT, nullptr));
        bool drawn = false;
        pixels = target.Render(false, [&](VkCommandBuffer cb) {
            drawn = pass.Draw(cb, 0, 1, kWidth, kHeight, MiddleLine(), kIdentity, {0, 0}, 0);
        });
        EXPECT_TRUE(drawn) << pass.UnavailableReason();
        pass.Shutdown();
    }
    // The picture is written before the pixel checks, since a failing ASSERT leaves the test and
    // the image is most useful then.
    const std::filesystem::path png = std::filesystem::path(::testing::TempDir()) / "world_debug_lines.png";
    WritePng(png, pixels, kWidth, kHeight);
    std::printf("world debug lines picture: %s\n", png.string().c_str());

    // Half width 1 px: rows 359 and 360 are the line, 357 and 362 are not.
    for (std::uint32_t x = 140; x < 620; ++x) {
        // The line runs from column 128 to 1152 and turns hidden at 640. Columns 140 to 619 keep
        // clear of its end and of the depth edge. Rows 358 and 361, just outside the line, are
        // left unchecked.
        ASSERT_EQ(Red(pixels, kWidth, x, 359), 255) << x;
        ASSERT_EQ(Red(pixels, kWidth, x, 360), 255) << x;
        ASSERT_EQ(Red(pixels, kWidth, x, 357), 0) << x;
        ASSERT_EQ(Red(pixels, kWidth, x, 362), 0) << x;
    }
    // Hidden: dashes of 6 px every 12 px at half the opacity, nothing brighter.
    std::vector<std::uint32_t> runs;
    std::uint32_t run = 0;
    std::uint32_t lit = 0;
    for (std::uint32_t x = 660; x < 1140; ++x) {
        const std::uint8_t red = Red(pixels, kWidth, x, 360);
        // Half of 255 is 127.5, and the range leaves a little room for rounding. A value of 255
        // here would mean the line is drawn solid behind the depth.
        ASSERT_TRUE(red == 0 || (red >= 126 && red <= 129)) << x << ": " << int(red);
        if (red != 0) {
            ++lit;
            ++run;
        } else if (run != 0) {
            runs.push_back(run);
            run = 0;
        }
    }
    // The 480 columns hold 40 periods of 12 pixels, so 30 dashes is a loose lower bound that a
    // solid or empty line fails.
    ASSERT_GE(runs.size(), 30u);
    // The first and last recorded runs are skipped because the window may cut a dash short. A
    // length of 7 is accepted since a dash edge need not fall on a pixel boundary.
    for (std::size_t i = 1; i + 1 < runs.size(); ++i) EXPECT_TRUE(runs[i] == 6 || runs[i] == 7) << i << ": " << runs[i];
    EXPECT_NEAR(static_cast<double>(lit) / 480.0, 0.5, 0.05);
}

TEST_F(WorldDebugLinePassGpuTest, ASecondDrawPastTheSlotsBufferWaitsForTheNextSerialWhichGrowsIt) {
    LineTarget target(context, 64, 64, VK_FORMAT_D32_SFLOAT);
    ASSERT_TRUE(pass.Initialize(context.PhysicalDevice(), context.Device(), compiler, nullptr, nullptr, 1, true,
                                VK_FORMAT_D32_SFLOAT, nullptr));
    // 384 bytes per line: 100 lines fit 64 KiB once, not twice.
    std::vector<bool> drawn;
    // Slot 1 and serial 7 are the same for both draws. One draw takes 38,400 bytes and two would
    // need 76,800, more than 65,536, so the second is refused.
    target.Render(false, [&](VkCommandBuffer cb) {
        drawn.push_back(pass.Draw(cb, 1, 7, 64, 64, MiddleLine(100), kIdentity, {0, 0}, 0));
        drawn.push_back(pass.Draw(cb, 1, 7, 64, 64, MiddleLine(100), kIdentity, {0, 0}, 0));
    });
    EXPECT_EQ(drawn, (std::vector<bool>{true, false}));
    // The refused draw left the capacity as it was, and slot 0, never drawn with, has no buffer at
    // all.
    EXPECT_EQ(pass.SlotCapacity(1), 65536u);
    EXPECT_EQ(pass.SlotCapacity(0), 0u);
    drawn.clear();
    target.Render(false, [&](VkCommandBuffer cb) {
        // The new serial lets slot 1 grow: 200 lines take 76,800 bytes, which 65,536 can't hold
        // but 131,072 can. The next 100 lines bring the total to 115,200, still inside the grown
        // buffer.
        drawn.push_back(pass.Draw(cb, 1, 8, 64, 64, MiddleLine(200), kIdentity, {0, 0}, 0));
        drawn.push_back(pass.Draw(cb, 1, 8, 64, 64, MiddleLine(100), kIdentity, {0, 0}, 0));
    });
    EXPECT_EQ(drawn, (std::vector<bool>{true, true})) << "the grown buffer takes both";
    EXPECT_EQ(pass.SlotCapacity(1), 131072u);
    EXPECT_EQ(pass.UnavailableReason(), "");
}

TEST_F(WorldDebugLinePassGpuTest, RenderPassesDrawThePlainLayoutAndHaveNoEightAttachmentPipelines) {
    for (const VkFormat depth : {VK_FORMAT_D32_SFLOAT, VK_FORMAT_D32_SFLOAT_S8_UINT}) {
        LineTarget target(context, 320, 240, depth);
        const VkRenderPass plain = target.MakeRenderPass(1);
        const VkRenderPass guides = target.MakeRenderPass(7);
        ASSERT_TRUE(pass.Initialize(context.PhysicalDevice(), context.Device(), compiler, plain, guides, 1, false,
                                    depth, nullptr));
        std::vector<bool> drawn;
        const std::vector<std::uint8_t> pixels = target.Render(true, [&](VkCommandBuffer cb) {
            // The refused draw comes first on purpose: the plain draw after it, in the same scope,
            // must still succeed.
            drawn.push_back(pass.Draw(cb, 0, 1, 320, 240, MiddleLine(), kIdentity, {0, 0}, 0x40));
            drawn.push_back(pass.Draw(cb, 0, 1, 320, 240, MiddleLine(), kIdentity, {0, 0}, 0));
        });
        EXPECT_EQ(drawn, (std::vector<bool>{false, true})) << depth;
        EXPECT_EQ(pass.UnavailableReason(), "") << "a missing layout is no failure";
        // Half a pixel wide at this size: one of the two rows at the middle.
        EXPECT_EQ(std::max(Red(pixels, 320, 100, 119), Red(pixels, 320, 100, 120)), 255) << depth;
        // The pass is shut down and set up again on the same object, this time without render
        // passes, while the target is kept.
        pass.Shutdown();

        // With dynamic rendering the same depth format serves as the stencil format when it has one.
        ASSERT_TRUE(pass.Initialize(context.PhysicalDevice(), context.Device(), compiler, nullptr, nullptr, 1, true,
                                    depth, nullptr));
        const std::vector<std::uint8_t> dynamic = target.Render(false, [&](VkCommandBuffer cb) {
            EXPECT_TRUE(pass.Draw(cb, 0, 1, 320, 240, MiddleLine(), kIdentity, {0, 0}, 0));
        });
        // The whole picture must match, not just samples, so neither path may differ in blending,
        // depth test or line style.
        EXPECT_EQ(dynamic, pixels) << depth;
        pass.Shutdown();
    }
}

TEST_F(WorldDebugLinePassGpuTest, AMissingRenderPassBecomesTheReasonUntilTheNextInitialize) {
    LineTarget target(context, 64, 64, VK_FORMAT_D32_SFLOAT);
    const VkRenderPass plain = target.MakeRenderPass(1);
    // Initialize succeeds although the second render pass is null; the gap shows up at the first
    // draw.
    ASSERT_TRUE(pass.Initialize(context.PhysicalDevice(), context.Device(), compiler, plain, nullptr, 1, false,
                                VK_FORMAT_D32_SFLOAT, nullptr));
    target.Render(true, [&](VkCommandBuffer cb) {
        EXPECT_FALSE(pass.Draw(cb, 0, 1, 64, 64, MiddleLine(), kIdentity, {0, 0}, 0));
        EXPECT_EQ(pass.UnavailableReason(), "world debug lines: render pass is unavailable");
        // A second draw fails as well, since the recorded reason stays in place until the pass is
        // initialized again.
        EXPECT_FALSE(pass.Draw(cb, 0, 1, 64, 64, MiddleLine(), kIdentity, {0, 0}, 0));
    });
    // Initializing again without a Shutdown in between clears the old reason. The zero depth
    // format is also accepted here and reported by the draw below.
    ASSERT_TRUE(pass.Initialize(context.PhysicalDevice(), context.Device(), compiler, nullptr, nullptr, 1, true, 0,
                                nullptr));
    EXPECT_EQ(pass.UnavailableReason(), "");
    target.Render(false, [&](VkCommandBuffer cb) {
        EXPECT_FALSE(pass.Draw(cb, 0, 1, 64, 64, MiddleLine(), kIdentity, {0, 0}, 0));
    });
    EXPECT_EQ(pass.UnavailableReason(), "world debug lines: dynamic depth format is invalid");
}

}  // namespace
}  // namespace Fast::Tavro
