/*
 * Checks the encode of a colour image into PICA framebuffer bytes on the GPU: the planned size of
 * the encode image, the shader's validity, and the bytes themselves against the CPU encoder. A GPU
 * test uploads pixels into an Attachment, ensures the encode resources, records the encode between
 * BeginImmediateCommands and EndImmediateCommands, and reads the result after that. Attachments
 * live on the renderer's device, so they have to be gone before Shutdown. Validation messages are
 * checked last, when the teardown has run too.
 */
#include "fast/backends/vulkan/copies/gfx_vulkan_pica_raw_copy_encode.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "backend_window_fixture.h"
#include "fast/backends/vulkan/copies/gfx_vulkan_raw_copy_encode_resources.h"
#include "fast/backends/vulkan/device/gfx_vulkan_device.h"
#include "fast/pica/pica_framebuffer_codec.h"
#include "gfx_vulkan_test_access.h"
#include "tavro_test/glsl_compiler.h"
#include "tavro_test/temp_dir.h"

namespace Fast {

// Reaches the renderer's encode state through mRawCopyEncode, which must be set when these are
// called.
struct GfxRenderingAPIVulkanRawCopyTestAccess {
    using R = GfxRenderingAPIVulkan;
    // Returned by reference, unlike the others, because a test overwrites it to force the
    // non-coherent read path.
    static bool& ReadbackCoherent(R& r) { return r.mRawCopyEncode->mRawCopyReadbackCoherent; }
    static std::uint32_t EncodeWidth(R& r) { return r.mRawCopyEncode->mRawCopyEncodeWidth; }
    static std::uint32_t EncodeHeight(R& r) { return r.mRawCopyEncode->mRawCopyEncodeHeight; }
    static VkImage EncodeImage(R& r) { return r.mRawCopyEncode->mRawCopyEncodeImage; }
};

}  // namespace Fast

