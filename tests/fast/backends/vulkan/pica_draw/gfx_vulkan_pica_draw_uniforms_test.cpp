/*
 * Checks how a draw's uniform blocks are packed into one buffer and how the resulting ranges
 * become descriptor writes. The host tests run the writer over plain memory, where a cursor and a
 * memory of the last surface lighting block carry over from one write to the next. The segments it
 * returns, together with a set of images, feed the descriptor plan. The device tests take the same
 * path on a renderer: between Start and FinishAndWait they upload, write a set and bind it, then
 * look for validation messages. They also cover buffer growth within a frame and the reset of the
 * remembered block when a frame starts.
 */
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_uniforms.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "backend_window_fixture.h"
#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/shaders/gfx_vulkan_pica_pipeline_tables.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_stages.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_recording.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_state.h"
#include "fast/backends/vulkan/gfx_vulkan_pica_check.h"
#include "fast/backends/vulkan/legacy/gfx_vulkan_texture_tables.h"
#include "fast/backends/vulkan/device/gfx_vulkan_device_image.h"
#include "fast/backends/vulkan/device/gfx_vulkan_device_core.h"

namespace Fast {

// Gathers the renderer internals that the device tests read, so that a change to their layout is
// followed here and not in each test.
struct GfxRenderingAPIVulkanPicaDrawUniformsTestAccess {
    using R = GfxRenderingAPIVulkan;
    static R::FrameResources& Frame(R& r) { return r.mFrame->Resources(); }
    // The remembered block is kept per frame slot, so the answer depends on the current frame and
    // has to be read after Start.
    static const NativePicaSurfaceLightingMemory& Remembered(R& r) {
        return r.mPicaDraw->mNativePicaSurfaceLightingMemory[r.mFrame->mFrameSlot];
    }
    static R::TextureRecord& Fallback(R& r) { return r.mTextureTables->mWhiteFallbackTexture; }
    static VkDevice Device(R& r) { return r.mCore->mDevice; }
    static VkCommandBuffer Commands(R& r) { return r.mFrame->CommandBuffer(); }
    static VkPipelineLayout Layout(R& r) { return r.mPicaPipelines->mNativePicaPipelineLayout; }
    // Makes a 4 by 4 image of unsigned integers with storage usage alone. The caller owns both
    // handles and destroys them; the fixture below does so in TearDown.
    static void CreateStorageImage(R& r, VkImage& image, VkDeviceMemory& memory) {
        r.CreateNativePicaDeviceImage({4, 4, 1, VK_FORMAT_R32_UINT, VK_SAMPLE_COUNT_1_BIT, VK_IMAGE_USAGE_STORAGE_BIT},
                                      {"vkCreateImage(test)", "vkAllocateMemory(test)", "vkBindImageMemory(test)"},
                                      &CheckNativeVk, image, memory);
    }
};

namespace {

namespace R3 = Renderer3ds;
using Segment = NativePicaDrawSegment;

// Segment offsets in the host tests are multiples of this. The device tests ask the renderer for
// its own alignment instead.
constexpr std::uint64_t kAlignment = 64;

// Steps by 13 and wraps at 256, so seed 1 gives 1, 14, 27 and so on. Neighbouring bytes differ,
// and a copy that is shifted or taken from the wrong block doesn't compare equal.
std::vector<std::uint8_t> Bytes(std::size_t size, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 13);
    return bytes;
}

// Two different markers give blocks that differ in three floats, while equal markers give equal
// blocks. This is what the sharing tests rely on.
R3::PicaSurfaceLightingUniforms Lighting(float marker) {
    R3::PicaSurfaceLightingUniforms block{};
    block.environment_parameters = {marker, 1.0f, 2.0f, 3.0f};
    block.rim = {marker, marker, 0.5f, 0.25f};
    return block;
}

Tavro::PicaDirectionalShadowReceiverUniforms Receiver(std::uint8_t flags) {
    Tavro::PicaDirectionalShadowReceiverUniforms receiver;
    for (std::size_t i = 0; i < receiver.block.size(); ++i) receiver.block[i] = static_cast<std::uint8_t>(i * 7 + 1);
    // Written after the pattern, which would otherwise overwrite the flags that choose the length
    // of the block.
    receiver.block[Tavro::kPicaDirectionalShadowReceiverFlagsByte] = flags;
    return receiver;
}

// A draw's blocks and a host arena to copy them into.
struct UniformDraw {
    std::vector<std::uint8_t> vertex = Bytes(96, 1);
    std::vector<std::uint8_t> previous = Bytes(80, 2);
    std::vector<std::uint8_t> fragment = Bytes(144, 3);
    NativePicaDrawUniformInputs inputs;

