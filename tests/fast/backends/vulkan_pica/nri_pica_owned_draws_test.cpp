/*
 * Drives NriPicaPipelineBridge through owned draws on a FakeNriPicaKit and checks what the kit
 * recorded: command names, buffer views, samplers, pools and descriptor sets. The drawing tests
 * start from the valid description of Draw(), change the part under test and look at the records
 * after BindOwnedDraw or DrawBoundGeometry. The bridge must be initialised with the kit and given
 * the pipeline through CreateOwnedPipeline before a draw can succeed. The records pile up over a
 * test, so expected counts include earlier draws unless a list was cleared. After Shutdown the
 * kit's live count has to be back at zero.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "fast/backends/vulkan_pica/nri_pica_owned_draw.h"
#include "fast/backends/vulkan_pica/nri_pica_pipeline_bridge_core.h"
#include "tavro_test/fake_nri_pica_kit.h"

namespace Fast::Renderer3ds {
namespace {

using tavro_test::FakeNriPicaKit;

const std::vector<std::uint32_t> kVertexWords{0x07230203, 0x00010000, 1};
const std::vector<std::uint32_t> kFragmentWords{0x07230203, 0x00010000, 2};
constexpr auto kPipeline = static_cast<NriPicaPipelineId>(7);
// Binding, offset, size and stride: binding 0 covers bytes 0 to 63 of the vertex buffer, binding 1
// bytes 64 to 95. The array needs static storage because Draw() returns a description whose
// streams refer to it.
const std::array<NriPicaOwnedDrawStream, 2> kStreams{{{0, 0, 64, 16}, {1, 64, 32, 16}}};

// Makes a handle from a plain integer, so no Vulkan device is needed. The checks compare handles
// by value, for which distinct numbers are enough.
template <class T>
T Handle(std::uintptr_t value) {
    return reinterpret_cast<T>(value);
}

NriPicaGraphicsPipelineDesc Pipeline(bool blend_constant = false) {
    NriPicaGraphicsPipelineDesc desc;
    desc.vertex_spirv = kVertexWords;
    desc.fragment_spirv = kFragmentWords;
    desc.color_count = 1;
    desc.color_formats[0] = VK_FORMAT_R8G8B8A8_UNORM;
    desc.depth_stencil_format = VK_FORMAT_D32_SFLOAT;
    // A constant factor in attachment 0 is what makes BindOwnedDraw record SetBlendConstants for
    // this pipeline.
    if (blend_constant) desc.blend[0].srcColorBlendFactor = VK_BLEND_FACTOR_CONSTANT_COLOR;
    return desc;
}

NriPicaOwnedDrawDesc Draw() {
    NriPicaOwnedDrawDesc draw;
    draw.frame_index = 0;
    draw.frame_serial = 1;
    draw.pipeline = kPipeline;
    draw.uniform_buffer = Handle<VkBuffer>(0x1000);
    draw.uniform_size = 4096;
    // Starts of 0, 256, 512 and so on keep the ranges distinct; equal ranges would share a view
    // and change the view counts.
    for (std::size_t i = 0; i < draw.uniform_ranges.size(); ++i) draw.uniform_ranges[i] = {256 * i, 128};
    draw.vertex_buffer = Handle<VkBuffer>(0x2000);
    draw.vertex_size = 1024;
    draw.streams = kStreams;
    draw.indexed = 1;
    draw.index_offset = 512;
    draw.count = 3;
    for (std::size_t i = 0; i < draw.textures.size(); ++i) {
        // Each texture has its own image but the same default sampler key, so the whole draw needs
        // a single sampler.
        draw.textures[i] = {Handle<VkImage>(0x3000 + 0x10 * i), VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_USAGE_SAMPLED_BIT, 8, 8, 1, {}};
    }
    draw.storage_image = Handle<VkImage>(0x4000);
    draw.storage_width = 8;
    draw.storage_height = 8;
    draw.viewport = {0, 0, 8, 8, 0, 1};
    draw.scissor = {0, 0, 8, 8};
    return draw;
}

class NriPicaOwnedDraws : public ::testing::Test {
protected:
    void SetUp() override {
        NriPicaExecutionConfig config;
        // Four sets per pool let a fifth draw in one frame outgrow the first block.
        config.descriptor_sets_per_pool = 4;
        ASSERT_TRUE(bridge.Initialize(kit, config));
        ASSERT_TRUE(bridge.OwnedDrawsEnabled());
        ASSERT_TRUE(bridge.CreateOwnedPipeline(kPipeline, Pipeline(), NriPicaPipelineFactory::Default));
    }
    void TearDown() override {
        // Some tests have already shut the bridge down, so a second Shutdown must be harmless.
        bridge.Shutdown();
        EXPECT_EQ(kit.live, 0) << "views, samplers, pools and pipelines are all destroyed";
    }

    // Declared before the bridge, and therefore destroyed after the bridge that works on it.
    FakeNriPicaKit kit;
    NriPicaPipelineBridge bridge;
};

// Checks the full command sequence of one bind, then what a repeated bind reuses, then a draw with
// another pipeline over the bindings already set.
TEST_F(NriPicaOwnedDraws, BindsEverythingInOrderAndDraws) {
    NriPicaOwnedDrawDesc draw = Draw();
    draw.stencil_reference_enable = 1;
    ASSERT_TRUE(bridge.BindOwnedDraw(draw));
    // Pool and layout come before the descriptor set and root constants that depend on them.
    // SetVertexBuffers appears twice, once per stream, and SetStencilReference is there because
    // the draw enables it.
    const std::vector<std::string> expected{"SetDescriptorPool", "SetPipelineLayout", "SetPipeline", "SetDescriptorSet",
                                            "SetRootConstants",  "SetVertexBuffers",  "SetVertexBuffers", "SetViewports",
                                            "SetScissors",       "SetStencilReference", "SetIndexBuffer", "DrawIndexed"};
    EXPECT_EQ(kit.commands, expected) << "no blend constants for a pipeline without a constant factor";
    ASSERT_EQ(kit.vertex_buffers.size(), kStreams.size());
    for (std::size_t i = 0; i < kStreams.size(); ++i) {
        const FakeNriPicaKit::VertexBind& bind = kit.vertex_buffers[i];
        EXPECT_EQ(bind.slot, kStreams[i].binding) << i;
        EXPECT_EQ(bind.desc.offset, kStreams[i].offset) << i;
        EXPECT_EQ(bind.desc.stride, kStreams[i].stride) << i;
        EXPECT_EQ(bind.desc.size, kStreams[i].size) << "a stream covers only its own bytes: " << i;
    }
    ASSERT_EQ(kit.updated_ranges.size(), 1u);
    // One update fills the whole set. Slot 5 holds the storage image, slot 1 the first texture and
    // slot 29 the eleventh; a null in any slot would leave a binding unset.
    const std::vector<const nri::Descriptor*>& ranges = kit.updated_ranges[0];
    ASSERT_EQ(ranges.size(), 31u);
    for (const nri::Descriptor* descriptor : ranges) EXPECT_NE(descriptor, nullptr);
    EXPECT_EQ(ranges[5], kit.TextureView(draw.storage_image, true));
    EXPECT_EQ(ranges[1], kit.TextureView(draw.textures[0].image, false));
    EXPECT_EQ(ranges[29], kit.TextureView(draw.textures[10].image, false));
    EXPECT_EQ(kit.samplers_made.size(), 1u) << "one key, one sampler";
    ASSERT_EQ(kit.buffer_views.size(), 8u) << "seven block views and the stand-in structured view";
    // The sixth and seventh blocks, the surface lighting at binding 16 and the material at 17, are read as
    // storage blocks.
    for (std::size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(kit.buffer_views[i].viewType,
                  i >= 5 ? nri::BufferViewType::SHADER_RESOURCE : nri::BufferViewType::CONSTANT)
            << i;
    }
    // These two are the storage blocks, and their views must still cover exactly the ranges of the
    // draw: offsets 1280 and 1536, 128 bytes each.
    for (const std::size_t i : {5u, 6u}) {
        EXPECT_EQ(kit.buffer_views[i].offset, draw.uniform_ranges[i].offset) << i;
        EXPECT_EQ(kit.buffer_views[i].size, draw.uniform_ranges[i].size) << i;
    }
    EXPECT_EQ(kit.buffer_views[7].viewType, nri::BufferViewType::SHADER_RESOURCE);
    EXPECT_EQ(kit.buffer_views[7].offset, 0u);
    EXPECT_EQ(kit.buffer_views[7].size, 16u);
    EXPECT_EQ(kit.buffer_views[7].structureStride, 16u);
    ASSERT_EQ(kit.indexed_draws.size(), 1u);
    EXPECT_EQ(kit.indexed_draws[0].indexNum, 3u);
    ASSERT_EQ(kit.viewports.size(), 1u);
    EXPECT_TRUE(kit.viewports[0].originBottomLeft);

    kit.commands.clear();
    ASSERT_TRUE(bridge.BindOwnedDraw(draw));
    EXPECT_EQ(kit.buffer_views.size(), 15u) << "the structured stand-in is cached for the slot and buffer";
    EXPECT_EQ(kit.samplers_made.size(), 1u);

    ASSERT_TRUE(bridge.CreateOwnedPipeline(static_cast<NriPicaPipelineId>(8), Pipeline(true), NriPicaPipelineFactory::Default));
    kit.commands.clear();
    NriPicaOwnedDrawDesc other = draw;
    other.pipeline = static_cast<NriPicaPipelineId>(8);
    // DrawBoundGeometry relies on the bindings of the preceding BindOwnedDraw: it records the
    // pipeline change and the draw, and nothing else.
    ASSERT_TRUE(bridge.DrawBoundGeometry(other));
    EXPECT_EQ(kit.commands, (std::vector<std::string>{"SetPipeline", "DrawIndexed"}));
    EXPECT_EQ(kit.indexed_draws.back().indexNum, 3u);
    kit.commands.clear();
    ASSERT_TRUE(bridge.BindOwnedDraw(other));
    EXPECT_EQ(std::count(kit.commands.begin(), kit.commands.end(), "SetBlendConstants"), 1);
}

// Each case spoils one property of a valid draw. The bridge must refuse before it touches the
// command buffer or updates a descriptor set. No case clears the records, so a single leaked
// command would also fail the cases after it.
TEST_F(NriPicaOwnedDraws, RefusalsBeforeAnythingIsRecorded) {
    struct Case {
        const char* what;
        void (*spoil)(NriPicaOwnedDrawDesc&);
    };
    // The range cases miss by little: 4000 + 128 = 4128 and 4090 + 16 = 4106 both pass the
    // 4096-byte end. An offset of ~0ull plus 2 wraps to 1, so a check that merely compares the sum
    // with the size would let it through.
    const Case cases[] = {
        {"pipeline not owned", [](NriPicaOwnedDrawDesc& d) { d.pipeline = static_cast<NriPicaPipelineId>(99); }},
        {"pipeline 0", [](NriPicaOwnedDrawDesc& d) { d.pipeline = NriPicaPipelineId::None; }},
        {"no streams", [](NriPicaOwnedDrawDesc& d) { d.streams = {}; }},
        {"no count", [](NriPicaOwnedDrawDesc& d) { d.count = 0; }},
        {"no storage image", [](NriPicaOwnedDrawDesc& d) { d.storage_image = VK_NULL_HANDLE; }},
        {"zero-size uniform range", [](NriPicaOwnedDrawDesc& d) { d.uniform_ranges[3].size = 0; }},
        {"uniform range past the end", [](NriPicaOwnedDrawDesc& d) { d.uniform_ranges[6] = {4000, 128}; }},
        {"uniform range wrapping", [](NriPicaOwnedDrawDesc& d) { d.uniform_ranges[0] = {~0ull, 2}; }},
        {"15-byte uniform buffer", [](NriPicaOwnedDrawDesc& d) {
             d.uniform_size = 15;
             for (auto& range : d.uniform_ranges) range = {0, 15};
         }},
        {"structured range past the end", [](NriPicaOwnedDrawDesc& d) { d.structured_range = {4090, 16}; }},
        {"texture without image", [](NriPicaOwnedDrawDesc& d) { d.textures[4].image = VK_NULL_HANDLE; }},
        {"texture without mips", [](NriPicaOwnedDrawDesc& d) { d.textures[10].mip_levels = 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NriPicaOwnedDrawDesc draw = Draw();
        c.spoil(draw);
        EXPECT_FALSE(bridge.BindOwnedDraw(draw));
        EXPECT_TRUE(kit.commands.empty());
        EXPECT_TRUE(kit.updated_sets.empty());
    }
    // Without a command buffer there is nothing to record into, so both entry points refuse even a
    // valid draw.
    kit.has_command_buffer = false;
    EXPECT_FALSE(bridge.BindOwnedDraw(Draw()));
    EXPECT_FALSE(bridge.DrawBoundGeometry(Draw()));
}

// Stream and index ranges are checked later than the properties in the refusal test, so a failure
// here returns false with commands already recorded. What must hold is that no draw follows them.
TEST_F(NriPicaOwnedDraws, RangeFailuresAfterTheBindingsLeaveThemRecorded) {
    NriPicaOwnedDrawDesc draw = Draw();
    // The stream would end at 1000 + 64 = 1064 in a 1024-byte buffer, so recording stops right
    // before the first SetVertexBuffers. The array has to outlive the bind, since the draw only
    // refers to it.
    const std::array<NriPicaOwnedDrawStream, 1> outside{{{0, 1000, 64, 16}}};
    draw.streams = outside;
    EXPECT_FALSE(bridge.BindOwnedDraw(draw));
    EXPECT_EQ(kit.commands.back(), "SetRootConstants");
    kit.commands.clear();
    draw = Draw();
    // Three 16-bit indices from offset 1023 would end at 1029, past the 1024 bytes.
    draw.index_offset = 1023;
    EXPECT_FALSE(bridge.BindOwnedDraw(draw)) << "three 16-bit indices do not fit";
    EXPECT_NE(kit.commands.back(), "DrawIndexed");
}

// Each frame slot has its own list of pool blocks. Draws with the same serial take consecutive
// sets, and a new serial restarts the slot at its first set while keeping the blocks it has grown.
TEST_F(NriPicaOwnedDraws, SetsComeFromPoolBlocksThatGrowAndRestartPerFrame) {
    NriPicaOwnedDrawDesc draw = Draw();
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(bridge.BindOwnedDraw(draw)) << i;
    // Two pools come from initialisation, one per slot, and the third from the fifth draw.
    EXPECT_EQ(kit.pools_made, 3) << "the fifth draw with four sets per pool adds a block to slot 0";
    const nri::DescriptorSet* first = kit.updated_sets[0];
    EXPECT_NE(kit.updated_sets[4], first);
    draw.frame_serial = 2;
    ASSERT_TRUE(bridge.BindOwnedDraw(draw));
    EXPECT_EQ(kit.updated_sets[5], first) << "the next frame starts at set 0 of block 0";
    EXPECT_EQ(kit.pools_made, 3);

    // With two slots, index 5 maps to 5 % 2 = 1, whose sets differ from those of slot 0.
    draw.frame_index = 5;  // slot 1
    ASSERT_TRUE(bridge.BindOwnedDraw(draw));
    EXPECT_NE(kit.updated_sets[6], first);
    draw.frame_index = 1;
    // The new serial rewinds slot 1, so an equal set shows that indices 5 and 1 share one slot.
    draw.frame_serial = 3;
    ASSERT_TRUE(bridge.BindOwnedDraw(draw));
    EXPECT_EQ(kit.updated_sets[7], kit.updated_sets[6]) << "frame index 5 used slot 1";
}

// The same growth at the default pool size of 512 sets, where the boundary lies between draws 512
// and 513.
TEST(NriPicaOwnedDrawPools, TheDrawAfterAFullBlockAddsOneAndTheNextFrameStartsAtBlockZero) {
    FakeNriPicaKit kit;
    NriPicaPipelineBridge bridge;
    ASSERT_TRUE(bridge.Initialize(kit, NriPicaExecutionConfig{}));
    ASSERT_TRUE(bridge.CreateOwnedPipeline(kPipeline, Pipeline(), NriPicaPipelineFactory::Default));
    ASSERT_EQ(kit.pools_made, 2);
    NriPicaOwnedDrawDesc draw = Draw();
    for (int i = 0; i < 512; ++i) ASSERT_TRUE(bridge.BindOwnedDraw(draw)) << i;
    EXPECT_EQ(kit.pools_made, 2) << "512 sets fit the slot's first block";
    ASSERT_TRUE(bridge.BindOwnedDraw(draw));
    EXPECT_EQ(kit.pools_made, 3) << "the 513th draw adds a second block to slot 0";
    // Taken before the draw in slot 1, so it holds the sets of slot 0 alone. A set handed out
    // twice in the frame would make it smaller than 513.
    const std::set<const nri::DescriptorSet*> distinct(kit.updated_sets.begin(), kit.updated_sets.end());
    EXPECT_EQ(distinct.size(), 513u) << "every draw of the frame has its own set";

    draw.frame_index = 1;
    ASSERT_TRUE(bridge.BindOwnedDraw(draw));
    EXPECT_EQ(distinct.count(kit.updated_sets.back()), 0u) << "slot 1 has its own sets";
    draw.frame_index = 0;
    draw.frame_serial = 2;
    ASSERT_TRUE(bridge.BindOwnedDraw(draw));
    EXPECT_EQ(kit.updated_sets.back(), kit.updated_sets[0]) << "set 0 of block 0 again";
    EXPECT_EQ(kit.pools_made, 3) << "the blocks stay";
    bridge.Shutdown();
    EXPECT_EQ(kit.live, 0);
}

// DrawBoundGeometry repeats the draw with its own pipeline bind and works for non-indexed draws
// too. Later the test takes the pools away and expects both entry points to refuse.
TEST_F(NriPicaOwnedDraws, BoundGeometryNeedsEverySlotsPools) {
    NriPicaOwnedDrawDesc draw = Draw();
    draw.indexed = 0;
    draw.count = 6;
    ASSERT_TRUE(bridge.BindOwnedDraw(draw));
    ASSERT_TRUE(bridge.DrawBoundGeometry(draw));
    ASSERT_EQ(kit.draws.size(), 2u);
    EXPECT_EQ(kit.draws[1].vertexNum, 6u) << "the same vertex count";
    EXPECT_EQ(kit.commands.back(), "Draw");
    EXPECT_EQ(kit.commands[kit.commands.size() - 2], "SetPipeline");

    // A new initialisation whose second slot gets no pool leaves no slot with pools.
    kit.pools_before_failure = kit.pools_made + 1;
    // The failure limit is one above the pools made so far: slot 0 still gets its pool and the
    // request for slot 1 fails.
    NriPicaExecutionConfig config;
    config.descriptor_sets_per_pool = 4;
    // Initialize still succeeds without pools, and so does creating the pipeline; the lack shows
    // only when a draw is asked for. TearDown's live count also covers what the first
    // initialisation made.
    ASSERT_TRUE(bridge.Initialize(kit, config));
    ASSERT_TRUE(bridge.CreateOwnedPipeline(kPipeline, Pipeline(), NriPicaPipelineFactory::Default));
    kit.commands.clear();
    EXPECT_FALSE(bridge.DrawBoundGeometry(draw));
    EXPECT_FALSE(bridge.BindOwnedDraw(draw));
    EXPECT_TRUE(kit.commands.empty());
    bridge.Shutdown();
    EXPECT_FALSE(bridge.DrawBoundGeometry(draw)) << "after shutdown";
}

// Views are shared within a draw when both range and view type match. Blocks 0, 2, 5 and 6 cover
// the same bytes here, but 5 and 6 are storage blocks.
TEST_F(NriPicaOwnedDraws, EqualUniformRangesShareOneView) {
    NriPicaOwnedDrawDesc draw = Draw();
    draw.uniform_ranges[2] = draw.uniform_ranges[0];
    draw.uniform_ranges[5] = draw.uniform_ranges[0];
    draw.uniform_ranges[6] = draw.uniform_ranges[0];
    draw.structured_range = {1024, 64};
    ASSERT_TRUE(bridge.BindOwnedDraw(draw));
    // Blocks 0, 1, 3 and 4 need a constant view each, block 2 reuses that of block 0, and 5 and 6
    // share one storage view: 4 + 1 + 1 structured = 6.
    EXPECT_EQ(kit.buffer_views.size(), 6u)
        << "four distinct constant views, one storage view for the surface lighting and the material, and the "
           "structured view";
    const std::vector<const nri::Descriptor*>& ranges = kit.updated_ranges[0];
    EXPECT_EQ(ranges[6], ranges[0]);
    // The same bytes, but a storage view: a constant view cannot stand in for it.
    EXPECT_NE(ranges[16], ranges[0]);
    EXPECT_EQ(ranges[17], ranges[16]);
    EXPECT_NE(ranges[4], ranges[0]);
    EXPECT_EQ(kit.buffer_views.back().offset, 1024u);
    EXPECT_EQ(kit.buffer_views.back().size, 64u);
}

// A sampler may go once more frames than the window have passed since its last use, and the window
// is never shorter than the number of frame slots. Otherwise a frame still running could refer to
// a destroyed sampler.
TEST_F(NriPicaOwnedDraws, SamplersUnusedPastTheWindowAreDestroyedOnlyWhenNoFrameInFlightCanUseThem) {
    EXPECT_EQ(NriPicaExecutionConfig{}.sampler_eviction_frames, 240u);  // the documented default
    bridge.Shutdown();
    NriPicaExecutionConfig config;
    config.descriptor_sets_per_pool = 4;
    config.sampler_eviction_frames = 3;
    ASSERT_TRUE(bridge.Initialize(kit, config));
    ASSERT_TRUE(bridge.CreateOwnedPipeline(kPipeline, Pipeline(), NriPicaPipelineFactory::Default));

    // Each frame binds the kept key on every texture but one, which gets a key of its own.
    constexpr std::uint64_t kFrames = 12;
    // `lod` names the key of its own (0: none).
    const auto frame = [&](std::uint64_t serial, float lod) {
        NriPicaOwnedDrawDesc draw = Draw();
        draw.frame_serial = serial;
        // Consecutive serials alternate between the two slots, as frames in flight do.
        draw.frame_index = static_cast<std::uint32_t>(serial & 1);
        // A different max_lod is enough for a different key; the other textures keep the default
        // one in use every frame.
        if (lod != 0) draw.textures[4].sampler.max_lod = lod;
        ASSERT_TRUE(bridge.BindOwnedDraw(draw));
    };
    for (std::uint64_t serial = 1; serial <= kFrames; ++serial) frame(serial, static_cast<float>(serial));
    // The kept one was made once; the fresh ones of the window's frames and this one stay.
    const std::uint64_t freshResident = 3 + 1;
    EXPECT_EQ(kit.samplers_made.size(), 1 + kFrames);
    EXPECT_EQ(bridge.SamplerCount(), 1 + freshResident);
    EXPECT_EQ(bridge.PipelineStatistics().sampler_evictions, kFrames - freshResident);

    // A short window is widened to the two frame slots: the sampler of frame 20 lives while frame 21 (the
    // other slot) and 22 run, and goes when 23 starts, both of their slots having waited their fences since.
    bridge.Shutdown();
    EXPECT_EQ(kit.live, 0);
    // Zero asks for immediate eviction, which the two slots do not allow.
    config.sampler_eviction_frames = 0;
    ASSERT_TRUE(bridge.Initialize(kit, config));
    ASSERT_TRUE(bridge.CreateOwnedPipeline(kPipeline, Pipeline(), NriPicaPipelineFactory::Default));
    frame(20, 20.0f);
    EXPECT_EQ(bridge.SamplerCount(), 2u);
    frame(21, 0);
    frame(22, 0);
    EXPECT_EQ(bridge.SamplerCount(), 2u);
    frame(23, 0);
    EXPECT_EQ(bridge.SamplerCount(), 1u);
    // The key comes back with a new sampler: the per-texture memo does not hand out the destroyed one.
    const std::size_t made = kit.samplers_made.size();
    frame(24, 20.0f);
    EXPECT_EQ(kit.samplers_made.size(), made + 1);
    EXPECT_EQ(bridge.SamplerCount(), 2u);
}

// Samplers are made in texture order, one per new key: texture 0, texture 1, then the default key
// shared by the rest.
TEST_F(NriPicaOwnedDraws, SamplersFollowTheKeyAndAreMadeOncePerKey) {
    NriPicaOwnedDrawDesc draw = Draw();
    draw.textures[0].sampler.address_u = 1;
    draw.textures[0].sampler.address_v = 2;
    draw.textures[1].sampler.address_u = 3;
    draw.textures[1].sampler.min_filter = VK_FILTER_LINEAR;
    draw.textures[1].sampler.mipmap_mode = VK_SAMPLER_MIPMAP_MODE_LINEAR;
    draw.textures[1].sampler.max_lod = 4.0f;
    draw.textures[1].sampler.integer_border = 1;
    ASSERT_TRUE(bridge.BindOwnedDraw(draw));
    ASSERT_EQ(kit.samplers_made.size(), 3u);
    EXPECT_EQ(kit.samplers_made[0].addressU, nri::AddressMode::MIRRORED_REPEAT);
    EXPECT_EQ(kit.samplers_made[0].addressV, nri::AddressMode::CLAMP_TO_EDGE);
    // Address value 3 is clamp to border in Vulkan's numbering; 1 and 2 above are mirrored repeat
    // and clamp to edge.
    EXPECT_EQ(kit.samplers_made[1].addressU, nri::AddressMode::REPEAT) << "clamp to border becomes repeat";
    EXPECT_EQ(kit.samplers_made[1].minification, nri::Filter::LINEAR);
    EXPECT_EQ(kit.samplers_made[1].magnification, nri::Filter::NEAREST);
    EXPECT_EQ(kit.samplers_made[1].mip, nri::Filter::LINEAR);
    EXPECT_EQ(kit.samplers_made[1].mipMax, 4.0f);
    EXPECT_TRUE(kit.samplers_made[1].integerBorder);
    EXPECT_EQ(kit.samplers_made[2].addressW, nri::AddressMode::REPEAT);
    // Swapping moves both keys to other textures without adding one, so the lookup must go by key
    // and not by texture position.
    std::swap(draw.textures[0], draw.textures[1]);
    ASSERT_TRUE(bridge.BindOwnedDraw(draw));
    EXPECT_EQ(kit.samplers_made.size(), 3u) << "known keys come from the map";

    // A new key whose creation fails must fail the bind and leave no entry behind; a remembered
    // null would break the retry below.
    kit.fail_samplers = true;
    draw.textures[3].sampler.mip_lod_bias = 0.5f;
    EXPECT_FALSE(bridge.BindOwnedDraw(draw));
    kit.fail_samplers = false;
    ASSERT_TRUE(bridge.BindOwnedDraw(draw)) << "a failed creation is not remembered";
    EXPECT_EQ(kit.samplers_made.size(), 4u);
}

// Equality follows float rules, whereas the map needs a strict ordering in which a key is
// equivalent to itself.
TEST(NriPicaSamplerKey, ComparesFieldByFieldAndNaNsEqualNothing) {
    NriPicaSamplerKey a;
    NriPicaSamplerKey b;
    EXPECT_EQ(a, b);
    b.integer_border = 1;
    EXPECT_LT(a, b);
    b = a;
    b.address_u = 1;
    // A smaller max_lod would put b first if it were compared before address_u.
    b.max_lod = -1.0f;
    EXPECT_LT(a, b) << "the earlier field decides";
    NriPicaSamplerKey nan;
    nan.min_lod = std::nanf("");
    EXPECT_FALSE(nan == nan);
    const NriPicaSamplerKeyLess less;
    // Neither key being less than the other makes them equivalent to an ordered map, so a NaN key
    // does not create a new sampler on every lookup.
    EXPECT_FALSE(less(nan, nan)) << "the map still finds a bit-identical key";
    EXPECT_TRUE(less(a, b));
    EXPECT_FALSE(less(b, a));
}

// The kit's scissor is narrower than Vulkan's 32-bit rectangle, and offset and size are narrowed
// by different rules.
TEST(NriPicaOwnedDrawsScissor, SaturatesTheOffsetAndKeepsTheLow16BitsOfTheSize) {
    FakeNriPicaKit kit;
    NriPicaPipelineBridge bridge;
    ASSERT_TRUE(bridge.Initialize(kit, NriPicaExecutionConfig{}));
    ASSERT_TRUE(bridge.CreateOwnedPipeline(kPipeline, Pipeline(), NriPicaPipelineFactory::Default));
    NriPicaOwnedDrawDesc draw = Draw();
    draw.indexed = 0;
    // The offsets clamp to the signed 16-bit limits, -32768 and 32767. The sizes are cut instead:
    // 0x10005 keeps 0x0005 and 0x20007 keeps 0x0007.
    draw.scissor = {-40000, 40000, 0x10005, 0x20007};
    ASSERT_TRUE(bridge.BindOwnedDraw(draw));
    ASSERT_EQ(kit.scissors.size(), 1u);
    EXPECT_EQ(kit.scissors[0].x, -32768);
    EXPECT_EQ(kit.scissors[0].y, 32767);
    EXPECT_EQ(kit.scissors[0].width, 5);
    EXPECT_EQ(kit.scissors[0].height, 7);
    ASSERT_EQ(kit.draws.size(), 1u);
    EXPECT_EQ(kit.draws[0].vertexNum, 3u);
    bridge.Shutdown();
    EXPECT_EQ(kit.live, 0);
}

}  // namespace
}  // namespace Fast::Renderer3ds