namespace {

using Access = Fast::GfxRenderingAPIVulkanTestAccess;
using EncodeAccess = Fast::GfxRenderingAPIVulkanRawCopyTestAccess;
using Bytes = std::vector<std::uint8_t>;

TEST(PlanRawCopyEncodeExtent, RowsOf1024WordsAndGroupsOf64) {
    struct Case {
        std::uint32_t bytes, maxDimension, maxGroups;
        bool planned;
        Fast::RawCopyEncodeExtent extent;
        const char* error;
    };
    // 400 * 240 * 4 is 384000 bytes or 96000 words: 93.75 rows of 1024 round up to 94, and 96000 /
    // 64 gives 1500 groups. Five bytes round up to two words, and an output shorter than a row
    // narrows the image to its word count. In the last row 2564 bytes are 641 words, which need 11
    // groups where 10 are allowed.
    const Case cases[] = {
        {400 * 240 * 4, 16384, 65535, true, {96000, 1024, 94, 1500}, ""},
        {8 * 8 * 2, 16384, 65535, true, {32, 32, 1, 1}, ""},
        {5, 16384, 65535, true, {2, 2, 1, 1}, ""},
        {0, 16384, 65535, false, {}, "raw PICA copy GPU encode has no output extent"},
        {4096 * 4 * 100, 64, 65535, false, {}, "raw PICA copy GPU encode image extent is out of range"},
        {64 * 4 * 10 + 4, 16384, 10, false, {}, "raw PICA copy GPU encode dispatch exceeds the workgroup limit"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        Fast::RawCopyEncodeExtent extent;
        std::string error;
        ASSERT_EQ(Fast::PlanRawCopyEncodeExtent(c.bytes, c.maxDimension, c.maxGroups, extent, &error), c.planned);
        if (c.planned) {
            EXPECT_EQ(std::tie(extent.words, extent.width, extent.height, extent.groups),
                      std::tie(c.extent.words, c.extent.width, c.extent.height, c.extent.groups));
        } else {
            // A refusal is judged by its text alone; the extent is left unchecked because it has
            // no meaning then.
            EXPECT_EQ(error, c.error);
        }
    }
}

// The reference compiler and the SPIR-V validator accept the encoder's text as it is shipped.
TEST(PicaFramebufferEncodeShader, CompilesAndValidates) {
    // Declared outside the macro, which wraps its statement in a block of its own; a variable
    // declared in there would be gone before the file is written.
    std::vector<std::uint32_t> words;
    ASSERT_NO_THROW(words = tavro_test::CompileGlsl(Fast::PicaFramebufferEncodeShaderSource(),
                                                    tavro_test::GlslStage::Compute, "pica_framebuffer_encode.comp"));
    tavro_test::TempDir dir;
    const auto path = dir.Path() / "encode.spv";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the validator opens the file. The size is in bytes, four for each SPIR-V word.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(words.data()), static_cast<std::streamsize>(words.size() * 4));
    // Standard error is folded into standard output, since popen passes on just the latter and the
    // validator's complaints should show in the failure text.
    const std::string command = std::string(TAVRO_SPIRV_VAL) + " --target-env vulkan1.2 " + path.string() + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[1024];
    // Drains the pipe to its end before pclose, so the validator can't stall on a full pipe and
    // the whole message is kept.
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    // pclose returns the exit status of the command, and 0 means that the module was accepted.
    EXPECT_EQ(pclose(pipe), 0) << output;
}

// An RGBA8 colour attachment of the test's own, resting in COLOR_ATTACHMENT_OPTIMAL.
class Attachment {
public:
    // Creates the image, its memory and its view, then uploads the pixels, which also brings the
    // image into its resting layout. The pixels must hold width * height * 4 bytes, because
    // Transfer copies that many whatever the vector's size.
    Attachment(Fast::GfxRenderingAPIVulkan& renderer, std::uint32_t width, std::uint32_t height, const Bytes& pixels)
        : renderer_(renderer), device_(Access::Device(renderer)), width_(width), height_(height) {
        VkImageCreateInfo image{};
        image.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
        image.imageType = VK_IMAGE_TYPE_2D;
        image.format = VK_FORMAT_R8G8B8A8_UNORM;
        image.extent = {width, height, 1};
        image.mipLevels = 1;
        image.arrayLayers = 1;
        image.samples = VK_SAMPLE_COUNT_1_BIT;
        image.tiling = VK_IMAGE_TILING_OPTIMAL;
        // The two transfer bits serve the two directions of Transfer, and the attachment bit is
        // required for the layout in which the image rests.
        image.usage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT |
                      VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
        image.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        Fast::CheckVk(vkCreateImage(device_, &image, nullptr, &image_), "vkCreateImage(test attachment)");
        VkMemoryRequirements requirements{};
        vkGetImageMemoryRequirements(device_, image_, &requirements);
        VkMemoryAllocateInfo allocate{};
        allocate.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
        allocate.allocationSize = requirements.size;
        allocate.memoryTypeIndex =
            renderer.FindMemoryType(requirements.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
        Fast::CheckVk(vkAllocateMemory(device_, &allocate, nullptr, &memory_), "vkAllocateMemory(test attachment)");
        // Vulkan wants memory bound to the image before a view of it is created, so this can't
        // move below the view.
        Fast::CheckVk(vkBindImageMemory(device_, image_, memory_, 0), "vkBindImageMemory(test attachment)");
        VkImageViewCreateInfo view{};
        view.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
        view.image = image_;
        view.viewType = VK_IMAGE_VIEW_TYPE_2D;
        view.format = VK_FORMAT_R8G8B8A8_UNORM;
        view.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        Fast::CheckVk(vkCreateImageView(device_, &view, nullptr, &view_), "vkCreateImageView(test attachment)");

        // Transfer takes a mutable pointer because it also writes read-backs through it, so the
        // const input is copied first.
        Bytes upload = pixels;
        Transfer(upload.data(), true);
    }
    // The view goes before the image it refers to, and the image before the memory bound to it.
    // The device must still exist, so this has to run before the renderer is shut down.
    ~Attachment() {
        vkDestroyImageView(device_, view_, nullptr);
        vkDestroyImage(device_, image_, nullptr);
        vkFreeMemory(device_, memory_, nullptr);
    }

    // What the attachment holds, rows as stored (row 0 the bottom window row).
    Bytes Pixels() {
        Bytes pixels(std::size_t{width_} * height_ * 4);
        Transfer(pixels.data(), false);
        return pixels;
    }

    VkImage Image() const { return image_; }
    VkImageView View() const { return view_; }

private:
    // Moves the whole image, which has a single mip level and layer, from one layout to another
    // and orders the accesses on both sides. Ignored queue families mean that no ownership passes
    // between queues.
    void Barrier(VkCommandBuffer commands, VkImageLayout from, VkImageLayout to, VkAccessFlags fromAccess,
                 VkAccessFlags toAccess, VkPipelineStageFlags fromStage, VkPipelineStageFlags toStage) {
        VkImageMemoryBarrier barrier{};
        barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
        barrier.srcAccessMask = fromAccess;
        barrier.dstAccessMask = toAccess;
        barrier.oldLayout = from;
        barrier.newLayout = to;
        barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.image = image_;
        barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        vkCmdPipelineBarrier(commands, fromStage, toStage, 0, 0, nullptr, 0, nullptr, 1, &barrier);
    }

    // Uploads `data` (first use) or reads the image into it; the image ends as a colour attachment.
    void Transfer(std::uint8_t* data, bool upload) {
        // The first factor is widened before the multiplication, so the product is computed in 64
        // bits.
        const VkDeviceSize size = VkDeviceSize{width_} * height_ * 4;
        // Usable as source and destination, so the same call serves both directions. Host-coherent
        // memory spares the two memcpy calls a flush or an invalidate.
        auto staging = renderer_.CreateBuffer(size, VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                                              VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
                                              true);
        if (upload) std::memcpy(staging.mapped, data, size);
        const VkCommandBuffer commands = renderer_.BeginImmediateCommands();
        // The row length and image height stay zero, which in Vulkan means tightly packed rows.
        // The buffer therefore has the same layout as Bytes, width * 4 bytes a row.
        VkBufferImageCopy copy{};
        copy.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        copy.imageExtent = {width_, height_, 1};
        constexpr VkAccessFlags kAttachment = VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
        if (upload) {
            // Coming from UNDEFINED lets the driver drop the old contents, which is fine as the
            // copy overwrites every pixel. There is no earlier access to wait for, hence the zero
            // mask.
            Barrier(commands, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0,
                    VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
            vkCmdCopyBufferToImage(commands, staging.buffer, image_, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &copy);
            Barrier(commands, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                    VK_ACCESS_TRANSFER_WRITE_BIT, kAttachment, VK_PIPELINE_STAGE_TRANSFER_BIT,
                    VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT);
        } else {
            // The old layout named here must be the real one, so whatever uses the image between
            // two transfers has to leave it as a colour attachment.
            Barrier(commands, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, kAttachment,
                    VK_ACCESS_TRANSFER_READ_BIT, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                    VK_PIPELINE_STAGE_TRANSFER_BIT);
            vkCmdCopyImageToBuffer(commands, image_, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, staging.buffer, 1, &copy);
            Barrier(commands, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                    VK_ACCESS_TRANSFER_READ_BIT, kAttachment, VK_PIPELINE_STAGE_TRANSFER_BIT,
                    VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT);
        }
        renderer_.EndImmediateCommands(commands);
        // The mapped memory holds the pixels only once the copy has run on the GPU, so this stays
        // below EndImmediateCommands.
        if (!upload) std::memcpy(data, staging.mapped, size);
        renderer_.DestroyBuffer(staging);
    }

    // Held by reference and used by every transfer, so the renderer must outlive the attachment.
    Fast::GfxRenderingAPIVulkan& renderer_;
    VkDevice device_;
    std::uint32_t width_;
    std::uint32_t height_;
    VkImage image_ = VK_NULL_HANDLE;
    VkDeviceMemory memory_ = VK_NULL_HANDLE;
    VkImageView view_ = VK_NULL_HANDLE;
};

// Adds the encode round trip and repeatable pixel data to the window fixture, from which the
// window, Init and the validation check come.
class RawCopyEncodeTest : public vulkan_backend_test::BackendWindowTest {
protected:
    // The GPU bytes of one encode, read with the read-back's own coherence or with it forced off.
    static Bytes Encode(Fast::GfxRenderingAPIVulkan& renderer, Attachment& attachment, std::uint32_t imageWidth,
                        std::uint32_t imageHeight, std::uint32_t nativeWidth, std::uint32_t nativeHeight,
                        std::uint8_t format, bool forceNonCoherent = false) {
        // Format 2 at 16x16, for example, gives 2 * 16 * 16 = 512 bytes. The same count must go to
        // the set-up, the recording and the read.
        const std::uint32_t byteCount = Fast::Renderer3ds::PicaColorFormatBytesPerPixel(format) * nativeWidth * nativeHeight;
        std::string error;
        // An EXPECT, because the fatal ASSERT macros can't be used in a function that returns a
        // value.
        EXPECT_TRUE(renderer.EnsureRawCopyEncodeResources(byteCount, &error)) << error;
        const VkCommandBuffer commands = renderer.BeginImmediateCommands();
        renderer.RecordRawCopyEncode(commands, attachment.Image(), attachment.View(), imageWidth, imageHeight,
                                     nativeWidth, nativeHeight, format, byteCount);
        renderer.EndImmediateCommands(commands);
        // Cleared after the encode has run, so it is the read below that sees it. Nothing here
        // sets it back, and the forced case comes last in its test.
        if (forceNonCoherent) EncodeAccess::ReadbackCoherent(renderer) = false;
        Bytes bytes;
        renderer.ReadRawCopyEncodeBytes(byteCount, bytes);
        return bytes;
    }

    // The standard fixes the output of mt19937 for a given seed, so a failure repeats with the
    // same pixels. Each byte keeps the low eight bits of one draw.
    static Bytes RandomPixels(std::uint32_t width, std::uint32_t height, std::uint32_t seed) {
        std::mt19937 random(seed);
        Bytes pixels(std::size_t{width} * height * 4);
        for (std::uint8_t& byte : pixels) byte = static_cast<std::uint8_t>(random());
        return pixels;
    }
};

TEST_F(RawCopyEncodeTest, GpuBytesEqualTheCpuEncoderForEveryFormat) {
    Fast::GfxRenderingAPIVulkan renderer(window_.get());
    Init(renderer);
    struct Geometry {
        std::uint32_t imageWidth, imageHeight, nativeWidth, nativeHeight;
    };
    // The first geometry maps image pixels to native ones one to one; the second has two image
    // pixels per native pixel in each direction.
    for (const Geometry g : {Geometry{8, 8, 8, 8}, Geometry{800, 480, 400, 240}}) {
        Attachment attachment(renderer, g.imageWidth, g.imageHeight, RandomPixels(g.imageWidth, g.imageHeight, g.imageWidth));
        // The CPU encoder gets what the image really holds, read back from the GPU, so both
        // encoders start from the same bytes.
        const Bytes pixels = attachment.Pixels();
        for (std::uint8_t format = 0; format <= 4; ++format) {
            SCOPED_TRACE(testing::Message() << g.nativeWidth << "x" << g.nativeHeight << " format " << int(format));
            const Bytes gpu = Encode(renderer, attachment, g.imageWidth, g.imageHeight, g.nativeWidth, g.nativeHeight, format);
            const Bytes cpu = Fast::Renderer3ds::EncodePicaFramebuffer(pixels, g.imageWidth, g.imageHeight,
                                                                       g.nativeWidth, g.nativeHeight, format);
            ASSERT_EQ(gpu.size(), cpu.size());
            // Compared inside EXPECT_TRUE so that a mismatch doesn't print two vectors of up to
            // 384000 bytes.
            EXPECT_TRUE(gpu == cpu);
        }
        // The encode left the attachment as it found it.
        EXPECT_EQ(attachment.Pixels(), pixels);
    }
    // 400x240 RGBA8 (the largest surface here) sized the encode image.
    EXPECT_EQ(EncodeAccess::EncodeWidth(renderer), 1024u);
    // The last encode, format 4 at 400x240, needs 48000 words or just 47 rows. Still finding 94
    // shows that the image made for format 0 was kept for the smaller outputs.
    EXPECT_EQ(EncodeAccess::EncodeHeight(renderer), 94u);

    {
        // Read-back memory that is not host-coherent is invalidated before it is read.
        Attachment attachment(renderer, 16, 16, RandomPixels(16, 16, 3));
        // The operands may be evaluated in either order, which is harmless because an encode
        // leaves the attachment's pixels unchanged.
        EXPECT_TRUE(Encode(renderer, attachment, 16, 16, 16, 16, 2, true) ==
                    Fast::Renderer3ds::EncodePicaFramebuffer(attachment.Pixels(), 16, 16, 16, 16, 2));
    }

    // Shutdown destroys the encoder's objects: the layer would name any left behind.
    renderer.Shutdown();
    // Reads through mRawCopyEncode after Shutdown, so that object has to survive Shutdown with its
    // image handle reset to null.
    EXPECT_EQ(EncodeAccess::EncodeImage(renderer), VK_NULL_HANDLE);
    ExpectNoValidationMessages(renderer);
}

TEST_F(RawCopyEncodeTest, RefusesWhatItCannotEncode) {
    Fast::GfxRenderingAPIVulkan renderer(window_.get());
    Init(renderer);
    // Held by pointer so that it can be destroyed before Shutdown, while the renderer itself lives
    // to the end of the test.
    auto attachment = std::make_unique<Attachment>(renderer, 16, 16, Bytes(16 * 16 * 4));
    std::string error;
    // This refused request must leave the resources unready, since the first case below relies on
    // it.
    EXPECT_FALSE(renderer.EnsureRawCopyEncodeResources(0, &error));
    EXPECT_EQ(error, "raw PICA copy GPU encode has no output extent");

    struct Case {
        const char* name;
        std::uint32_t imageWidth, imageHeight, nativeWidth, nativeHeight;
        std::uint8_t format;
        std::uint32_t byteCount;
        const char* text;
    };
    // The first row must stay first, as the later ones create the resources. The others break one
    // rule at a time: 12 is no multiple of the 8-pixel tile but has a matching byte count, while
    // format 1 needs 16 * 16 * 3 = 768 bytes, not 1024. In the overflow rows 0x8000 * 8 * 2 agrees
    // with format 2, so the byte count is not what gets them refused.
    const Case cases[] = {
        {"before any resources", 16, 16, 16, 16, 0, 1024, "raw PICA copy GPU encode resources are not ready"},
        {"native width 12", 16, 16, 12, 16, 0, 12 * 16 * 4, "raw PICA copy GPU encode refuses this geometry"},
        {"native height 0", 16, 16, 16, 0, 0, 0, "raw PICA copy GPU encode refuses this geometry"},
        {"image width 0", 0, 16, 16, 16, 0, 1024, "raw PICA copy GPU encode refuses this geometry"},
        {"format 5", 16, 16, 16, 16, 5, 1024, "raw PICA copy GPU encode refuses this geometry"},
        {"byte count off the format", 16, 16, 16, 16, 1, 1024, "raw PICA copy GPU encode refuses this geometry"},
        {"column products past 32 bits", 0x10000, 16, 0x8000, 8, 2, 0x8000 * 8 * 2,
         "raw PICA copy GPU encode refuses this geometry"},
        {"row products past 32 bits", 16, 0x10000, 8, 0x8000, 2, 0x8000 * 8 * 2,
         "raw PICA copy GPU encode refuses this geometry"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The overflow rows ask for 524288 bytes with only 1024 ensured, yet expect the geometry
        // text, so the geometry must be reported ahead of the lack of room.
        if (std::string(c.name) != "before any resources") {
            ASSERT_TRUE(renderer.EnsureRawCopyEncodeResources(1024, &error)) << error;
        }
        const VkCommandBuffer commands = renderer.BeginImmediateCommands();
        try {
            renderer.RecordRawCopyEncode(commands, attachment->Image(), attachment->View(), c.imageWidth, c.imageHeight,
                                         c.nativeWidth, c.nativeHeight, c.format, c.byteCount);
            ADD_FAILURE() << "recorded";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.text);
        }
        // Outside the try block, so the command buffer is ended after a refusal too. Anything half
        // recorded before the throw would then show up as a validation message.
        renderer.EndImmediateCommands(commands);
    }
    attachment.reset();
    renderer.Shutdown();
    ExpectNoValidationMessages(renderer);
}

}  // namespace