    UniformDraw() {
        inputs.vertex_uniforms = vertex;
        inputs.previous_vertex_uniforms = previous;
        inputs.fragment_uniforms = fragment;
    }
};

// Holds the memory, the cursor and the remembered block that one arena points to. Since the arena
// keeps the addresses of these members, the object must not be copied or moved.
struct HostArena {
    // The filler byte makes untouched memory differ from zero. The buffer handle is just a number
    // to compare, with no device behind it.
    explicit HostArena(std::size_t capacity) : bytes(capacity, 0xEE) {
        arena = {reinterpret_cast<VkBuffer_T*>(0x1000), capacity, bytes.data(), &used, &memory};
    }
    // Each call goes on from where the cursor stands, so several writes behave like several draws
    // in one frame.
    NativePicaDrawUniformSegments Write(const NativePicaDrawUniformInputs& inputs) {
        return WriteNativePicaDrawUniforms(arena, inputs, kAlignment);
    }
    // Copies a range out for comparison. The range has to lie within the capacity.
    std::vector<std::uint8_t> At(const NativePicaArenaRange& range) const {
        return {bytes.begin() + static_cast<std::ptrdiff_t>(range.offset),
                bytes.begin() + static_cast<std::ptrdiff_t>(range.offset + range.length)};
    }

    std::vector<std::uint8_t> bytes;
    std::uint64_t used = 0;
    NativePicaSurfaceLightingMemory memory;
    NativePicaUniformArena arena;
};

// Gives the raw bytes of a record, as the writer copies them. Meant for plain records without
// pointers, since it compares representation and not meaning.
template <typename T>
std::vector<std::uint8_t> BytesOf(const T& record) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(&record);
    return {p, p + sizeof(T)};
}

// ---- Segments ----

TEST(NativePicaDrawUniforms, MandatorySegmentsAreCopiedAlignedAndAbsentBlocksAliasTheFragmentUniforms) {
    UniformDraw draw;
    HostArena arena(4096);
    // The first segment must then start at 64, the next multiple of the alignment.
    arena.used = 5;  // another user left the cursor unaligned
    const NativePicaDrawUniformSegments out = arena.Write(draw.inputs);

    // Each segment starts at the end of the one before, rounded up: 64 + 96 = 160 becomes 192, and
    // 192 + 80 = 272 becomes 320.
    EXPECT_EQ(out[Segment::Vertex], (NativePicaArenaRange{64, 96}));
    EXPECT_EQ(out[Segment::PreviousVertex], (NativePicaArenaRange{192, 80}));
    EXPECT_EQ(out[Segment::Fragment], (NativePicaArenaRange{320, 144}));
    // The cursor stops at the true end, 320 + 144, and is rounded up when the next segment is
    // placed.
    EXPECT_EQ(arena.used, 464u);
    EXPECT_EQ(arena.At(out[Segment::Vertex]), draw.vertex);
    EXPECT_EQ(arena.At(out[Segment::PreviousVertex]), draw.previous);
    EXPECT_EQ(arena.At(out[Segment::Fragment]), draw.fragment);
    // The descriptor set names a range for these blocks even when a draw has none, so an absent
    // block borrows a range that is known to be written.
    for (const Segment alias : {Segment::Receiver, Segment::Effects, Segment::SurfaceLighting, Segment::Pbr}) {
        EXPECT_EQ(out[alias], out[Segment::Fragment]) << static_cast<int>(alias);
    }
    // An absent seam block takes the fragment offset but length zero, as no softening was asked
    // for.
    EXPECT_EQ(out[Segment::Seam], (NativePicaArenaRange{320, 0}));
    // Counts the bytes copied, 320 in total, without padding or aliases.
    EXPECT_EQ(out.copied_bytes, 96u + 80u + 144u);
    EXPECT_EQ(out.buffer, arena.arena.buffer);
    EXPECT_EQ(out.capacity, 4096u);
}

// The receiver takes over from the fragment uniforms as the range that absent later blocks borrow.
TEST(NativePicaDrawUniforms, WrittenBlocksFollowInOrderAndOptionalAbsentOnesAliasTheReceiver) {
    UniformDraw draw;
    // Flags value 1 leaves bit 1 clear, so the short form of 2928 bytes is expected.
    const Tavro::PicaDirectionalShadowReceiverUniforms receiver = Receiver(1);
    PicaDrawEffectsBlock effects;
    effects.size = 160;
    for (std::size_t i = 0; i < effects.bytes.size(); ++i) effects.bytes[i] = static_cast<std::uint8_t>(200 - i);
    draw.inputs.receiver_requested = true;
    draw.inputs.receiver = &receiver;
    draw.inputs.effects = &effects;

    HostArena arena(16384);
    const NativePicaDrawUniformSegments out = arena.Write(draw.inputs);
    EXPECT_TRUE(out.receiver_written);
    EXPECT_TRUE(out.effects_written);
    // The mandatory segments end at 400, so the receiver starts at 448. It ends at 3376, which
    // rounds up to 3392 for the effects block.
    EXPECT_EQ(out[Segment::Receiver], (NativePicaArenaRange{448, 2928}));
    EXPECT_EQ(out[Segment::Effects], (NativePicaArenaRange{3392, 160}));
    EXPECT_EQ(arena.At(out[Segment::Receiver]),
              std::vector<std::uint8_t>(receiver.block.begin(), receiver.block.begin() + 2928));
    EXPECT_EQ(arena.At(out[Segment::Effects]), std::vector<std::uint8_t>(effects.bytes.begin(), effects.bytes.end()));
    EXPECT_EQ(out[Segment::SurfaceLighting], out[Segment::Receiver]);
    EXPECT_EQ(out[Segment::Pbr], out[Segment::Receiver]);

    // Without the effects block, it too reads the receiver.
    draw.inputs.effects = nullptr;
    // The same arena continues after the first write, so the offsets are new and the two ranges
    // are compared with each other.
    const NativePicaDrawUniformSegments second = arena.Write(draw.inputs);
    EXPECT_EQ(second[Segment::Effects], second[Segment::Receiver]);
}

