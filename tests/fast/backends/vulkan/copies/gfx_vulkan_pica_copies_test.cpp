/*
 * Tests how the Vulkan renderer serves raw memory copies out of its render targets and turns the
 * copied surfaces into textures. The device tests paint a known gradient into a target, submit a
 * copy inside a frame, and compare what reaches a simulated guest memory, or a derived image, with
 * the result of the CPU encoder. A copy leaves a surface in the renderer's table, and that table
 * is what retirement, texture derivation and the dumps work from. The derivation tests at the end
 * publish made-up surfaces to a renderer without a window and check the resulting plan alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <tuple>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "backend_window_fixture.h"
#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/copies/gfx_vulkan_gpu_texture_copy_tables.h"
#include "fast/backends/vulkan/display/gfx_vulkan_display_path_state.h"
#include "fast/pica/pica_framebuffer_codec.h"
#include "tavro_native/pica/decode/pica_texture_rgba8.h"
#include "tavro_test/temp_dir.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_settings.h"
#include "fast/pica/pica_composition_schedule.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_recording.h"

namespace Fast {

// Opens the renderer's internal state to the tests. Many of these functions return references, so
// a test that assigns through one changes the renderer itself. The verify switch, the dump prefix
// and the two dump flags take no renderer: they are shared by the whole process, and a changed
// value outlives the test unless it is put back.
struct GfxRenderingAPIVulkanPicaCopyTestAccess {
    using R = GfxRenderingAPIVulkan;
    static std::uint8_t& Requirements(R& r) { return r.mFrameSettings->attachmentContract; }
    static R::NativePicaRenderTarget& Target(R& r, const R::NativePicaRenderTargetKey& key) {
        return r.GetOrCreateNativePicaRenderTarget(key, 0, 0);
    }
    // Compiles a minimal schedule marked as offscreen. Raw copies are refused without ordered
    // offscreen work, so the fixture's Start runs this after the frame has begun and before a copy
    // is submitted.
    static bool CompileFlushSchedule(R& r) {
        Renderer3ds::PicaCompositionSequenceView flush;
        flush.schema_version = 5;
        flush.sequence_id = 9;
        flush.offscreen = true;
        return r.mPicaCompositionSchedule->Compile(flush);
    }
    static bool& GraphRanThisFrame(R& r) { return r.mDisplayPath->mDisplayGraphRanThisFrame; }
    // Publishes a surface whose image the test names without a device.
    static std::uint64_t Publish(R& r, R::GpuTextureCopySurface surface) {
        // The surface is this function's own copy and the callers leave its producer id unset, so
        // the id has to be read after the publish call, not before.
        r.PublishGpuTextureCopySurface(surface);
        return surface.producer_id;
    }
    static std::map<std::uint64_t, R::GpuTextureCopySurface>& Surfaces(R& r) { return r.mGpuCopies->mGpuTextureCopySurfaces; }
    static const R::PicaCopyCounters& Counters(R& r) { return r.mGpuCopies->mPicaCopyCounters; }
    static std::uint32_t FrameSerial(R& r) { return r.mFrame->mFrameCounter; }
    static bool& Verify() { return VulkanGpuTextureCopyTables::RawCopyEncodeVerifySwitch(); }
    static std::string& DumpPrefix() { return VulkanGpuTextureCopyTables::GpuTextureCopyDumpPrefix(); }
    static bool& CaptureDumped() { return VulkanGpuTextureCopyTables::sGpuTextureCopyCaptureDumped; }
    static void Retire(R& r, std::uint64_t serial) { r.RetireGpuTextureCopyProducers(serial); }
    static void TargetReset(R& r) { r.RetireGpuTextureCopySurfacesForTargetReset(); }
    static void DumpCapture(R& r, const R::GpuTextureCopySurface& surface) { r.DumpGpuTextureCopyCapture(surface); }
    static bool& ConsumerDumped() { return VulkanGpuTextureCopyTables::sGpuTextureCopyConsumerDumped; }
    static void DumpConsumer(R& r, VkImage image, std::uint32_t width, std::uint32_t height,
                             const Renderer3ds::PicaTextureView& view, std::uint64_t producer, std::uint8_t encoding,
                             bool sceneEffects) {
        r.DumpGpuTextureCopyConsumer(image, width, height, view, producer, encoding, sceneEffects);
    }
    static std::vector<std::uint8_t> Pixels(R& r, VkImage image, std::uint32_t width, std::uint32_t height,
                                            VkImageLayout layout) {
        // The stage and access masks must name the uses the image has in the given layout, or the
        // readback would not be ordered against them. A render target rests as a colour
        // attachment; a copied or derived image rests readable by fragment and compute shaders.
        // Layouts other than these two are not told apart: they get the shader masks.
        const bool attachment = layout == VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        return r.CaptureNativePicaImageBytes(
            image, width, height, 4, layout,
            attachment ? VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT
                       : VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT | VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT,
            attachment ? VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT
                       : VK_ACCESS_SHADER_READ_BIT,
            0);
    }
    // Writes RGBA8 texels into a target's colour image, which rests as a colour attachment.
    static void Paint(R& r, const R::NativePicaRenderTarget& target, std::span<const std::uint8_t> rgba8) {
        // The memory is host coherent, so the bytes written through the mapping need no explicit
        // flush before the commands are submitted.
        R::BufferAllocation staging =
            r.CreateBuffer(rgba8.size(), VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
                           VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, true);
        std::memcpy(staging.mapped, rgba8.data(), rgba8.size());
        const VkCommandBuffer commands = r.BeginImmediateCommands();
        // Moves the image out of its resting layout for the upload. The source half waits for
        // earlier colour writes, so that a previous use of the target cannot land on top of the
        // new texels.
        VkImageMemoryBarrier barrier{};
        barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
        barrier.srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
        barrier.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        barrier.oldLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        barrier.newLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
        barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.image = target.color.image;
        barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0,
                             0, nullptr, 0, nullptr, 1, &barrier);
        // Row length and image height stay zero, which means tightly packed rows. The caller must
        // therefore supply exactly width x height x 4 bytes at the target's own extent; a 64 x 64
        // target takes 16384.
        VkBufferImageCopy region{};
        region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
        region.imageExtent = {target.width, target.height, 1};
        vkCmdCopyBufferToImage(commands, staging.buffer, target.color.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1,
                               &region);
        // Returns the image to the attachment layout that the renderer and Pixels expect to find.
        // The destination access covers reads as well as writes, because later passes may load or
        // blend with the painted colour.
        barrier.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        barrier.dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
        barrier.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
        barrier.newLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, 0,
                             0, nullptr, 0, nullptr, 1, &barrier);
        r.EndImmediateCommands(commands);
        // The copy reads from the staging buffer, so the buffer may go only after the commands
        // that use it have ended.
        r.DestroyBuffer(staging);
    }
};

namespace {

using PicaCopyAccess = GfxRenderingAPIVulkanPicaCopyTestAccess;
using Key = GfxRenderingAPIVulkan::NativePicaRenderTargetKey;
using Transfer = Renderer3ds::PicaDisplayTransferView;
using Span = Renderer3ds::PicaRawCopySpan;
using vulkan_backend_test::ScopedEnv;

constexpr std::uint32_t kColor = 0x18000000;
// The simulated memory covers 0x1F000000 up to, but not including, 0x1F010000. The render targets
// lie below it at 0x18000000, so a copy cannot be satisfied by reading guest bytes at its source
// address: the data has to come from the GPU image.
constexpr std::uint32_t kGuest = 0x1F000000;  // the fake session's memory
constexpr std::uint32_t kGuestSize = 0x10000;
// A 64 x 64 RGBA8 target: 16 KiB of guest colour.
constexpr Key kSource{1, kColor, 0x18100000, 64, 64, 0, 3, 1000};
constexpr std::uint32_t kSourceBytes = 64 * 64 * 4;

// Guest memory as a byte array with the session's five callbacks.
struct FakeSession {
    // The filler 0xEE marks bytes that no copy has reached; the tests look for it in gaps and
    // expect it gone after a delayed write.
    std::vector<std::uint8_t> memory = std::vector<std::uint8_t>(kGuestSize, 0xEE);
    struct Registration {
        std::vector<Span> spans;
        Renderer3ds::PicaPhysicalMemoryReader reader;
    };
    std::vector<Registration> registrations;
    std::vector<std::uint64_t> completions;
    std::vector<std::vector<Renderer3ds::PicaPhysicalMemoryWrite>> writes;
    bool acceptRawCopies = true;
    bool materializeAnswer = true;
    std::vector<std::string> calls;  // in order: "write", "complete"

    // Returns null unless the whole range lies inside the simulated memory. The sums are made in
    // 64 bits so that an address near the top of the 32-bit space cannot wrap back into range. One
    // byte at 0x1F00FFFF is accepted, two bytes there are not.
    std::uint8_t* At(std::uint32_t address, std::size_t size) {
        if (address < kGuest || std::uint64_t{address} + size > std::uint64_t{kGuest} + kGuestSize) return nullptr;
        return memory.data() + (address - kGuest);
    }
    // Gives the renderer callbacks to read, write, register a lazy copy, signal completion and
    // resolve pending lazy copies. They capture this object's address, so the session must stay in
    // place while the renderer may call them. With rawCopy false the registrar stays empty, which
    // makes the renderer write copied bytes back at once.
    void Install(GfxRenderingAPIVulkan& renderer, bool rawCopy = true) {
        Renderer3ds::PicaRawCopyRegistrar registrar;
        if (rawCopy) {
            registrar = [this](std::span<const Span> spans, Renderer3ds::PicaPhysicalMemoryReader reader) {
                if (!acceptRawCopies) return false;
                registrations.push_back({{spans.begin(), spans.end()}, std::move(reader)});
                return true;
            };
        }
        renderer.SetPicaPhysicalMemoryAccess(
            [this](std::uint32_t address, std::span<std::uint8_t> bytes) {
                const std::uint8_t* from = At(address, bytes.size());
                if (from != nullptr) std::memcpy(bytes.data(), from, bytes.size());
                return from != nullptr;
            },
            [this](std::span<const Renderer3ds::PicaPhysicalMemoryWrite> batch) {
                // The call and its batch are recorded before the addresses are checked, so a
                // refused batch still shows up in the counts.
                calls.push_back("write");
                writes.emplace_back(batch.begin(), batch.end());
                // The batch is checked as a whole before a byte is stored, so a refused write
                // leaves guest memory as it was.
                for (const auto& write : batch) {
                    if (At(write.physical_address, write.bytes.size()) == nullptr) return false;
                }
                for (const auto& write : batch) {
                    std::memcpy(At(write.physical_address, write.bytes.size()), write.bytes.data(), write.bytes.size());
                }
                return true;
            },
            std::move(registrar),
            [this](std::uint64_t completion) {
                calls.push_back("complete");
                completions.push_back(completion);
                return true;
            },
            [this] {
                // Resolves the lazy copies by having each registered reader fill its destination
                // spans directly in guest memory. The registrations are dropped only once every
                // span has succeeded; after a failure they remain, and the same work can be tried
                // again. A test can force the failure through materializeAnswer.
                if (!materializeAnswer) return false;
                for (Registration& registration : registrations) {
                    for (const Span& span : registration.spans) {
                        std::uint8_t* to = At(span.destination_address, span.size);
                        if (to == nullptr || !registration.reader(span.destination_address, {to, span.size})) {
                            return false;
                        }
                    }
                }
                registrations.clear();
                return true;
            });
    }
};

// Builds a copy request in namespace 1 after draw submission 40. Texture references in later tests
// must repeat that submission number along with the completion id, or they name a version that
// does not exist. The line widths and gaps keep their defaults, which the tests use for contiguous
// copies; strided cases set them afterwards.
Transfer Copy(std::uint32_t input, std::uint32_t output, std::uint32_t bytes, bool interrupt,
              std::uint64_t completion = 5) {
    Transfer view;
    view.completion_id = completion;
    view.target_namespace = 1;
    view.input_physical_address = input;
    view.output_physical_address = output;
    view.texture_copy_bytes = bytes;
    view.after_draw_submission_id = 40;
    view.raw_copy_completion = interrupt;
    return view;
}

// A picture in which every texel differs from its neighbours.
std::vector<std::uint8_t> CopyGradient(std::uint32_t width, std::uint32_t height) {
    // For the 64 x 64 source the largest values are 63 x 4 = 252 and (63 + 63) x 2 = 252, so no
    // channel wraps and no two texels are alike. A misplaced span therefore cannot pass by chance.
    std::vector<std::uint8_t> rgba(std::size_t{width} * height * 4);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t* texel = rgba.data() + (std::size_t{y} * width + x) * 4;
            texel[0] = static_cast<std::uint8_t>(x * 4);
            texel[1] = static_cast<std::uint8_t>(y * 4);
            texel[2] = static_cast<std::uint8_t>((x + y) * 2);
            texel[3] = 0xFF;
        }
    }
    return rgba;
}

// Runs each test on a live renderer whose target, frame and copy table are reached through the
// access struct. The usual order is to paint the source, install the session, Start, Submit, and
// then FinishAndWait before reading images back. Painting and reading back use their own immediate
// commands, so they are kept outside the frame.
class GfxVulkanPicaCopyTest : public vulkan_backend_test::BackendRendererTest {
protected:
    void SetUp() override {
        BackendRendererTest::SetUp();
        PicaCopyAccess::Requirements(*renderer_) = 0;
        // The verify switch belongs to the process, not to this renderer. It is saved and turned
        // off here and put back in TearDown, so that a test that enables it does not affect later
        // ones.
        verify_ = PicaCopyAccess::Verify();
        PicaCopyAccess::Verify() = false;
    }
    void TearDown() override {
        PicaCopyAccess::Verify() = verify_;
        BackendRendererTest::TearDown();
    }
    GfxRenderingAPIVulkan::NativePicaRenderTarget& PaintedSource() {
        auto& target = PicaCopyAccess::Target(*renderer_, kSource);
        PicaCopyAccess::Paint(*renderer_, target, CopyGradient(target.width, target.height));
        return target;
    }
    // Hides the base version to add the schedule. A fatal assertion in the base function returns
    // from that function alone, so the failure has to be checked here, or the schedule would be
    // compiled without an active frame.
    void Start() {
        BackendRendererTest::Start();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(PicaCopyAccess::CompileFlushSchedule(*renderer_));
    }
    bool Submit(const Transfer& view, std::string* error) { return renderer_->SubmitPicaDisplayTransfer(view, error); }
    // The source's guest bytes as the CPU encoder makes them from its pixels (call between frames).
    std::vector<std::uint8_t> EncodedSource(const GfxRenderingAPIVulkan::NativePicaRenderTarget& target) {
        // The image is read at the target's own extent and then encoded for the native 64 x 64
        // layout, so the result lines up with guest byte offsets from the start of the source.
        const std::vector<std::uint8_t> pixels = PicaCopyAccess::Pixels(*renderer_, target.color.image, target.width,
                                                                target.height, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
        return Renderer3ds::EncodePicaFramebuffer(pixels, target.width, target.height, 64, 64, 0);
    }

    // Set before the renderer is made: a copy and the composition around it must order their image uses.
    vulkan_backend_test::ScopedSynchronizationValidation syncValidation_;
    // The installed callbacks point into this member. It outlives their use because TearDown
    // destroys the renderer before the fixture's members go.
    FakeSession session_;
    bool verify_ = false;
};

TEST_F(GfxVulkanPicaCopyTest, RefusesCopiesItCannotServe) {
    PaintedSource();
    // Two targets that both hold the last 16 KiB below 0x18010000 make its owner ambiguous.
    PicaCopyAccess::Target(*renderer_, Key{1, 0x18008000, 0x18200000, 64, 64, 0, 3, 1000});
    // At four bytes a texel the first target covers 0x18008000 up to 0x1800C000 and this one
    // 0x18004000 up to 0x1800A000. The 64 bytes that the ambiguous case reads at 0x18008000 lie in
    // both.
    PicaCopyAccess::Target(*renderer_, Key{1, 0x18004000, 0x18300000, 64, 96, 0, 3, 1000});
    std::string error;
    // No session is installed and no frame has begun, so the copy is refused for want of both
    // memory access and ordered work.
    EXPECT_FALSE(Submit(Copy(kColor, kGuest, 64, true), &error));
    EXPECT_EQ(error, "raw PICA copy requires ordered offscreen work and coherent memory access");
    session_.Install(*renderer_);
    Start();
    struct Case {
        const char* name;
        Transfer view;
        const char* error;
    };
    // Valid in all but the present flag, so the refusal can come from that flag alone.
    Transfer present = Copy(kColor, kGuest, 64, true);
    present.present = true;
    const Case cases[] = {
        {"fifteen bytes", Copy(kColor, kGuest, 15, true), "raw PICA copy has zero size or strided width"},
        {"past the address space", Copy(0xFFFFFFF0u, kGuest, 32, true), "raw PICA copy wraps physical addresses"},
        // Ending exactly at 2^32 passes the wrap check and then finds no target there.
        {"up to the address space end", Copy(0xFFFFFFE0u, kGuest, 32, true), "raw PICA copy has no coherent GPU source"},
        {"two owners", Copy(0x18008000, kGuest, 64, true), "raw PICA copy source ownership is ambiguous"},
        {"no owner", Copy(0x17000000, kGuest, 64, true), "raw PICA copy has no coherent GPU source"},
        {"into its own source", Copy(kColor, kColor + 0x100, 64, true),
         "raw PICA copy destination aliases an active GPU attachment"},
        {"while presenting", present, "raw PICA copy requires ordered offscreen work and coherent memory access"},
    };
    // The error text is cleared before each case, so a refusal that sets no message cannot pass on
    // the previous one's. The wrap case ends at 0xFFFFFFF0 + 32, which is 16 bytes beyond 2^32.
    // The aliasing case writes 0x100 bytes into the source's own 16 KiB.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        error.clear();
        EXPECT_FALSE(Submit(c.view, &error));
        EXPECT_EQ(error, c.error);
    }
    // Once the display graph has run in a frame, a copy can no longer be ordered among its
    // offscreen work. The flag is set by hand here and cleared again before the frame is finished.
    PicaCopyAccess::GraphRanThisFrame(*renderer_) = true;
    EXPECT_FALSE(Submit(Copy(kColor, kGuest, 64, true), &error));
    EXPECT_EQ(error, "raw PICA copy requires ordered offscreen work and coherent memory access");
    PicaCopyAccess::GraphRanThisFrame(*renderer_) = false;
    // A refusal must leave nothing behind: neither a surface that a texture could later be derived
    // from, nor a completion the guest would take for finished work.
    EXPECT_TRUE(PicaCopyAccess::Surfaces(*renderer_).empty());
    EXPECT_TRUE(session_.completions.empty());
    FinishAndWait();
}

TEST_F(GfxVulkanPicaCopyTest, LazyCopyRegistersAReaderAndServesTheEncodedSource) {
    auto& target = PaintedSource();
    session_.Install(*renderer_);
    Start();
    // Input lines of 256 bytes with 256-byte gaps land back to back: every other 256 bytes of the source.
    Transfer view = Copy(kColor, kGuest, 1024, false);
    // Width and gap count units of 16 bytes, so 16 means 256 bytes. The 1024 bytes make four
    // lines: line n is read at kColor + 512n and lands at kGuest + 256n.
    view.input_width = 16;
    view.input_height = 16;
    std::string error;
    ASSERT_TRUE(Submit(view, &error)) << error;
    // Without the interrupt nothing reaches the guest; the same copy again does no work.
    EXPECT_TRUE(session_.completions.empty());
    ASSERT_EQ(PicaCopyAccess::Surfaces(*renderer_).size(), 1u);
    // The repeat has the same completion id, addresses and size, so it is recognised as the
    // surface already captured and adds no second one.
    ASSERT_TRUE(Submit(view, &error)) << error;
    EXPECT_EQ(PicaCopyAccess::Surfaces(*renderer_).size(), 1u);

    // Asked with the interrupt, it is performed: lazily, then completed.
    view.raw_copy_completion = true;
    ASSERT_TRUE(Submit(view, &error)) << error;
    // The guest-visible request registers a reader and signals completion without writing a byte.
    // The guest is told that the copy is done, and the reader has to supply the bytes if they are
    // needed.
    ASSERT_EQ(session_.registrations.size(), 1u);
    EXPECT_EQ(session_.completions, (std::vector<std::uint64_t>{5}));
    EXPECT_TRUE(session_.writes.empty());
    const auto& spans = session_.registrations[0].spans;
    ASSERT_EQ(spans.size(), 4u);
    EXPECT_EQ(spans[1].source_address, kColor + 512);
    EXPECT_EQ(spans[1].destination_address, kGuest + 256);
    EXPECT_EQ(PicaCopyAccess::Counters(*renderer_).deferredCopies, 1u);
    EXPECT_EQ(PicaCopyAccess::Counters(*renderer_).deferredPrefixWaits, 0u);
    // Repeating a copy that has already been performed must not register its destination a second
    // time.
    ASSERT_TRUE(Submit(view, &error)) << error;
    EXPECT_EQ(session_.registrations.size(), 1u);
    FinishAndWait();

    const std::vector<std::uint8_t> expected = EncodedSource(target);
    // A read across the first two spans is served from both; one that reaches past the last fails.
    std::vector<std::uint8_t> bytes(64);
    // The 64 bytes start 224 into the first span. Its last 32 bytes come from source offset 224;
    // the other 32 open the second span, whose source offset is 512 and not 256.
    ASSERT_TRUE(session_.registrations[0].reader(kGuest + 224, bytes));
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + 32, expected.begin() + 224));
    EXPECT_TRUE(std::equal(bytes.begin() + 32, bytes.end(), expected.begin() + 512));
    // The counter goes up for a read that was served. The two refused reads below leave it at one.
    EXPECT_EQ(PicaCopyAccess::Counters(*renderer_).deferredMaterializations, 1u);
    std::vector<std::uint8_t> past(32);
    // The destination ends at offset 1024 and this read would reach 1040. It fails as a whole and
    // is not served in part.
    EXPECT_FALSE(session_.registrations[0].reader(kGuest + 1008, past));
    std::vector<std::uint8_t> outside(4);
    EXPECT_FALSE(session_.registrations[0].reader(kGuest + 2048, outside));
    EXPECT_EQ(PicaCopyAccess::Counters(*renderer_).deferredMaterializations, 1u);
}

TEST_F(GfxVulkanPicaCopyTest, WriteBackWritesTheEncodedBytesThenCompletes) {
    for (const bool verify : {false, true}) {
        SCOPED_TRACE(verify);
        // Starts each pass with untouched memory and empty records. The object keeps its address,
        // so callbacks left from the first pass still point at a live session until Install
        // replaces them.
        session_ = FakeSession{};
        auto& target = PaintedSource();
        // Without the raw-copy callback every guest-visible copy is written back.
        session_.Install(*renderer_, false);
        PicaCopyAccess::Verify() = verify;
        const std::uint64_t copies = PicaCopyAccess::Counters(*renderer_).rawCopies;
        Start();
        // The completion id differs between the passes, so the second copy is not a repeat of the
        // first.
        Transfer view = Copy(kColor + 4096, kGuest + 64, 2048, true, verify ? 8 : 7);
        view.output_width = 32;
        view.output_height = 32;  // output lines of 512 bytes with 512-byte gaps
        std::string error;
        ASSERT_TRUE(Submit(view, &error)) << error;
        // The order matters: the guest may read the destination as soon as it sees the completion,
        // so the bytes have to be in its memory by then.
        EXPECT_EQ(session_.calls, (std::vector<std::string>{"write", "complete"}));
        // The strided output makes four separate ranges, 2048 bytes in lines of 512, handed over
        // in one batch. The session can therefore accept or refuse the copy as a unit.
        ASSERT_EQ(session_.writes.size(), 1u);
        EXPECT_EQ(session_.writes[0].size(), 4u);
        EXPECT_EQ(PicaCopyAccess::Counters(*renderer_).rawCopies, copies + 1);
        // The frame goes on after the split.
        ASSERT_TRUE(Submit(Copy(kColor, kGuest + 0x8000, 256, true, 9), &error)) << error;
        FinishAndWait();
        const std::vector<std::uint8_t> expected = EncodedSource(target);
        for (std::uint32_t line = 0; line < 4; ++line) {
            const std::uint8_t* written = session_.At(kGuest + 64 + line * 1024, 512);
            // The source is contiguous and the destination is not: line n comes from offset 4096 +
            // 512n and is found at 64 + 1024n.
            EXPECT_TRUE(std::equal(written, written + 512, expected.begin() + 4096 + line * 512)) << line;
        }
        EXPECT_EQ(*session_.At(kGuest + 64 + 512, 1), 0xEE);  // the gap is left alone
        if (verify) {
            // A mismatch count of zero would also hold if nothing had been compared, so the test
            // first requires that the verification looked at some bytes.
            EXPECT_GT(PicaCopyAccess::Counters(*renderer_).rawEncodeComparedBytes, 0u);
            EXPECT_EQ(PicaCopyAccess::Counters(*renderer_).rawEncodeMismatches, 0u);
        }
    }
}

TEST_F(GfxVulkanPicaCopyTest, PinningRetirementTargetResetAndDestruction) {
    PaintedSource();
    session_.Install(*renderer_);
    Start();
    std::string error;
    // Two copies to one destination: only the later one is the destination's latest.
    ASSERT_TRUE(Submit(Copy(kColor, kGuest, 256, false, 1), &error)) << error;
    ASSERT_TRUE(Submit(Copy(kColor, kGuest, 256, false, 2), &error)) << error;
    // A third, lazily read, elsewhere.
    ASSERT_TRUE(Submit(Copy(kColor, kGuest + 0x1000, 256, true, 3), &error)) << error;
    FinishAndWait();
    const std::uint32_t serial = PicaCopyAccess::FrameSerial(*renderer_);
    // This is a reference to the renderer's own table, so the sizes checked below follow each
    // retirement without being fetched again.
    auto& surfaces = PicaCopyAccess::Surfaces(*renderer_);
    ASSERT_EQ(surfaces.size(), 3u);

    // Without a pinned set the latest copy per destination is kept, and the lazily read one.
    PicaCopyAccess::Retire(*renderer_, serial);
    // Copy 1 goes because copy 2 replaced it at the same destination. Copy 2 stays as the latest
    // there and copy 3 because its reader is still registered.
    EXPECT_EQ(surfaces.size(), 2u);
    // A pinned set keeps exactly what it names.
    const Renderer3ds::PicaTextureCopyReference pinned{2, 40, kGuest, 256};
    ASSERT_TRUE(renderer_->SetPinnedPicaTextureCopies({&pinned, 1}, &error));
    PicaCopyAccess::Retire(*renderer_, serial);
    // Two remain: copy 2, which the set names, and copy 3, which is not named but is still needed
    // by its registered reader.
    ASSERT_EQ(surfaces.size(), 2u);
    // An empty set is not the same as no set. It pins nothing, so copy 2 now goes although it is
    // still the latest for its destination, and the lazily read copy 3 is left.
    ASSERT_TRUE(renderer_->SetPinnedPicaTextureCopies({}, &error));
    PicaCopyAccess::Retire(*renderer_, serial);
    ASSERT_EQ(surfaces.size(), 1u);
    EXPECT_EQ(surfaces.begin()->second.completion_id, 3u);

    // The reader keeps its surface through a target reset.
    PicaCopyAccess::TargetReset(*renderer_);
    EXPECT_EQ(surfaces.size(), 1u);

    // Destruction resolves the deferred bytes first and refuses when that fails.
    session_.materializeAnswer = false;
    // Copy 3 exists only as a GPU image while its bytes are pending, so dropping it after a failed
    // resolution would lose them. The surface is therefore kept, and the call succeeds once the
    // session can resolve it.
    EXPECT_THROW(renderer_->DestroyGpuTextureCopySurfaces(), std::runtime_error);
    EXPECT_EQ(surfaces.size(), 1u);
    session_.materializeAnswer = true;
    renderer_->DestroyGpuTextureCopySurfaces();
    EXPECT_TRUE(surfaces.empty());
    EXPECT_TRUE(session_.registrations.empty());
    EXPECT_NE(*session_.At(kGuest + 0x1000, 1), 0xEE);  // the lazy bytes reached the guest
}

TEST_F(GfxVulkanPicaCopyTest, CopiedTextureIsDerivedFromItsSurfaceWithoutABaseFill) {
    auto& target = PaintedSource();
    session_.Install(*renderer_);
    Start();
    std::string error;
    constexpr std::uint32_t kTexture = kGuest;
    ASSERT_TRUE(Submit(Copy(kColor, kTexture, kSourceBytes, false, 11), &error)) << error;
    // The reference has to name the copy exactly: completion 11, submission 40, and the address
    // and size it wrote.
    const Renderer3ds::PicaTextureCopyReference reference{11, 40, kTexture, kSourceBytes};
    Renderer3ds::PicaTextureView view;
    view.width = view.height = 64;
    view.physical_address = kTexture;
    view.copy_references = {&reference, 1};
    GfxRenderingAPIVulkan::TextureRecord* record = renderer_->GetOrCreateNativePicaTexture(view, &error, 0, 1, nullptr);
    ASSERT_NE(record, nullptr) << error;
    EXPECT_EQ(record->width, 64u);
    // The copy covers all 64 x 64 texels, so there is no remainder to be filled from guest memory.
    // One that covered part of the texture would need such a base.
    EXPECT_EQ(record->copyBaseFill, nullptr);
    EXPECT_EQ(record->copyMaxX, 64u);
    EXPECT_EQ(record->copyProducers.size(), 1u);
    // A second lookup with the same references in the same frame finds the record made by the
    // first and does not derive the texture again.
    EXPECT_EQ(renderer_->GetOrCreateNativePicaTexture(view, &error, 0, 1, nullptr), record);
    const VkImage image = record->image;
    FinishAndWait();
    // The derived texture is the guest texture the copy wrote, decoded.
    const std::vector<std::uint8_t> derived =
        PicaCopyAccess::Pixels(*renderer_, image, 64, 64, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    std::vector<std::uint8_t> expected;
    // The expected picture takes the long way round, encoded to guest bytes by the CPU and decoded
    // as a texture. The derived image must match it exactly, although it was made without passing
    // through guest memory.
    ASSERT_TRUE(::Tavro::Renderer::DecodePicaTextureRgba8(0, 64, 64, EncodedSource(target), expected, nullptr));
    EXPECT_EQ(derived, expected);
}

TEST_F(GfxVulkanPicaCopyTest, RestoredPixelsBecomeImagesWhenTheirSizeFits) {
    auto& surfaces = PicaCopyAccess::Surfaces(*renderer_);
    const std::vector<std::uint8_t> pixels = CopyGradient(8, 4);
    // Inside the frame: its start retires surfaces that nothing keeps.
    Start();
    GfxRenderingAPIVulkan::GpuTextureCopySurface restored;
    restored.internal_width = 8;
    restored.internal_height = 4;
    restored.pixel_bytes = pixels;
    // The table receives its own copy of the surface, so shortening the pixel vector afterwards
    // affects the second entry alone. A picture of 8 x 4 needs 128 bytes; the second entry has
    // 127.
    surfaces[1] = restored;
    restored.pixel_bytes.pop_back();  // one byte short: dropped
    surfaces[2] = restored;
    renderer_->MaterializeRestoredGpuTextureCopyProducers();
    // The CPU pixels are released in both cases, whether they became an image or were dropped, so
    // a later call finds nothing to convert again.
    EXPECT_TRUE(surfaces[1].pixel_bytes.empty());
    EXPECT_TRUE(surfaces[2].pixel_bytes.empty());
    EXPECT_EQ(surfaces[2].image, VK_NULL_HANDLE);
    ASSERT_NE(surfaces[1].image, VK_NULL_HANDLE);
    EXPECT_EQ(surfaces[1].image_layout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    const VkImage image = surfaces[1].image;
    FinishAndWait();
    // The upload was recorded in the frame, so the image is read back only after that frame has
    // been submitted and waited for.
    EXPECT_EQ(PicaCopyAccess::Pixels(*renderer_, image, 8, 4, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL), pixels);
    renderer_->DestroyGpuTextureCopySurfaces();
    EXPECT_TRUE(surfaces.empty());
}

TEST_F(GfxVulkanPicaCopyTest, DumpsWriteRawPicturesAndSurviveAnUnwritablePrefix) {
    const tavro_test::TempDir dir;
    const std::string prefix = (dir.Path() / "flat").string();
    // A flat 2x picture of a 16 x 8 native surface: no cell carries detail.
    const std::vector<std::uint8_t> flat(32 * 16 * 4, 0x5A);
    ::testing::internal::CaptureStderr();
    // A scale of 2 by 2 groups the 32 x 16 texels into 16 x 8 = 128 cells, one for each native
    // texel. A cell has detail when its texels differ, which a flat picture rules out.
    GfxRenderingAPIVulkan::WriteGpuTextureCopyDump(prefix, ".capture.raw", 32, 16, 2, 2, flat);
    std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("CORVANE_GPU_COPY_DUMP file=" + prefix + ".capture.raw extent=32x16 cells=128 "
                           "cells_with_internal_detail=0"),
              std::string::npos)
        << printed;
    // The external script checks the file byte by byte: the text header, then exactly 32 x 16 x 4
    // = 2048 bytes, each 0x5A. A zero exit code means that all three conditions held.
    const std::string check = std::string(TAVRO_PYTHON3) + " -c \"import sys; d=open(sys.argv[1],'rb').read(); "
                              "h=b'RGBA8 32 16\\n'; sys.exit(0 if d.startswith(h) and len(d)==len(h)+32*16*4 and "
                              "set(d[len(h):])=={0x5A} else 1)\" " +
                              prefix + ".capture.raw";
    EXPECT_EQ(std::system(check.c_str()), 0) << check;

    // A real capture under a prefix that cannot be written still reports both lines.
    PaintedSource();
    session_.Install(*renderer_);
    Start();
    std::string error;
    ASSERT_TRUE(Submit(Copy(kColor, kGuest, 256, false), &error)) << error;
    FinishAndWait();
    const std::string saved = PicaCopyAccess::DumpPrefix();
    PicaCopyAccess::DumpPrefix() = (dir.Path() / "missing" / "dump").string();
    // The capture dump happens once per process, so the flag is cleared in case an earlier test
    // has used it up.
    PicaCopyAccess::CaptureDumped() = false;
    ::testing::internal::CaptureStderr();
    PicaCopyAccess::DumpCapture(*renderer_, PicaCopyAccess::Surfaces(*renderer_).begin()->second);
    printed = ::testing::internal::GetCapturedStderr();
    PicaCopyAccess::DumpPrefix() = saved;
    EXPECT_NE(printed.find("CORVANE_GPU_COPY_DUMP file=" + (dir.Path() / "missing" / "dump").string() +
                           ".capture.raw extent="),
              std::string::npos)
        << printed;
    // Neighbouring gradient texels differ, so a cell of several texels would have counted as
    // detail. Zero means that the capture has one texel for each native one.
    EXPECT_NE(printed.find("cells_with_internal_detail=0"), std::string::npos) << printed;
    EXPECT_NE(printed.find("CORVANE_GPU_COPY_CAPTURE extent="), std::string::npos) << printed;
    // The copy asked for 256 bytes, yet the reported native size is that of the whole 64 x 64
    // source, because the surface captures the complete target and its spans say which part was
    // copied.
    EXPECT_NE(printed.find("native=64x64 native_bytes=16384"), std::string::npos) << printed;
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "missing"));
}

// A derived texture is read back mid-frame: the frame's work so far is submitted and waited once, the
// picture is written as a raw file and the frame goes on recording.
TEST_F(GfxVulkanPicaCopyTest, ConsumerDumpSplitsTheFrameOnceAndWritesTheSampledPicture) {
    const tavro_test::TempDir dir;
    PaintedSource();
    session_.Install(*renderer_);
    Start();
    std::string error;
    ASSERT_TRUE(Submit(Copy(kColor, kGuest, 256, false), &error)) << error;
    ASSERT_FALSE(PicaCopyAccess::Surfaces(*renderer_).empty());
    // Taken by value, so the handle and extents stay usable whatever happens to the table while
    // the frame is split.
    const GfxRenderingAPIVulkan::GpuTextureCopySurface surface = PicaCopyAccess::Surfaces(*renderer_).begin()->second;
    ASSERT_NE(surface.image, VK_NULL_HANDLE);
    const std::uint32_t width = surface.internal_width;
    const std::uint32_t height = surface.internal_height;
    Renderer3ds::PicaTextureView view;
    // The declared size is set equal to the captured one, which makes the scale 1 and gives one
    // cell per texel in the expected line.
    view.width = static_cast<std::uint16_t>(width);
    view.height = static_cast<std::uint16_t>(height);

    const std::string saved = PicaCopyAccess::DumpPrefix();
    const bool savedDumped = PicaCopyAccess::ConsumerDumped();
    const std::string prefix = (dir.Path() / "derived").string();
    // Without a prefix nothing happens, and the one dump is not used up.
    PicaCopyAccess::DumpPrefix() = "";
    PicaCopyAccess::ConsumerDumped() = false;
    ::testing::internal::CaptureStderr();
    PicaCopyAccess::DumpConsumer(*renderer_, surface.image, width, height, view, 7, 2, true);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

    PicaCopyAccess::DumpPrefix() = prefix;
    ::testing::internal::CaptureStderr();
    PicaCopyAccess::DumpConsumer(*renderer_, surface.image, width, height, view, 7, 2, true);
    std::string printed = ::testing::internal::GetCapturedStderr();
    // The readback submits the commands recorded so far, so recording must have been opened again
    // before control returns to the caller.
    EXPECT_TRUE(renderer_->HasActiveFrame());
    const std::string extent = std::to_string(width) + "x" + std::to_string(height);
    // The declared extent equals the sampled one: cells of one texel, none with detail of its own.
    EXPECT_NE(printed.find("CORVANE_GPU_COPY_DUMP file=" + prefix + ".consumer.raw extent=" + extent +
                           " cells=" + std::to_string(std::uint64_t{width} * height) + " cells_with_internal_detail=0"),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find("CORVANE_GPU_COPY_CONSUMER sampled=" + extent + " declared=" + extent +
                           " producer=7 encoding=2 scene_effects=1"),
              std::string::npos)
        << printed;
    EXPECT_EQ(printed.find("CORVANE_GPU_COPY_DUMP_FAILED"), std::string::npos) << printed;

    // Once per process: a second derived texture is neither read back nor written.
    ::testing::internal::CaptureStderr();
    PicaCopyAccess::DumpConsumer(*renderer_, surface.image, width, height, view, 8, 2, true);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    // Restored before the file checks, because the fatal assertions below would leave the test
    // without reaching later lines.
    PicaCopyAccess::DumpPrefix() = saved;
    PicaCopyAccess::ConsumerDumped() = savedDumped;
    FinishAndWait();

    std::ifstream file(prefix + ".consumer.raw", std::ios::binary);
    ASSERT_TRUE(file);
    const std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::string header = "RGBA8 " + std::to_string(width) + " " + std::to_string(height) + "\n";
    // The header gives the size as text and ends with a newline; what follows is plain RGBA8 with
    // no padding, so the rest of the file can be compared with the image's bytes directly.
    ASSERT_EQ(content.substr(0, header.size()), header);
    const std::vector<std::uint8_t> pixels =
        PicaCopyAccess::Pixels(*renderer_, surface.image, width, height, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    EXPECT_EQ(content.substr(header.size()), std::string(pixels.begin(), pixels.end()));
}

// Derivation plans are CPU work over the copy tables: no device is needed.
class GpuTextureCopyDerivationTest : public ::testing::Test {
protected:
    using Derivation = GfxRenderingAPIVulkan::GpuTextureCopyDerivation;
    using Fallback = GfxRenderingAPIVulkan::GpuTextureCopyFallback;
    static constexpr std::uint32_t kTexture = 0x18400000;
    // A 128 x 128 texture at four bytes a texel takes 65536 bytes, the size of the single span
    // that each made-up producer covers.
    static constexpr std::uint32_t kBytes = 128 * 128 * 4;

    // A whole 128 x 128 RGBA8 surface copied to the texture, captured at the given internal extent.
    std::uint64_t Producer(std::uint64_t completion, std::uint32_t source, std::uint32_t internalWidth,
                           std::uint32_t internalHeight, std::uint8_t encoding = 2, bool effects = true) {
        // Describes a finished capture without creating one. Namespace 1 and submission 40 match
        // the references used below, and the single span maps the whole source onto the texture.
        // The internal extent is the one property that sets the density: 256 x 256 over 128 x 128
        // native texels gives a scale of 2.
        GfxRenderingAPIVulkan::GpuTextureCopySurface surface;
        surface.render_target_namespace = 1;
        surface.completion_id = completion;
        surface.after_draw_submission_id = 40;
        surface.output_physical_address = kTexture;
        surface.source_physical_address = source;
        surface.native_width = surface.source_width = 128;
        surface.native_height = surface.source_height = 128;
        surface.spans = {{source, kTexture, kBytes}};
        surface.internal_width = internalWidth;
        surface.internal_height = internalHeight;
        surface.color_encoding = encoding;
        surface.scene_effects_resolved = effects;
        // A made-up handle that is not null and differs for each completion, such as 0x1007 for
        // completion 7. Building a plan does not touch the image, so it must not be passed on to
        // code that does.
        surface.image = reinterpret_cast<VkImage>(static_cast<std::uintptr_t>(0x1000 + completion));
        return PicaCopyAccess::Publish(renderer_, surface);
    }
    Renderer3ds::PicaTextureView View(std::span<const Renderer3ds::PicaTextureCopyReference> references) const {
        Renderer3ds::PicaTextureView view;
        view.width = view.height = 128;
        view.physical_address = kTexture;
        // The view borrows the references and does not copy them, so the caller's array has to
        // live as long as the view is used.
        view.copy_references = references;
        return view;
    }
    bool Build(std::span<const Renderer3ds::PicaTextureCopyReference> references) {
        return renderer_.BuildGpuTextureCopyDerivation(View(references), 1, derivation_, &fallback_, &error_);
    }

    // Constructed without a window and not initialised. That is enough for the copy tables, while
    // a call that needs a device would fail here.
    GfxRenderingAPIVulkan renderer_{nullptr};
    Derivation derivation_;
    Fallback fallback_ = Fallback::None;
    std::string error_;
};

TEST_F(GpuTextureCopyDerivationTest, IdentityIgnoresReferenceOrderAndNamesTheNamespace) {
    const std::array<Renderer3ds::PicaTextureCopyReference, 2> ab{{{1, 40, kTexture, 256}, {2, 41, kTexture + 256, 512}}};
    const std::array<Renderer3ds::PicaTextureCopyReference, 2> ba{{ab[1], ab[0]}};
    // The identity stands for a set of references within a namespace. Swapping the two must not
    // change it, while another namespace or, further down, a different address for the second
    // reference must.
    const std::uint64_t identity = GfxRenderingAPIVulkan::GpuTextureCopyReferenceIdentity(View(ab), 1);
    EXPECT_NE(identity, 0u);
    EXPECT_EQ(GfxRenderingAPIVulkan::GpuTextureCopyReferenceIdentity(View(ba), 1), identity);
    EXPECT_NE(GfxRenderingAPIVulkan::GpuTextureCopyReferenceIdentity(View(ab), 2), identity);
    const std::array<Renderer3ds::PicaTextureCopyReference, 2> other{{{1, 40, kTexture, 256}, {2, 41, kTexture, 512}}};
    EXPECT_NE(GfxRenderingAPIVulkan::GpuTextureCopyReferenceIdentity(View(other), 1), identity);
}

TEST_F(GpuTextureCopyDerivationTest, TwiceTheInternalExtentDerivesTwiceTheTexture) {
    Producer(7, 0x18000000, 256, 256);
    const Renderer3ds::PicaTextureCopyReference whole{7, 40, kTexture, kBytes};
    ASSERT_TRUE(Build({&whole, 1})) << error_;
    EXPECT_EQ(fallback_, Fallback::None);
    ASSERT_EQ(derivation_.groups.size(), 1u);
    // The scale is the internal extent over the native one, 256 / 128 = 2 on both axes, and it
    // multiplies the declared size into the derived one. The covered rectangle below stays in
    // native texels, hence 128 and not 256.
    EXPECT_EQ(std::tie(derivation_.scale_x, derivation_.scale_y), std::make_tuple(2u, 2u));
    EXPECT_EQ(std::tie(derivation_.derived_width, derivation_.derived_height), std::make_tuple(256u, 256u));
    EXPECT_EQ(std::tie(derivation_.declared_width, derivation_.declared_height), std::make_tuple(128u, 128u));
    EXPECT_TRUE(derivation_.covers_whole_texture);
    EXPECT_EQ(std::tie(derivation_.min_x, derivation_.min_y, derivation_.max_x, derivation_.max_y),
              std::make_tuple(0u, 0u, 128u, 128u));
    EXPECT_TRUE(derivation_.scene_effects_resolved);
    EXPECT_EQ(derivation_.completion_id, 7u);
}

TEST_F(GpuTextureCopyDerivationTest, TwoProducersGiveTwoGroupsInReferenceOrder) {
    const std::uint64_t second = Producer(9, 0x18100000, 128, 128, 1);
    const std::uint64_t first = Producer(8, 0x18000000, 128, 128, 2);
    // The later-published producer is referenced first: groups follow the references.
    const std::array<Renderer3ds::PicaTextureCopyReference, 2> halves{
        {{9, 40, kTexture, kBytes / 2}, {8, 40, kTexture + kBytes / 2, kBytes / 2}}};
    ASSERT_TRUE(Build(halves)) << error_;
    ASSERT_EQ(derivation_.groups.size(), 2u);
    EXPECT_EQ(derivation_.groups[0].producer_id, second);
    EXPECT_EQ(derivation_.groups[1].producer_id, first);
    EXPECT_TRUE(derivation_.covers_whole_texture);
    // The plan takes its encoding from the first group, here 1 from completion 9, while the other
    // producer has 2. Both surfaces have their scene effects resolved, but producers with
    // different encodings cannot claim that for the combined texture.
    EXPECT_EQ(derivation_.color_encoding, 1u);
    EXPECT_FALSE(derivation_.scene_effects_resolved);  // the encodings differ
    EXPECT_EQ(std::tie(derivation_.scale_x, derivation_.scale_y), std::make_tuple(1u, 1u));

    // Half of the texture alone does not cover it.
    ASSERT_TRUE(Build({&halves[0], 1})) << error_;
    EXPECT_FALSE(derivation_.covers_whole_texture);
    EXPECT_EQ(derivation_.groups.size(), 1u);
}

TEST_F(GpuTextureCopyDerivationTest, RefusalsNameTheirReason) {
    // The scale here would be 2 horizontally and 1 vertically, and such an uneven capture is
    // refused rather than reduced to the native size.
    Producer(7, 0x18000000, 256, 128);  // wider only: would collapse vertically
    Producer(6, 0x18000000, 256, 256);
    GfxRenderingAPIVulkan::GpuTextureCopySurface uncaptured;
    uncaptured.render_target_namespace = 1;
    uncaptured.completion_id = 5;
    uncaptured.after_draw_submission_id = 40;
    PicaCopyAccess::Publish(renderer_, uncaptured);  // nothing captured: not even published
    struct Case {
        const char* name;
        Renderer3ds::PicaTextureCopyReference reference;
        std::uint8_t format;
        std::uint8_t maxLevel;
        Fallback fallback;
        const char* error;
    };
    // Each row departs from a usable request in one respect. The out-of-range row starts 16 bytes
    // late and so ends 16 bytes beyond the texture. The other-format row halves the size to 32768
    // bytes, two per texel, so that the reference still fits and the refusal comes from the
    // format, not from the bounds.
    const Case cases[] = {
        {"empty reference", {6, 40, kTexture, 0}, 0, 0, Fallback::Layout,
         "a producer reference lies outside the sampled texture"},
        {"past the texture", {6, 40, kTexture + 16, kBytes}, 0, 0, Fallback::Layout,
         "a producer reference lies outside the sampled texture"},
        {"collapsing", {7, 40, kTexture, kBytes}, 0, 0, Fallback::Layout,
         "the copy's internal density would collapse to the declared native layout"},
        {"unknown version", {6, 41, kTexture, kBytes}, 0, 0, Fallback::Unknown,
         "the producer version is not registered in this namespace"},
        {"not captured", {5, 40, kTexture, kBytes}, 0, 0, Fallback::Unknown,
         "the producer version is not registered in this namespace"},
        {"other format", {6, 40, kTexture, kBytes / 2}, 3, 0, Fallback::Layout,
         "the declared native format differs from the copy"},
        {"mipmapped", {6, 40, kTexture, kBytes}, 0, 2, Fallback::Mips, "a mimapped copied texture is not derivable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Renderer3ds::PicaTextureView view = View({&c.reference, 1});
        view.format = c.format;
        view.max_mip_level = c.maxLevel;
        error_.clear();
        EXPECT_FALSE(renderer_.BuildGpuTextureCopyDerivation(view, 1, derivation_, &fallback_, &error_));
        EXPECT_EQ(fallback_, c.fallback);
        EXPECT_EQ(error_, c.error);
    }
    const Renderer3ds::PicaTextureCopyReference whole{6, 40, kTexture, kBytes};
    // The reference is good in namespace 1, where the producer was published. Asked for in
    // namespace 2, it is unknown: equal ids in different namespaces are not the same copy.
    EXPECT_FALSE(renderer_.BuildGpuTextureCopyDerivation(View({&whole, 1}), 2, derivation_, &fallback_, &error_));
    EXPECT_EQ(fallback_, Fallback::Unknown);
}

}  // namespace
}  // namespace Fast