// One block in memory has two upload lengths, and the writer and the total must choose the same
// one. If they disagreed, the room reserved for a draw would not match what is written.
TEST(NativePicaDrawUniforms, ReceiverFormFollowsBitOneOfItsFlagsByte) {
    struct Case {
        std::uint8_t flags;
        std::uint64_t bytes;
    };
    // Bit 0 (a bound history) alone keeps the short form; bit 1 asks for the long one.
    for (const Case c : {Case{0, 2928}, Case{1, 2928}, Case{2, 5728}, Case{3, 5728}}) {
        UniformDraw draw;
        const Tavro::PicaDirectionalShadowReceiverUniforms receiver = Receiver(c.flags);
        draw.inputs.receiver_requested = true;
        draw.inputs.receiver = &receiver;
        HostArena arena(16384);
        const NativePicaDrawUniformSegments out = arena.Write(draw.inputs);
        EXPECT_EQ(out[Segment::Receiver].length, c.bytes) << int{c.flags};
        EXPECT_EQ(arena.At(out[Segment::Receiver]),
                  std::vector<std::uint8_t>(receiver.block.begin(),
                                            receiver.block.begin() + static_cast<std::ptrdiff_t>(c.bytes)));
        // The total rounds every segment up, including the last: 2928 becomes 2944, for 3392 in
        // all, and 5728 becomes 5760, for 6208.
        EXPECT_EQ(NativePicaDrawUniformTotal(draw.inputs, kAlignment), 128u + 128u + 192u + ((c.bytes + 63) & ~63ull));
    }
}

// Surface lighting is large and often equal from draw to draw, so an upload that matches the last
// one returns the earlier range. The steps below build on each other through the arena's memory,
// and their order matters.
TEST(NativePicaDrawUniforms, IdenticalSurfaceLightingIsUploadedOnceUntilADifferentBlockComesBetween) {
    UniformDraw draw;
    const R3::PicaSurfaceLightingUniforms a = Lighting(1.0f);
    const R3::PicaSurfaceLightingUniforms b = Lighting(2.0f);
    draw.inputs.surface_lighting_requested = true;
    HostArena arena(65536);
    const auto upload = [&](const R3::PicaSurfaceLightingUniforms& block) {
        // The input takes a pointer, so each block has to stay alive until the write returns.
        draw.inputs.surface_lighting = &block;
        return arena.Write(draw.inputs);
    };

    const NativePicaDrawUniformSegments first = upload(a);
    EXPECT_FALSE(first.surface_lighting_shared);
    EXPECT_EQ(arena.At(first[Segment::SurfaceLighting]), BytesOf(a));

    const R3::PicaSurfaceLightingUniforms copyOfA = a;  // equal by bytes, not by address
    const NativePicaDrawUniformSegments second = upload(copyOfA);
    EXPECT_TRUE(second.surface_lighting_shared);
    EXPECT_TRUE(second.surface_lighting_bound);
    EXPECT_EQ(second[Segment::SurfaceLighting], first[Segment::SurfaceLighting]);
    // Only the three mandatory blocks were copied; the shared one adds nothing.
    EXPECT_EQ(second.copied_bytes, 96u + 80u + 144u);

    const NativePicaDrawUniformSegments third = upload(b);
    EXPECT_FALSE(third.surface_lighting_shared);
    EXPECT_NE(third[Segment::SurfaceLighting].offset, first[Segment::SurfaceLighting].offset);
    EXPECT_EQ(arena.At(third[Segment::SurfaceLighting]), BytesOf(b));

    // Only the last block is remembered.
    const NativePicaDrawUniformSegments fourth = upload(a);
    EXPECT_FALSE(fourth.surface_lighting_shared);
    EXPECT_GT(fourth[Segment::SurfaceLighting].offset, third[Segment::SurfaceLighting].offset);
    EXPECT_EQ(arena.At(fourth[Segment::SurfaceLighting]), BytesOf(a));

    // A forgotten block, or one remembered in another buffer, is uploaded again.
    arena.memory.Forget();
    EXPECT_FALSE(upload(a).surface_lighting_shared);
    // The memory is tied to the buffer handle. An offset from the old buffer would name other
    // bytes in the new one, so the first upload here is a copy and the second, now remembered for
    // this handle, is shared.
    arena.arena.buffer = reinterpret_cast<VkBuffer_T*>(0x2000);
    EXPECT_FALSE(upload(a).surface_lighting_shared);
    EXPECT_TRUE(upload(a).surface_lighting_shared);
}

// Follows the material block and the seam words from the inputs into the arena.
TEST(NativePicaDrawUniforms, PbrBlockCarriesTheSeamTriangleCountAndTheSeamWords) {
    UniformDraw draw;
    R3::PicaPbrUniforms material{};
    material.base_color_dielectric_f0 = {0.5f, 0.25f, 0.125f, 0.04f};
    material.seam_settings = {0.75f, 2.0f, 0.0f, 0.0f};
    const std::uint32_t mask = 0x13;
    // The third setting carries an integer in a float's place. Copying the bits keeps 0x13 intact,
    // where an assignment would convert it to 19.0.
    std::memcpy(&material.seam_settings[2], &mask, sizeof(mask));
    R3::PicaPbrSeamResolution seam;
    seam.triangleCount = 3;
    // 7 * 3 + 2 makes 23 words of four floats, or 368 bytes. One word below gets other values, so
    // that a change of order or a wrong start is noticed.
    seam.words.assign(7 * 3 + 2, {1.0f, 2.0f, 3.0f, 4.0f});
    seam.words[5] = {9.0f, 8.0f, 7.0f, 6.0f};
    draw.inputs.pbr_requested = true;
    draw.inputs.pbr_material = material;
    draw.inputs.seam = &seam;
    draw.inputs.seam_softening = true;

    HostArena arena(8192);
    const NativePicaDrawUniformSegments out = arena.Write(draw.inputs);
    ASSERT_TRUE(out.pbr_written);
    ASSERT_TRUE(out.seam_written);
    // Starts from the material as given and patches four bytes, so the comparison also proves that
    // the rest of the block is unchanged.
    std::vector<std::uint8_t> expected = BytesOf(material);
    const std::uint32_t triangles = 3;
    // Byte 92 is the fourth seam setting, where the triangle count goes as an integer.
    std::memcpy(expected.data() + 92, &triangles, sizeof(triangles));
    EXPECT_EQ(arena.At(out[Segment::Pbr]), expected);
    EXPECT_EQ(out[Segment::Seam].length, 23u * 16u);
    EXPECT_EQ(out[Segment::Seam].offset % kAlignment, 0u);
    std::vector<std::uint8_t> words(seam.words.size() * 16);
    std::memcpy(words.data(), seam.words.data(), words.size());
    EXPECT_EQ(arena.At(out[Segment::Seam]), words);

    // Without a resolution bytes 92 to 95 keep the builder's zero.
    std::array<std::uint8_t, 352> plain{};
    std::memcpy(plain.data(), &material, plain.size());
    EXPECT_EQ(NativePicaPbrBlockBytes(material, nullptr), plain);
}

// Whether seam data is written and how long its range is are decided separately: the data decides
// the write, and the softening flag decides the length.
TEST(NativePicaDrawUniforms, SeamRangeWithoutSeamDataOrWithoutSofteningAsked) {
    struct Case {
        bool softening;
        bool data;
        std::uint64_t length;
        bool atFragment;
    };
    // Softening without data still gets 16 bytes, the size of one word, at the fragment offset.
    // Data without softening is copied to its own offset, but its range has length zero. With
    // both, two words give 32 bytes.
    for (const Case c : {Case{true, false, 16, true}, Case{false, false, 0, true}, Case{false, true, 0, false},
                         Case{true, true, 32, false}}) {
        SCOPED_TRACE(std::to_string(c.softening) + std::to_string(c.data));
        UniformDraw draw;
        R3::PicaPbrSeamResolution seam;  // a resolution without triangles has no words
        if (c.data) {
            seam.words.assign(2, {});
            seam.triangleCount = 1;
        }
        draw.inputs.seam = &seam;
        draw.inputs.seam_softening = c.softening;
        HostArena arena(4096);
        const NativePicaDrawUniformSegments out = arena.Write(draw.inputs);
        EXPECT_EQ(out[Segment::Seam].length, c.length);
        EXPECT_EQ(out[Segment::Seam].offset == out[Segment::Fragment].offset, c.atFragment);
        EXPECT_EQ(out.seam_written, c.data);
    }
}

// Each case takes a draw that would be accepted and spoils one block, so the refusal can have no
// other cause.
TEST(NativePicaDrawUniforms, Refusals) {
    const Tavro::PicaDirectionalShadowReceiverUniforms receiver = Receiver(0);
    const R3::PicaSurfaceLightingUniforms lighting = Lighting(1.0f);
    struct Case {
        const char* name;
        std::function<void(UniformDraw&)> change;
    };
    const std::vector<Case> cases{
        {"empty vertex uniforms", [](UniformDraw& d) { d.inputs.vertex_uniforms = {}; }},
        {"empty previous vertex uniforms", [](UniformDraw& d) { d.inputs.previous_vertex_uniforms = {}; }},
        {"empty fragment uniforms", [](UniformDraw& d) { d.inputs.fragment_uniforms = {}; }},
        {"requested receiver without a block",
         [](UniformDraw& d) {
             d.inputs.receiver_requested = true;
             d.inputs.receiver = nullptr;
         }},
        {"requested surface lighting without a block",
         [](UniformDraw& d) {
             d.inputs.surface_lighting_requested = true;
             d.inputs.surface_lighting = nullptr;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UniformDraw draw;  // every other block requested and present
        draw.inputs.receiver_requested = true;
        draw.inputs.receiver = &receiver;
        draw.inputs.surface_lighting_requested = true;
        draw.inputs.surface_lighting = &lighting;
        // Runs after the valid inputs are set; the other way round, they would undo the change.
        c.change(draw);
        // Large enough for the whole draw. The exhausted text therefore appears for an empty or
        // absent block too, and does not by itself mean that the arena was full.
        HostArena arena(65536);
        try {
            arena.Write(draw.inputs);
            ADD_FAILURE() << "not refused";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), kNativePicaUniformArenaExhausted);
        }
        // The total refuses the same inputs, so a caller that measures first fails before anything
        // is written.
        EXPECT_THROW(NativePicaDrawUniformTotal(draw.inputs, kAlignment), std::runtime_error);
    }

    UniformDraw draw;
    // A requested material block that was never set fails with std::bad_optional_access. That is
    // not a std::runtime_error, so a handler for the refusals above does not catch it.
    draw.inputs.pbr_requested = true;
    HostArena arena(65536);
    EXPECT_THROW(arena.Write(draw.inputs), std::bad_optional_access);
    EXPECT_THROW(NativePicaDrawUniformTotal(draw.inputs, kAlignment), std::bad_optional_access);
}

// A write is not undone when a later segment does not fit: the earlier bytes stay and the cursor
// stays after them.
TEST(NativePicaDrawUniforms, ASegmentPastTheCapacityIsRefusedAndEarlierOnesStay) {
    UniformDraw draw;
    const R3::PicaSurfaceLightingUniforms lighting = Lighting(4.0f);
    draw.inputs.surface_lighting_requested = true;
    draw.inputs.surface_lighting = &lighting;
    // The lighting block would start at 448 and needs 2992 bytes.
    HostArena arena(448 + 2991);  // the three mandatory segments, then one byte short
    try {
        arena.Write(draw.inputs);
        ADD_FAILURE() << "not refused";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), kNativePicaUniformArenaExhausted);
    }
    // This is the end of the fragment segment, 256 + 144. The failed segment moved the cursor
    // neither by its padding nor by its length.
    EXPECT_EQ(arena.used, 400u);
    // Must stay false, or the next equal block would be shared from a range that was never filled.
    EXPECT_FALSE(arena.memory.valid);
    EXPECT_EQ(std::vector<std::uint8_t>(arena.bytes.begin(), arena.bytes.begin() + 96), draw.vertex);

    // Exactly enough room fits.
    HostArena exact(448 + 2992);
    EXPECT_EQ(exact.Write(draw.inputs)[Segment::SurfaceLighting], (NativePicaArenaRange{448, 2992}));
    // The block above fits in 3440 bytes, while the total is 3456, because it rounds the last
    // segment up as well. The total can exceed the real need but does not fall short of it.
    EXPECT_EQ(NativePicaDrawUniformTotal(draw.inputs, kAlignment), 128u + 128u + 192u + 3008u);
}

// The second call starts from the flags left by the first, so it also shows that requests whose
// bits are absent are cleared and not kept.
TEST(NativePicaDrawUniforms, RequestBitsOfTheShaderResult) {
    NativePicaDrawUniformInputs inputs;
    SetNativePicaDrawUniformRequests(inputs, 0x4 | 0x1000);
    EXPECT_TRUE(inputs.receiver_requested);
    EXPECT_FALSE(inputs.surface_lighting_requested);
    EXPECT_TRUE(inputs.pbr_requested);
    SetNativePicaDrawUniformRequests(inputs, 0x800 | 0x2 | 0x8);
    EXPECT_FALSE(inputs.receiver_requested);
    EXPECT_TRUE(inputs.surface_lighting_requested);
    EXPECT_FALSE(inputs.pbr_requested);
}

// ---- Descriptor plan ----

struct DescriptorTexture {
    VkImageView_T* view = nullptr;
    VkSampler_T* sampler = nullptr;
    // The layout belongs to the texture and is passed on as it is, so a texture in the general
    // layout can be mixed with read-only ones.
    std::uint32_t layout = kNativePicaShaderReadOnlyLayout;
};

// Turns a small number into a handle that can be compared but not used. Distinct values let a test
// see which texture a view or sampler came from.
template <typename T>
T* UniformHandle(std::uintptr_t value) {
    return reinterpret_cast<T*>(value);
}

// Views and samplers are chosen separately for material maps: the view comes from the map, the
// sampler from the guest texture in the material's slot.
TEST(NativePicaDrawDescriptors, ImagesComeFromTheSlotsTableAndMaterialWithTheMaterialSlotsSampler) {
    DescriptorTexture fallback{UniformHandle<VkImageView_T>(0x10), UniformHandle<VkSampler_T>(0x11)};
    DescriptorTexture slot1{UniformHandle<VkImageView_T>(0x20), UniformHandle<VkSampler_T>(0x21)};
    DescriptorTexture table{UniformHandle<VkImageView_T>(0x30), UniformHandle<VkSampler_T>(0x31), kNativePicaGeneralLayout};
    DescriptorTexture normal{UniformHandle<VkImageView_T>(0x40), UniformHandle<VkSampler_T>(0x41)};
    NativePicaTextureSlots<DescriptorTexture> slots{};
    for (auto& slot : slots) slot.texture = &fallback;
    slots[1].texture = &slot1;

    auto none = NativePicaNoMaterial<DescriptorTexture, int>(fallback);
    NativePicaDrawDescriptorInputs plain = NativePicaDrawDescriptorImages(slots, table, none, fallback);
    EXPECT_EQ(plain.texture_slots[0], (NativePicaDescriptorImage{fallback.sampler, fallback.view, 5}));
    EXPECT_EQ(plain.texture_slots[1], (NativePicaDescriptorImage{slot1.sampler, slot1.view, 5}));
    // The table keeps its own layout, expected as 1, while the read-only textures give 5.
    EXPECT_EQ(plain.lookup_table, (NativePicaDescriptorImage{table.sampler, table.view, 1}));
    for (const auto& map : plain.pbr_maps) {
        EXPECT_EQ(map, (NativePicaDescriptorImage{fallback.sampler, fallback.view, 5}));
    }

    // Starts as a copy of the empty state, so maps 1 to 3 still point at the default texture.
    auto material = none;
    material.maps[0] = &normal;
    material.sampler_source = &slot1;
    const NativePicaDrawDescriptorInputs bound = NativePicaDrawDescriptorImages(slots, table, material, fallback);
    // The map's own sampler, 0x41, is not used. Even map 3, which shows the default texture, takes
    // the sampler of slot 1.
    EXPECT_EQ(bound.pbr_maps[0], (NativePicaDescriptorImage{slot1.sampler, normal.view, 5}));
    EXPECT_EQ(bound.pbr_maps[3], (NativePicaDescriptorImage{slot1.sampler, fallback.view, 5}));
}

// One arena write serves both rounds; just the seam flag on the image side changes the number of
// writes.
TEST(NativePicaDrawDescriptors, SeventeenWritesOrEighteenWithTheSeamStorageBuffer) {
    UniformDraw draw;
    const Tavro::PicaDirectionalShadowReceiverUniforms receiver = Receiver(0);
    draw.inputs.receiver_requested = true;
    draw.inputs.receiver = &receiver;
    HostArena arena(16384);
    const NativePicaDrawUniformSegments segments = arena.Write(draw.inputs);
    NativePicaDrawDescriptorInputs images;
    images.shadow_storage_view = UniformHandle<VkImageView_T>(0x55);
    images.shadow_map = {UniformHandle<VkSampler_T>(0x61), UniformHandle<VkImageView_T>(0x60), 5};

    // The expected order of the writes. Binding 26 comes last, so the plan without a seam is the
    // same list with count one lower.
    const std::vector<std::uint32_t> bindings{0, 1, 2, 3, 4, 5, 6, 10, 12, 13, 15, 16, 17, 18, 19, 20, 21, 26};
    for (const bool seam : {false, true}) {
        SCOPED_TRACE(seam);
        images.seam_softening = seam;
        const NativePicaDrawDescriptorPlan plan = PlanNativePicaDrawDescriptorWrites(segments, images);
        ASSERT_EQ(plan.count, seam ? 18u : 17u);
        for (std::uint32_t i = 0; i < plan.count; ++i) EXPECT_EQ(plan.writes[i].binding, bindings[i]);
        const auto write = [&](std::uint32_t binding) {
            for (std::uint32_t i = 0; i < plan.count; ++i) {
                if (plan.writes[i].binding == binding) return plan.writes[i];
            }
            // The failure is recorded here, and the empty write lets the remaining checks go on.
            ADD_FAILURE() << "binding " << binding;
            return NativePicaDescriptorWrite{};
        };
        EXPECT_EQ(write(0).range, segments[Segment::Vertex]);
        EXPECT_EQ(write(4).range, segments[Segment::Fragment]);
        EXPECT_EQ(write(6).range, segments[Segment::PreviousVertex]);
        EXPECT_EQ(write(12).range, segments[Segment::Receiver]);
        EXPECT_EQ(write(15).range, segments[Segment::Receiver]);  // the absent effects block
        EXPECT_EQ(write(5).type, kNativePicaStorageImage);
        // A storage image is written without a sampler and in the general layout.
        EXPECT_EQ(write(5).image, (NativePicaDescriptorImage{nullptr, images.shadow_storage_view, 1}));
        EXPECT_EQ(write(10).image, images.shadow_map);
        for (const std::uint32_t b : {0u, 4u, 6u, 12u, 15u}) {
            EXPECT_EQ(write(b).type, kNativePicaUniformBuffer);
        }
        EXPECT_EQ(write(16).type, kNativePicaStorageBuffer);
        EXPECT_EQ(write(17).type, kNativePicaStorageBuffer);
        for (const std::uint32_t b : {1u, 2u, 3u, 10u, 13u, 18u, 19u, 20u, 21u}) {
            EXPECT_EQ(write(b).type, kNativePicaCombinedImageSampler);
        }
        if (seam) {
            EXPECT_EQ(write(26).type, kNativePicaStorageBuffer);
            // The arena was written without softening, so the seam range has length zero. The plan
            // passes the range on unchanged and does not check it against the flag.
            EXPECT_EQ(write(26).range, (NativePicaArenaRange{segments[Segment::Fragment].offset, 0}));
        }
    }
}

// ---- On the device ----

using PicaDrawUniformsAccess = GfxRenderingAPIVulkanPicaDrawUniformsTestAccess;

// Adds the one resource that the default texture can't provide: binding 5 is a storage image and
// needs an image created with that usage.
class NativePicaDrawUniformsDeviceTest : public vulkan_backend_test::BackendRendererTest {
protected:
    void SetUp() override {
        BackendRendererTest::SetUp();
        // A fatal failure in the base setup only ends that function, so it is checked before the
        // renderer is used.
        if (HasFatalFailure()) return;
        PicaDrawUniformsAccess::CreateStorageImage(*renderer_, storage_, storageMemory_);
        VkImageViewCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
        info.image = storage_;
        info.viewType = VK_IMAGE_VIEW_TYPE_2D;
        // Has to suit the format the image was created with.
        info.format = VK_FORMAT_R32_UINT;
        info.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        ASSERT_EQ(vkCreateImageView(PicaDrawUniformsAccess::Device(*renderer_), &info, nullptr, &storageView_), VK_SUCCESS);
    }
    void TearDown() override {
        if (renderer_) {
            // Submitted work may still refer to the image, so the device has to be idle before
            // anything is destroyed. The view goes before its image and the image before its
            // memory. Handles left null by a failed setup are ignored by Vulkan.
            renderer_->WaitForIdle();
            const VkDevice device = PicaDrawUniformsAccess::Device(*renderer_);
            vkDestroyImageView(device, storageView_, nullptr);
            vkDestroyImage(device, storage_, nullptr);
            vkFreeMemory(device, storageMemory_, nullptr);
        }
        // Comes last, because the calls above still need the renderer and its device.
        BackendRendererTest::TearDown();
    }

    // Fills the sampled bindings with the default texture, enough for a valid set. The seam flag
    // should match the softening used for the upload, since it decides whether binding 26 is
    // written.
    NativePicaDrawDescriptorInputs Images(bool seam) {
        const auto& fallback = PicaDrawUniformsAccess::Fallback(*renderer_);
        NativePicaDrawDescriptorInputs images;
        const NativePicaDescriptorImage image = NativePicaDescriptorImageOf(fallback);
        images.texture_slots = {image, image, image};
        images.shadow_storage_view = storageView_;
        images.shadow_map = image;
        images.lookup_table = image;
        images.pbr_maps = {image, image, image, image};
        images.seam_softening = seam;
        return images;
    }

    // Binds the set in the frame's command buffer, so the validation layer checks what it names.
    void Bind(VkDescriptorSet set) {
        // Needs an open frame, as it records into that frame's command buffer.
        vkCmdBindDescriptorSets(PicaDrawUniformsAccess::Commands(*renderer_), VK_PIPELINE_BIND_POINT_GRAPHICS,
                                PicaDrawUniformsAccess::Layout(*renderer_), 0, 1, &set, 0, nullptr);
    }

    VkImage storage_ = VK_NULL_HANDLE;
    VkDeviceMemory storageMemory_ = VK_NULL_HANDLE;
    VkImageView storageView_ = VK_NULL_HANDLE;
};

// Runs the four combinations of seam data and softening in one frame, so the sets and ranges of
// earlier rounds remain in use while later ones are made.
TEST_F(NativePicaDrawUniformsDeviceTest, WritesSeventeenOrEighteenBindingsWithoutValidationMessages) {
    Start();
    UniformDraw draw;
    R3::PicaPbrSeamResolution seam;
    seam.words.assign(7, {1.0f, 0.0f, 0.0f, 1.0f});
    seam.triangleCount = 1;
    const R3::PicaSurfaceLightingUniforms lighting = Lighting(3.0f);
    draw.inputs.surface_lighting_requested = true;
    draw.inputs.surface_lighting = &lighting;

    for (const bool withData : {false, true}) {
        for (const bool softening : {false, true}) {
            draw.inputs.seam = withData ? &seam : nullptr;
            draw.inputs.seam_softening = softening;
            const NativePicaDrawUniformSegments segments =
                VulkanPicaDrawStages::UploadNativePicaDrawUniforms(*renderer_, draw.inputs);
            // Seven words of 16 bytes make 112. Softening without data still gives 16, because
            // Vulkan does not accept a storage buffer range of zero; without softening the length
            // is zero and binding 26 is left out.
            EXPECT_EQ(segments[Segment::Seam].length, softening ? (withData ? 112u : 16u) : 0u);
            const VkDescriptorSet set =
                VulkanPicaDrawStages::WriteNativePicaDrawDescriptorSet(*renderer_, segments, Images(softening));
            ASSERT_NE(set, VK_NULL_HANDLE);
            Bind(set);
        }
    }
    FinishAndWait();
    // Checked after the frame has finished, so that messages from submission are included as well
    // as those from recording.
    ExpectNoValidationMessages(*renderer_);
}

// Growth in the middle of a frame must not disturb draws already recorded. The old buffer is
// retired rather than destroyed, and sets written earlier go on naming it.
TEST_F(NativePicaDrawUniformsDeviceTest, OverflowingFrameGrowsOnceAndEarlierSetsKeepTheOldBuffer) {
    Start();
    auto& frame = PicaDrawUniformsAccess::Frame(*renderer_);
    const std::uint64_t alignment = VulkanPicaDrawStages::NativePicaDrawUniformAlignment(*renderer_);
    UniformDraw draw;
    const R3::PicaSurfaceLightingUniforms lighting = Lighting(5.0f);
    draw.inputs.surface_lighting_requested = true;
    draw.inputs.surface_lighting = &lighting;
    const std::uint64_t total = NativePicaDrawUniformTotal(draw.inputs, alignment);
    // Saved by value, since growth replaces the buffer inside the same frame resources.
    const VkBuffer old = frame.uniformBuffer.buffer;
    const std::uint64_t oldSize = frame.uniformBuffer.size;
    // Leaves one and a half draws of room. The first draw fits even if the cursor has to be
    // rounded up, and the half left over is too small for the second.
    frame.uniformCursor = oldSize - total - total / 2;  // room for one draw only
    const std::size_t retiredBefore = frame.deferredBufferDestroys.size();

    const NativePicaDrawUniformSegments first =
        VulkanPicaDrawStages::UploadNativePicaDrawUniforms(*renderer_, draw.inputs);
    const VkDescriptorSet firstSet =
        VulkanPicaDrawStages::WriteNativePicaDrawDescriptorSet(*renderer_, first, Images(false));
    EXPECT_EQ(first.buffer, old);

    std::vector<NativePicaDrawUniformSegments> later;
    for (int i = 0; i < 3; ++i) {
        later.push_back(VulkanPicaDrawStages::UploadNativePicaDrawUniforms(*renderer_, draw.inputs));
        Bind(VulkanPicaDrawStages::WriteNativePicaDrawDescriptorSet(*renderer_, later.back(), Images(false)));
    }
    // Three draws follow but a single buffer is retired, so the doubled buffer holds them all.
    ASSERT_EQ(frame.deferredBufferDestroys.size(), retiredBefore + 1);  // grown once
    EXPECT_EQ(frame.deferredBufferDestroys.back().buffer, old);
    EXPECT_EQ(frame.uniformBuffer.size, 2 * oldSize);
    for (const NativePicaDrawUniformSegments& segments : later) {
        EXPECT_EQ(segments.buffer, frame.uniformBuffer.buffer);
        EXPECT_EQ(segments.capacity, 2 * oldSize);
    }
    // The remembered block went with the old buffer: the first draw in the new one uploads it again,
    // the next ones share it.
    EXPECT_FALSE(later[0].surface_lighting_shared);
    // The cursor starts again from zero in the new buffer, where the old position has no meaning.
    EXPECT_EQ(later[0][Segment::Vertex].offset, 0u);
    EXPECT_TRUE(later[1].surface_lighting_shared);
    EXPECT_EQ(later[2][Segment::SurfaceLighting], later[0][Segment::SurfaceLighting]);

    // The first draw's bytes stay in the retired buffer, and its set still names that buffer.
    const auto* oldBytes = static_cast<const std::uint8_t*>(frame.deferredBufferDestroys.back().mapped);
    ASSERT_NE(oldBytes, nullptr);
    EXPECT_EQ(std::memcmp(oldBytes + first[Segment::Vertex].offset, draw.vertex.data(), draw.vertex.size()), 0);
    EXPECT_EQ(std::memcmp(oldBytes + first[Segment::SurfaceLighting].offset, &lighting, sizeof(lighting)), 0);
    // Bound for the first time after the growth. Had the old buffer been destroyed by then, the
    // validation layer would report the set.
    Bind(firstSet);
    FinishAndWait();
    ExpectNoValidationMessages(*renderer_);
}

// Sharing is limited to a single frame. In each round the first upload copies the block again and
// the second shares it, although the contents never change.
TEST_F(NativePicaDrawUniformsDeviceTest, FrameStartForgetsTheRememberedBlock) {
    UniformDraw draw;
    const R3::PicaSurfaceLightingUniforms lighting = Lighting(6.0f);
    draw.inputs.surface_lighting_requested = true;
    draw.inputs.surface_lighting = &lighting;
    // The memory is held per frame slot, so several frames are run instead of relying on one
    // start.
    for (int frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        Start();
        // Read before the uploads, as the first of them makes the memory valid again.
        EXPECT_FALSE(PicaDrawUniformsAccess::Remembered(*renderer_).valid);
        EXPECT_FALSE(
            VulkanPicaDrawStages::UploadNativePicaDrawUniforms(*renderer_, draw.inputs).surface_lighting_shared);
        EXPECT_TRUE(
            VulkanPicaDrawStages::UploadNativePicaDrawUniforms(*renderer_, draw.inputs).surface_lighting_shared);
        FinishAndWait();
    }
    ExpectNoValidationMessages(*renderer_);
}

}  // namespace
}  // namespace Fast
