/*
 * Runs the NRI pipeline bridge against a fake kit that counts its live objects, records what it is
 * asked for and can be told to fail or to stall, so no GPU is needed. The plain tests cover
 * initialisation, fixed-state conversion, failure handling, the pipeline cache and the wrapping of
 * Vulkan pipelines. The fixture tests follow pipelines owned by id: a request becomes a job on a
 * preparation queue, the result is adopted by the waiting ids, and a pool keyed by content serves
 * later requests. Owned pipelines answer with 0 for ready, 1 for pending and 2 for failed or
 * unknown. Tests that stall the kit must open it again before they drain the queue or wait for a
 * job. The last tests check the trace hash, the trace line and the configuration switches.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fast/backends/vulkan_pica/nri_pica_pipeline_bridge.h"
#include "fast/backends/vulkan_pica/nri_pica_pipeline_bridge_core.h"
#include "fast/backends/vulkan_pica/nri_pica_pipeline_state.h"
#include "fast/backends/vulkan_pica/nri_pica_pipeline_trace.h"
#include "fast/pica/pica_preparation_queue.h"
#include "fast/tavro/shaders/variants/pica_nri_descriptor_contract.h"
#include "tavro_test/fake_nri_pica_kit.h"

namespace Fast::Renderer3ds {
namespace {

using tavro_test::FakeNriPicaKit;

// These begin with the SPIR-V magic number, but the rest is filler: a real module header has five
// words, and the fragment program has four in all. The tests that create pipelines from them
// therefore also show that the bridge passes programs on without parsing them.
const std::vector<std::uint32_t> kBridgeVertexWords{0x07230203, 0x00010000, 1, 2, 3};
const std::vector<std::uint32_t> kBridgeFragmentWords{0x07230203, 0x00010000, 4, 5};
const std::array<VkVertexInputBindingDescription, 1> kBindings{{{0, 16, VK_VERTEX_INPUT_RATE_VERTEX}}};
const std::array<VkVertexInputAttributeDescription, 1> kAttributes{{{0, 0, VK_FORMAT_R32G32B32A32_SFLOAT, 0}}};

// Returns the smallest description the bridge accepts; tests spoil or extend one part of it. The
// descriptor's bindings and attributes take arrays and vectors alike because they are views, so
// they must point at storage that outlives the description, here the constants above.
NriPicaGraphicsPipelineDesc BridgeDescription() {
    NriPicaGraphicsPipelineDesc desc;
    desc.vertex_spirv = kBridgeVertexWords;
    desc.fragment_spirv = kBridgeFragmentWords;
    desc.bindings = kBindings;
    desc.attributes = kAttributes;
    desc.color_count = 1;
    desc.color_formats[0] = VK_FORMAT_R8G8B8A8_UNORM;
    desc.blend[0].colorWriteMask = 0xF;
    desc.depth_stencil_format = VK_FORMAT_D24_UNORM_S8_UINT;
    return desc;
}

// Owned draws off, so that no descriptor pools join the counted kit objects.
NriPicaExecutionConfig Config(bool libraries_always = false, bool libraries = false) {
    NriPicaExecutionConfig config;
    config.owned_draws = false;
    config.pipeline_libraries_always = libraries_always;
    config.pipeline_libraries = libraries;
    return config;
}

// Counts occurrences of the tag, not lines, unless the tag is a newline. The search resumes one
// character after each hit, so overlapping hits count too: "aa" occurs twice in "aaa".
std::uint64_t CountLines(const std::string& text, const std::string& tag) {
    std::uint64_t count = 0;
    for (std::size_t at = text.find(tag); at != std::string::npos; at = text.find(tag, at + 1)) ++count;
    return count;
}

// Bad configurations, an unavailable interop and a refused layout each have their own reason text.
// The two large set counts differ by one, so they pin the exact upper limit and not merely that a
// limit exists.
TEST(NriPicaPipelineBridge, InitialisationChecksTheConfigurationAndTheInterop) {
    struct Case {
        const char* what;
        std::uint32_t frames;
        std::uint32_t sets;
        bool passes;
    };
    const Case cases[] = {
        {"no frame slots", 0, 512, false},
        {"no sets per pool", 2, 0, false},
        {"one set too many per pool", 2, 477'218'589, false},
        {"the most sets per pool", 2, 477'218'588, true},
        {"one frame, one set", 1, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeNriPicaKit kit;
        NriPicaPipelineBridge bridge;
        NriPicaExecutionConfig config = Config();
        config.frame_count = c.frames;
        config.descriptor_sets_per_pool = c.sets;
        EXPECT_EQ(bridge.Initialize(kit, config), c.passes);
        EXPECT_EQ(bridge.Available(), c.passes);
        EXPECT_EQ(bridge.UnavailableReason(), c.passes ? "" : "NRI PICA execution configuration is invalid");
        // Shutdown also runs after a failed Initialize here, so it has to cope with a bridge that
        // was never set up.
        bridge.Shutdown();
        EXPECT_EQ(kit.live, 0);
    }

    // When the interop itself is unavailable, the bridge reports the kit's own reason text in
    // place of one of its own.
    FakeNriPicaKit unavailable;
    unavailable.available = false;
    NriPicaPipelineBridge bridge;
    EXPECT_EQ(bridge.UnavailableReason(), "NRI PICA pipeline bridge is not initialized");
    EXPECT_FALSE(bridge.Initialize(unavailable, Config()));
    EXPECT_EQ(bridge.UnavailableReason(), "fake NRI interop is unavailable");

    struct Broken {
        const char* what;
        void (*spoil)(FakeNriPicaKit&);
    };
    // A missing device, a missing core table and a refused layout share one reason, because all
    // three end in having no pipeline layout.
    const Broken broken[] = {
        {"no device", [](FakeNriPicaKit& k) { k.has_device = false; }},
        {"no core table", [](FakeNriPicaKit& k) { k.has_core = false; }},
        {"layout refused", [](FakeNriPicaKit& k) { k.fail_layout = true; }},
    };
    // One bridge serves all three rounds and has already failed once above. A failed Initialize
    // must therefore leave it ready for another try, with the new reason replacing the old one.
    for (const Broken& b : broken) {
        SCOPED_TRACE(b.what);
        FakeNriPicaKit kit;
        b.spoil(kit);
        EXPECT_FALSE(bridge.Initialize(kit, Config()));
        EXPECT_EQ(bridge.UnavailableReason(), "NRI PICA descriptor pipeline layout creation failed");
        EXPECT_FALSE(bridge.Available());
        EXPECT_FALSE(bridge.DescriptorLayoutOwnedByNri());
        // CreatePipeline must return null on a bridge without a layout; a caller need not ask
        // Available first.
        EXPECT_EQ(bridge.CreatePipeline(BridgeDescription(), NriPicaPipelineFactory::Default), nullptr);
        EXPECT_EQ(kit.live, 0);
    }
}

// Pins the layout that the shaders are compiled against. A change in the contract table, the
// register spaces or the root constant size has to be made on both sides together.
TEST(NriPicaPipelineBridge, LayoutHasOneRangePerContractEntryAndTheRootConstantsInSpaceOne) {
    FakeNriPicaKit kit;
    NriPicaPipelineBridge bridge;
    NriPicaExecutionConfig config = Config();
    config.owned_draws = true;
    ASSERT_TRUE(bridge.Initialize(kit, config));
    EXPECT_TRUE(bridge.DescriptorLayoutOwnedByNri());
    ASSERT_EQ(kit.last_layout.descriptorSetNum, 1u);
    EXPECT_EQ(kit.last_set.registerSpace, 0u);
    ASSERT_EQ(kit.last_ranges.size(), 31u);
    for (std::size_t i = 0; i < kit.last_ranges.size(); ++i) {
        // Ranges are compared by position, so they must come in the order of the contract table,
        // with one descriptor in each and no holes.
        const PicaNriDescriptorBinding& entry = kPicaNriDescriptorBindings[i];
        const nri::DescriptorRangeDesc& range = kit.last_ranges[i];
        SCOPED_TRACE(entry.binding);
        EXPECT_EQ(range.baseRegisterIndex, entry.binding);
        EXPECT_EQ(range.descriptorNum, 1u);
        EXPECT_EQ(range.flags, nri::DescriptorRangeBit::NONE);
        // The table is indexed by the numeric value of the entry's kind, for example 3 for a
        // sampler. Reordering that enum without reordering this table would compare the wrong
        // types.
        const nri::DescriptorType expected[] = {nri::DescriptorType::CONSTANT_BUFFER, nri::DescriptorType::TEXTURE,
                                                nri::DescriptorType::STORAGE_TEXTURE, nri::DescriptorType::SAMPLER,
                                                nri::DescriptorType::STRUCTURED_BUFFER};
        EXPECT_EQ(range.descriptorType, expected[static_cast<int>(entry.kind)]);
        EXPECT_EQ(range.shaderStages, entry.stage == PicaNriDescriptorStage::Vertex ? nri::Stage::VERTEX_SHADER
                                                                                    : nri::Stage::FRAGMENT_SHADER);
    }
    ASSERT_EQ(kit.last_root_constants.size(), 1u);
    EXPECT_EQ(kit.last_root_constants[0].registerIndex, 0u);
    EXPECT_EQ(kit.last_root_constants[0].size, 32u);
    EXPECT_EQ(kit.last_root_constants[0].shaderStages, nri::Stage::VERTEX_SHADER | nri::Stage::FRAGMENT_SHADER);
    // Both the descriptor set and the root constants use register 0. Keeping the set in space 0
    // and the constants in space 1 stops them from colliding.
    EXPECT_EQ(kit.last_layout.rootRegisterSpace, 1u);
    EXPECT_EQ(kit.last_layout.shaderStages, nri::Stage::VERTEX_SHADER | nri::Stage::FRAGMENT_SHADER);
    // Without this flag NRI would add the device-wide SPIR-V binding offsets to the register
    // indices, and they would no longer equal the contract's binding numbers.
    EXPECT_EQ(kit.last_layout.flags, nri::PipelineLayoutBit::IGNORE_GLOBAL_SPIRV_OFFSETS);

    EXPECT_TRUE(bridge.OwnedDrawsEnabled());
    EXPECT_TRUE(bridge.DescriptorsOwnedByNri());
    EXPECT_EQ(kit.pools_made, 2) << "one pool block per frame slot";
}

// Owned draws are optional, so losing their pools must not take the whole bridge down. Initialize
// still succeeds, and callers have to ask OwnedDrawsEnabled before relying on them.
TEST(NriPicaPipelineBridge, DescriptorPoolFailureTurnsOwnedDrawsOffButInitialises) {
    // With 0 the very first pool block fails. With 1 the first frame slot has its block and the
    // second fails, which is the case where something already made has to be released.
    for (int made : {0, 1}) {
        FakeNriPicaKit kit;
        kit.pools_before_failure = made;
        NriPicaPipelineBridge bridge;
        NriPicaExecutionConfig config = Config();
        config.owned_draws = true;
        ASSERT_TRUE(bridge.Initialize(kit, config));
        EXPECT_TRUE(bridge.Available());
        EXPECT_FALSE(bridge.OwnedDrawsEnabled());
        EXPECT_FALSE(bridge.DescriptorsOwnedByNri()) << "the blocks made are released again";
        EXPECT_EQ(kit.live, 1) << "only the layout";
    }
    // The configuration switch gives the same answer as a failure, but without trying to make a
    // single pool.
    FakeNriPicaKit kit;
    NriPicaPipelineBridge bridge;
    ASSERT_TRUE(bridge.Initialize(kit, Config()));
    EXPECT_FALSE(bridge.OwnedDrawsEnabled()) << "switched off";
    EXPECT_EQ(kit.pools_made, 0);
}

// A description the kit cannot express is turned down before an attempt begins. That is why both
// entry points must fail silently, with no failure line, no counter changed and no kit call.
TEST(NriPicaPipelineBridge, RefusedDescriptionsReachNoKitAndChangeNoStatistic) {
    struct Case {
        const char* what;
        void (*spoil)(NriPicaGraphicsPipelineDesc&);
    };
    // These are static because the lambdas below have no captures, which they need in order to
    // convert to plain function pointers. Such a lambda can name a static local but not an
    // automatic one.
    static const std::vector<VkVertexInputBindingDescription> kManyBindings(256, {0, 16, VK_VERTEX_INPUT_RATE_VERTEX});
    static const std::vector<VkVertexInputAttributeDescription> kManyAttributes(256,
                                                                                {0, 0, VK_FORMAT_R32G32B32A32_SFLOAT, 0});
    static const std::array<VkVertexInputBindingDescription, 1> kFarBinding{{{65'536, 16, VK_VERTEX_INPUT_RATE_VERTEX}}};
    static const std::array<VkVertexInputBindingDescription, 1> kWideStride{{{0, 65'536, VK_VERTEX_INPUT_RATE_VERTEX}}};
    static const std::array<VkVertexInputAttributeDescription, 1> kFarAttribute{
        {{0, 65'536, VK_FORMAT_R32G32B32A32_SFLOAT, 0}}};
    static const std::array<VkVertexInputAttributeDescription, 1> kOddAttribute{{{0, 0, VK_FORMAT_R64_SFLOAT, 0}}};
    // Each row breaks one thing in an otherwise valid description, so a row that passes by mistake
    // points at one missing check. The numeric rows sit one past a limit: 9 colours, 256 streams,
    // a stride of 65,536.
    const Case cases[] = {
        {"no colour", [](NriPicaGraphicsPipelineDesc& d) { d.color_count = 0; }},
        {"nine colours", [](NriPicaGraphicsPipelineDesc& d) { d.color_count = 9; }},
        {"fan", [](NriPicaGraphicsPipelineDesc& d) { d.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_FAN; }},
        {"points", [](NriPicaGraphicsPipelineDesc& d) { d.topology = VK_PRIMITIVE_TOPOLOGY_POINT_LIST; }},
        {"cull mode 3", [](NriPicaGraphicsPipelineDesc& d) { d.cull_mode = 3; }},
        {"no vertex program", [](NriPicaGraphicsPipelineDesc& d) { d.vertex_spirv = {}; }},
        {"no fragment program", [](NriPicaGraphicsPipelineDesc& d) { d.fragment_spirv = {}; }},
        {"256 bindings", [](NriPicaGraphicsPipelineDesc& d) { d.bindings = kManyBindings; }},
        {"256 attributes", [](NriPicaGraphicsPipelineDesc& d) { d.attributes = kManyAttributes; }},
        {"binding 65,536", [](NriPicaGraphicsPipelineDesc& d) { d.bindings = kFarBinding; }},
        {"stride 65,536", [](NriPicaGraphicsPipelineDesc& d) { d.bindings = kWideStride; }},
        {"attribute binding 65,536", [](NriPicaGraphicsPipelineDesc& d) { d.attributes = kFarAttribute; }},
        {"attribute format without a kit format", [](NriPicaGraphicsPipelineDesc& d) { d.attributes = kOddAttribute; }},
        {"colour format without a kit format",
         [](NriPicaGraphicsPipelineDesc& d) { d.color_formats[0] = VK_FORMAT_R64_SFLOAT; }},
        {"undefined depth format", [](NriPicaGraphicsPipelineDesc& d) { d.depth_stencil_format = VK_FORMAT_UNDEFINED; }},
    };
    FakeNriPicaKit kit;
    NriPicaPipelineBridge bridge;
    ASSERT_TRUE(bridge.Initialize(kit, Config(true, true)));
    // The cache is made before the snapshot because preparing a pipeline would otherwise make an
    // empty one first. This keeps later live counts at a known two objects.
    ASSERT_TRUE(bridge.InitializePipelineCache({}));
    const NriPicaPipelineStatistics before = bridge.PipelineStatistics();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Starts from a fresh description in each round; a shared one would pile up the faults and
        // hide which check refused it.
        NriPicaGraphicsPipelineDesc desc = BridgeDescription();
        c.spoil(desc);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(bridge.CreatePipeline(desc, NriPicaPipelineFactory::PreferLibraries), nullptr);
        EXPECT_FALSE(bridge.PreparePipeline(desc, NriPicaPipelineFactory::Default));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(bridge.PipelineStatistics(), before);
    }
    EXPECT_EQ(kit.monolithic_creations + kit.library_creations, 0u);
    // The edge of every limit is still accepted.
    NriPicaGraphicsPipelineDesc edge = BridgeDescription();
    // Eight colours, 255 bindings and the value 65,535 are the largest accepted, being one less
    // than the refused rows above. The 255 bindings are all identical, so duplicate binding
    // numbers are not refused either.
    edge.color_count = 8;
    edge.color_formats.fill(VK_FORMAT_R8G8B8A8_UNORM);
    edge.cull_mode = VK_CULL_MODE_BACK_BIT;
    edge.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
    const std::vector<VkVertexInputBindingDescription> bindings(255, {65'535, 65'535, VK_VERTEX_INPUT_RATE_INSTANCE});
    edge.bindings = bindings;
    // PreparePipeline reports success but keeps nothing: the pipeline it made is destroyed again,
    // so the live count stays at two.
    EXPECT_TRUE(bridge.PreparePipeline(edge, NriPicaPipelineFactory::Monolithic));
    EXPECT_EQ(kit.live, 2) << "layout and cache only";
}

// The always switch turns libraries on for Default and PreferLibraries. The plain libraries switch
// merely permits them, so it takes effect only when the caller prefers them. Monolithic overrides
// both switches.
TEST(NriPicaPipelineBridge, LibraryChoiceFollowsTheFactoryAndTheConfiguration) {
    struct Case {
        bool always;
        bool libraries;
        NriPicaPipelineFactory factory;
        bool expect_libraries;
    };
    // The last row passes a factory value outside the tested names and expects the monolithic
    // path, so an unknown value must not fall into the library branch even with both switches on.
    const Case cases[] = {
        {false, false, NriPicaPipelineFactory::Default, false},
        {false, false, NriPicaPipelineFactory::PreferLibraries, false},
        {false, true, NriPicaPipelineFactory::Default, false},
        {false, true, NriPicaPipelineFactory::PreferLibraries, true},
        {true, false, NriPicaPipelineFactory::Default, true},
        {true, false, NriPicaPipelineFactory::PreferLibraries, true},
        {true, true, NriPicaPipelineFactory::Monolithic, false},
        {true, true, static_cast<NriPicaPipelineFactory>(7), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.always << c.libraries << static_cast<int>(c.factory));
        FakeNriPicaKit kit;
        NriPicaPipelineBridge bridge;
        ASSERT_TRUE(bridge.Initialize(kit, Config(c.always, c.libraries)));
        ASSERT_TRUE(bridge.PreparePipeline(BridgeDescription(), c.factory));
        // Exactly one of the two kit counters moves, which shows that a successful creation does
        // not try the other way as well.
        EXPECT_EQ(kit.library_creations, c.expect_libraries ? 1u : 0u);
        EXPECT_EQ(kit.monolithic_creations, c.expect_libraries ? 0u : 1u);
        const NriPicaPipelineStatistics statistics = bridge.PipelineStatistics();
        EXPECT_EQ(statistics.creation_attempts, 1u);
        EXPECT_EQ(statistics.created, 1u);
        EXPECT_EQ(statistics.creation_failures, 0u);
    }
}

// One call to CreatePipeline may make two kit calls: libraries first, then monolithic. It still
// counts as one attempt and at most one failure, however many kit calls failed.
TEST(NriPicaPipelineBridge, FailedLibraryAttemptsFallBackOnceAndAreCountedAndReported) {
    struct Case {
        const char* what;
        bool fail_libraries;
        bool fail_all;
        NriPicaPipelineFactory factory;
        bool created;
        std::uint64_t fallbacks;
        const char* line;  // the end of the failure line, or null
    };
    // In the first row the caller gets a pipeline, yet a failure and a fallback are counted and a
    // line is printed with result 0. In the second row the fallback fails too, so
    // library_fallbacks stays 0: it counts fallbacks that worked. The third row never tries
    // libraries, hence fallback=none.
    const Case cases[] = {
        {"library attempt fails", true, false, NriPicaPipelineFactory::PreferLibraries, true, 1,
         "libraries=1 result=0 fallback=monolithic\n"},
        {"both attempts fail", false, true, NriPicaPipelineFactory::PreferLibraries, false, 0,
         "libraries=1 result=-5 fallback=failed\n"},
        {"monolithic fails", false, true, NriPicaPipelineFactory::Monolithic, false, 0,
         "libraries=0 result=-5 fallback=none\n"},
        {"nothing fails", false, false, NriPicaPipelineFactory::PreferLibraries, true, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeNriPicaKit kit;
        kit.fail_libraries = c.fail_libraries;
        kit.fail_pipelines = c.fail_all;
        NriPicaPipelineBridge bridge;
        ASSERT_TRUE(bridge.Initialize(kit, Config(false, true)));
        ::testing::internal::CaptureStderr();
        nri::Pipeline* pipeline = bridge.CreatePipeline(BridgeDescription(), c.factory);
        const std::string printed = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(pipeline != nullptr, c.created);
        const NriPicaPipelineStatistics statistics = bridge.PipelineStatistics();
        EXPECT_EQ(statistics.creation_attempts, 1u);
        EXPECT_EQ(statistics.created, c.created ? 1u : 0u);
        // A failure is counted whenever a line is expected, even if the fallback went on to
        // produce a pipeline. So created and creation_failures can both be 1 for a single attempt.
        EXPECT_EQ(statistics.creation_failures, c.line != nullptr ? 1u : 0u);
        EXPECT_EQ(statistics.library_fallbacks, c.fallbacks);
        if (c.line != nullptr) {
            // rfind with position 0 can match at the start of the text alone, which makes this a
            // prefix test.
            EXPECT_EQ(printed.rfind("CORVANE_NRI_PIPELINE_CREATE_FAILED vs=", 0), 0u) << printed;
            EXPECT_NE(printed.find(c.line), std::string::npos) << printed;
            EXPECT_EQ(CountLines(printed, "\n"), 1u) << printed;
        } else {
            EXPECT_EQ(printed, "");
        }
        // CreatePipeline hands ownership to the caller and Shutdown does not reclaim the pipeline,
        // so it is destroyed here before the live count is checked.
        if (pipeline != nullptr) kit.Core()->DestroyPipeline(pipeline);
        bridge.Shutdown();
        EXPECT_EQ(kit.live, 0) << "a failed library attempt leaves nothing behind";
    }
}

// The print limit belongs to the bridge and is shared by CreatePipeline and PreparePipeline:
// sixteen failures through the first use it up for the second. The statistics keep counting past
// it.
TEST(NriPicaPipelineBridge, OnlyTheFirstSixteenFailuresArePrinted) {
    FakeNriPicaKit kit;
    kit.fail_pipelines = true;
    NriPicaPipelineBridge bridge;
    ASSERT_TRUE(bridge.Initialize(kit, Config()));
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 16; ++i) EXPECT_EQ(bridge.CreatePipeline(BridgeDescription(), NriPicaPipelineFactory::Default), nullptr);
    EXPECT_EQ(CountLines(::testing::internal::GetCapturedStderr(), "CORVANE_NRI_PIPELINE_CREATE_FAILED"), 16u);
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(bridge.PreparePipeline(BridgeDescription(), NriPicaPipelineFactory::Default));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "the seventeenth failure is not printed";
    EXPECT_EQ(bridge.PipelineStatistics().creation_failures, 17u);
    EXPECT_EQ(bridge.PipelineStatistics().creation_attempts, 17u);
}

// Mixes ordinary values with values just past the end of their Vulkan enums, to show that
// conversion substitutes a default for an unknown value and does not refuse the description.
TEST(NriPicaPipelineBridge, KitDescriptionCarriesTheConvertedFixedState) {
    FakeNriPicaKit kit;
    NriPicaPipelineBridge bridge;
    ASSERT_TRUE(bridge.Initialize(kit, Config()));

    NriPicaGraphicsPipelineDesc desc = BridgeDescription();
    desc.color_count = 2;
    desc.color_formats[1] = VK_FORMAT_R16G16B16A16_SFLOAT;
    // Vulkan's blend factors end at 18 and its basic blend ops at 4, so 19 and 5 are the first
    // values without a meaning. The write mask 0x1F has one bit more than the four colour
    // channels.
    desc.blend[0] = {VK_TRUE, VK_BLEND_FACTOR_SRC_ALPHA, VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA, VK_BLEND_OP_MAX,
                     static_cast<VkBlendFactor>(19), VK_BLEND_FACTOR_ONE_MINUS_SRC1_ALPHA,
                     static_cast<VkBlendOp>(5), 0x1F};
    desc.front_face = VK_FRONT_FACE_CLOCKWISE;
    desc.cull_mode = VK_CULL_MODE_FRONT_BIT;
    desc.samples = 4;
    desc.alpha_to_coverage = 1;
    desc.depth_test = 1;
    desc.depth_compare = VK_COMPARE_OP_GREATER_OR_EQUAL;
    desc.depth_write = 1;
    desc.stencil_test = 1;
    // The fields run fail, pass, depth fail, compare, compare mask, write mask, reference. Both
    // masks exceed 8 bits on purpose, and op 8 is one past the last stencil op.
    desc.stencil_front = {VK_STENCIL_OP_REPLACE, VK_STENCIL_OP_INVERT, static_cast<VkStencilOp>(8),
                          VK_COMPARE_OP_NOT_EQUAL, 0x1F0, 0x2AB, 7};
    desc.stencil_back = {VK_STENCIL_OP_ZERO, VK_STENCIL_OP_KEEP, VK_STENCIL_OP_DECREMENT_AND_WRAP,
                         static_cast<VkCompareOp>(8), 1, 2, 3};
    ASSERT_TRUE(bridge.PreparePipeline(desc, NriPicaPipelineFactory::Default));

    ASSERT_EQ(kit.pipelines_asked.size(), 1u);
    const FakeNriPicaKit::AskedPipeline& asked = kit.pipelines_asked[0];
    EXPECT_EQ(asked.desc.topology, nri::Topology::TRIANGLE_LIST);
    EXPECT_EQ(asked.desc.rasterization.cullMode, nri::CullMode::FRONT);
    EXPECT_FALSE(asked.desc.rasterization.frontCounterClockwise);
    EXPECT_EQ(asked.multisample.sampleNum, 4);
    // The description asks for no sample mask, so the bridge has to supply one with every bit set;
    // a zero mask would discard all samples.
    EXPECT_EQ(asked.multisample.sampleMask, 0xFFFFFFFFu);
    EXPECT_TRUE(asked.multisample.alphaToCoverage);
    EXPECT_EQ(asked.desc.outputMerger.depth.compareFunc, nri::CompareFunc::GREATER_EQUAL);
    EXPECT_TRUE(asked.desc.outputMerger.depth.write);
    EXPECT_EQ(asked.desc.outputMerger.depthStencilFormat, nri::Format::D24_UNORM_S8_UINT);
    const nri::StencilDesc& front = asked.desc.outputMerger.stencil.front;
    EXPECT_EQ(front.compareFunc, nri::CompareFunc::NOT_EQUAL);
    EXPECT_EQ(front.fail, nri::StencilFunc::REPLACE);
    EXPECT_EQ(front.pass, nri::StencilFunc::INVERT);
    EXPECT_EQ(front.depthFail, nri::StencilFunc::KEEP) << "8 is no stencil op";
    // The kit's masks hold 8 bits, so the low byte survives: 0x1F0 becomes 0xF0 and, below, 0x2AB
    // becomes 0xAB.
    EXPECT_EQ(front.compareMask, 0xF0);
    EXPECT_EQ(front.writeMask, 0xAB);
    // Compare op 8 is outside the enum and becomes NONE, which is not the same as NEVER: NONE
    // switches the comparison off.
    EXPECT_EQ(asked.desc.outputMerger.stencil.back.compareFunc, nri::CompareFunc::NONE);
    EXPECT_EQ(asked.desc.outputMerger.stencil.back.depthFail, nri::StencilFunc::DECREMENT_AND_WRAP);
    EXPECT_EQ(asked.desc.outputMerger.logicFunc, nri::LogicFunc::NONE);
    ASSERT_EQ(asked.colors.size(), 2u);
    EXPECT_EQ(asked.colors[0].format, nri::Format::RGBA8_UNORM);
    EXPECT_TRUE(asked.colors[0].blendEnabled);
    EXPECT_EQ(asked.colors[0].colorBlend.srcFactor, nri::BlendFactor::SRC_ALPHA);
    EXPECT_EQ(asked.colors[0].colorBlend.dstFactor, nri::BlendFactor::ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(asked.colors[0].colorBlend.func, nri::BlendFunc::MAX);
    EXPECT_EQ(asked.colors[0].alphaBlend.srcFactor, nri::BlendFactor::ZERO) << "factor 19 becomes 0";
    EXPECT_EQ(asked.colors[0].alphaBlend.dstFactor, nri::BlendFactor::ONE_MINUS_SRC1_ALPHA);
    EXPECT_EQ(asked.colors[0].alphaBlend.func, nri::BlendFunc::ADD) << "op 5 becomes 0";
    // The write mask passes through uncut, unlike the stencil masks, so the surplus bit is still
    // there.
    EXPECT_EQ(asked.colors[0].colorWriteMask, 0x1F);
    EXPECT_EQ(asked.colors[1].format, nri::Format::RGBA16_SFLOAT);
    ASSERT_EQ(asked.streams.size(), 1u);
    EXPECT_EQ(asked.streams[0].stride, 16);
    ASSERT_EQ(asked.attributes.size(), 1u);
    EXPECT_EQ(asked.attributes[0].format, nri::Format::RGBA32_SFLOAT);
    EXPECT_EQ(asked.desc.shaderNum, 2u);
    EXPECT_NE(asked.desc.pipelineCache, nullptr) << "an empty cache is made first";
}

// The kit's depth state has a compare function and a write flag but no separate test switch, so
// the test flag has to be folded into the compare function.
TEST(NriPicaPipelineBridge, DepthWithoutTheTestAndLogicOpsMapAsTheKitNeeds) {
    struct Case {
        std::uint8_t test, write;
        std::uint32_t compare;
        nri::CompareFunc expected;
    };
    // With the test off but writes on, ALWAYS lets every fragment through to write its depth, and
    // the LESS that was asked for is ignored. With both off it becomes NONE. With the test on, the
    // compare op counts: NEVER stays NEVER, and the out-of-range 8 becomes NONE.
    for (const Case& c : {Case{0, 1, VK_COMPARE_OP_LESS, nri::CompareFunc::ALWAYS},
                          Case{0, 0, VK_COMPARE_OP_LESS, nri::CompareFunc::NONE},
                          Case{1, 0, VK_COMPARE_OP_NEVER, nri::CompareFunc::NEVER},
                          Case{1, 1, 8, nri::CompareFunc::NONE}}) {
        FakeNriPicaKit kit;
        NriPicaPipelineBridge bridge;
        ASSERT_TRUE(bridge.Initialize(kit, Config()));
        NriPicaGraphicsPipelineDesc desc = BridgeDescription();
        desc.depth_test = c.test;
        desc.depth_write = c.write;
        desc.depth_compare = c.compare;
        ASSERT_TRUE(bridge.PreparePipeline(desc, NriPicaPipelineFactory::Default));
        EXPECT_EQ(kit.pipelines_asked.at(0).desc.outputMerger.depth.compareFunc, c.expected);
    }

    // The position in this table is the VkLogicOp value. Entry 5 is the no-op, for which the kit
    // has no function of its own, so it maps to NONE just as the out-of-range 16 does below.
    const nri::LogicFunc logic[] = {
        nri::LogicFunc::CLEAR,      nri::LogicFunc::AND,         nri::LogicFunc::AND_REVERSE,  nri::LogicFunc::COPY,
        nri::LogicFunc::AND_INVERTED, nri::LogicFunc::NONE,      nri::LogicFunc::XOR,          nri::LogicFunc::OR,
        nri::LogicFunc::NOR,        nri::LogicFunc::EQUIVALENT,  nri::LogicFunc::INVERT,       nri::LogicFunc::OR_REVERSE,
        nri::LogicFunc::COPY_INVERTED, nri::LogicFunc::OR_INVERTED, nri::LogicFunc::NAND,      nri::LogicFunc::SET,
    };
    for (std::uint32_t op = 0; op < 16; ++op) EXPECT_EQ(ToNriLogic(op), logic[op]) << op;
    EXPECT_EQ(ToNriLogic(16), nri::LogicFunc::NONE);

    // A no-op keeps the targets: every attachment stops writing.
    FakeNriPicaKit kit;
    NriPicaPipelineBridge bridge;
    ASSERT_TRUE(bridge.Initialize(kit, Config()));
    NriPicaGraphicsPipelineDesc desc = BridgeDescription();
    desc.color_count = 3;
    // Every write mask starts at 0xF, so the zeros found at the end can come from nothing but the
    // no-op handling. NONE alone would mean ordinary colour writes, which would overwrite the
    // targets.
    for (auto& blend : desc.blend) blend.colorWriteMask = 0xF;
    desc.color_formats = {VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM};
    desc.logic_op_enable = 1;
    desc.logic_op = VK_LOGIC_OP_NO_OP;
    ASSERT_TRUE(bridge.PreparePipeline(desc, NriPicaPipelineFactory::Default));
    const FakeNriPicaKit::AskedPipeline& asked = kit.pipelines_asked.at(0);
    EXPECT_EQ(asked.desc.outputMerger.logicFunc, nri::LogicFunc::NONE);
    for (const nri::ColorAttachmentDesc& color : asked.colors) EXPECT_EQ(color.colorWriteMask, 0);
}

// Three separate scopes, each with its own kit: stored bytes accepted, stored bytes rejected, and
// no cache to be had at all.
TEST(NriPicaPipelineBridge, PipelineCacheIsMadeOnceFromTheStoredBytesOrEmpty) {
    const std::vector<std::uint8_t> stored{1, 2, 3, 4, 5, 6, 7};
    {
        FakeNriPicaKit kit;
        NriPicaPipelineBridge bridge;
        EXPECT_FALSE(bridge.InitializePipelineCache(stored)) << "not initialised";
        ASSERT_TRUE(bridge.Initialize(kit, Config()));
        EXPECT_TRUE(bridge.GetPipelineCacheData().empty()) << "no cache yet";
        EXPECT_EQ(bridge.PipelineCache(), nullptr);
        ASSERT_TRUE(bridge.InitializePipelineCache(stored));
        EXPECT_EQ(bridge.PipelineStatistics().initial_cache_bytes, 7u);
        nri::PipelineCache* cache = bridge.PipelineCache();
        // The kit would now refuse a cache, so success on the second call proves that the bridge
        // returned early and did not try to replace the one it has.
        kit.fail_cache = true;
        EXPECT_TRUE(bridge.InitializePipelineCache(std::vector<std::uint8_t>(100, 9))) << "the new bytes are ignored";
        EXPECT_EQ(bridge.PipelineCache(), cache);
        EXPECT_EQ(bridge.PipelineStatistics().initial_cache_bytes, 7u);
        EXPECT_EQ(kit.cache_creations, 1u);
        EXPECT_EQ(bridge.GetPipelineCacheData(), kit.cache_bytes);
        bridge.Shutdown();
        EXPECT_EQ(kit.live, 0);
    }
    {
        FakeNriPicaKit kit;
        kit.reject_cache_data = true;
        NriPicaPipelineBridge bridge;
        ASSERT_TRUE(bridge.Initialize(kit, Config()));
        EXPECT_TRUE(bridge.InitializePipelineCache(stored)) << "a rejected blob gives an empty cache";
        // The first creation carries the stored bytes and is rejected; the second carries none and
        // succeeds. As no stored byte was used, initial_cache_bytes ends at 0 and not 7.
        EXPECT_EQ(kit.cache_creations, 2u);
        EXPECT_EQ(bridge.PipelineStatistics().initial_cache_bytes, 0u);
    }
    {
        FakeNriPicaKit kit;
        kit.fail_cache = true;
        NriPicaPipelineBridge bridge;
        ASSERT_TRUE(bridge.Initialize(kit, Config()));
        EXPECT_FALSE(bridge.InitializePipelineCache({}));
        EXPECT_EQ(kit.cache_creations, 1u) << "empty bytes are not retried";
        EXPECT_TRUE(bridge.GetPipelineCacheData().empty());
        EXPECT_TRUE(bridge.PreparePipeline(BridgeDescription(), NriPicaPipelineFactory::Default)) << "pipelines need no cache";
        // A null cache is passed on to the kit as it is. The cache speeds creation up but is no
        // precondition for it.
        EXPECT_EQ(kit.pipelines_asked.at(0).desc.pipelineCache, nullptr);
    }
}

// Covers pipelines made by Vulkan code outside the bridge. Binding one wraps it for the kit on
// first use, and the wrapper is kept under its handle. A handle that is destroyed has to be
// forgotten, or a later pipeline that gets the same handle value would find the stale wrapper.
TEST(NriPicaPipelineBridge, VulkanPipelinesAreWrappedOnceUntilForgotten) {
    FakeNriPicaKit kit;
    NriPicaPipelineBridge bridge;
    const auto pipeline = reinterpret_cast<VkPipeline>(std::uintptr_t{0x4000});
    EXPECT_FALSE(bridge.Bind(0, pipeline)) << "not initialised";
    ASSERT_TRUE(bridge.Initialize(kit, Config()));
    EXPECT_FALSE(bridge.Bind(0, VK_NULL_HANDLE));
    EXPECT_TRUE(bridge.Bind(0, pipeline));
    EXPECT_TRUE(bridge.Bind(1, pipeline));
    // Two binds share a single wrapper, so binding again costs no new kit object.
    EXPECT_EQ(kit.wraps, 1u);
    EXPECT_EQ(kit.binds, 2u);
    EXPECT_EQ(bridge.WrappedPipelineCount(), 1u);
    bridge.Forget(pipeline);
    EXPECT_EQ(bridge.WrappedPipelineCount(), 0u);
    // Forgetting a handle the bridge no longer knows has no effect, so callers need not track
    // whether it was ever bound.
    bridge.Forget(pipeline);
    EXPECT_EQ(kit.live, 1) << "only the layout";
    // Wrapped anew so that Reset has something to drop.
    EXPECT_TRUE(bridge.Bind(0, pipeline));
    bridge.Reset();
    EXPECT_EQ(bridge.WrappedPipelineCount(), 0u);
    EXPECT_TRUE(bridge.Available()) << "Reset keeps the bridge";
    bridge.Shutdown();
    EXPECT_EQ(kit.live, 0);
    EXPECT_EQ(bridge.UnavailableReason(), "NRI PICA pipeline bridge is not initialized");
    // Shutdown returns the statistics to their defaults, so read them before it, not after.
    EXPECT_EQ(bridge.PipelineStatistics(), NriPicaPipelineStatistics{});
}

// Ids are chosen by the caller and not handed out by the bridge. Id 0 is refused, as a test below
// shows.
NriPicaPipelineId Id(std::uint64_t value) { return static_cast<NriPicaPipelineId>(value); }

// Shared setting for the id-based tests, without pipeline libraries. The kit is declared before
// the bridge, so it is destroyed after it and is still there when the bridge lets go of its
// objects. Each test's queue is a local and is gone before TearDown checks for leaks.
class NriPicaOwnedPipelines : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(bridge.Initialize(kit, Config())); }
    void TearDown() override {
        // Pooled pipelines outlive the ids that used them, so the live count can reach 0 only
        // after Shutdown.
        bridge.Shutdown();
        EXPECT_EQ(kit.live, 0) << "every kit object is destroyed";
    }

    FakeNriPicaKit kit;
    NriPicaPipelineBridge bridge;
};

TEST_F(NriPicaOwnedPipelines, TwoIdsWithOneDescriptionShareOneJob) {
    PicaPreparationQueue queue(1);
    // With the kit closed the worker cannot finish the job, so the pending answers below do not
    // depend on timing.
    kit.Close();
    EXPECT_EQ(bridge.RequestOwnedPipeline(Id(1), BridgeDescription(), NriPicaPipelineFactory::Default, queue), 1);
    // The second id joins the job already running for the same description. Tasks and pending
    // entries are counted by description, hence 1 for two ids.
    EXPECT_EQ(bridge.RequestOwnedPipeline(Id(2), BridgeDescription(), NriPicaPipelineFactory::Default, queue), 1);
    EXPECT_EQ(bridge.PipelineStatistics().pipeline_tasks, 1u);
    EXPECT_EQ(bridge.PendingOwnedPipelineCount(), 1u);
    EXPECT_EQ(bridge.PollOwnedPipeline(Id(1)), 1);
    EXPECT_EQ(bridge.PollOwnedPipeline(Id(2)), 1);
    kit.Open();
    queue.Drain();
    EXPECT_EQ(bridge.PollOwnedPipeline(Id(2)), 0);
    EXPECT_TRUE(bridge.OwnedPipelineReady(Id(1))) << "the first poll adopts every waiting id";
    EXPECT_EQ(bridge.PollOwnedPipeline(Id(1)), 0);
    // Counts ids, not kit objects: both ids hold the one pipeline that was created.
    EXPECT_EQ(bridge.OwnedPipelineCount(), 2u);
    EXPECT_EQ(bridge.PendingOwnedPipelineCount(), 0u);
    const NriPicaPipelineStatistics statistics = bridge.PipelineStatistics();
    EXPECT_EQ(statistics.pipeline_created, 1u);
    // The worker did the job and a poll collected it. Completions count explicit calls to
    // CompleteOwnedPipeline, of which there were none.
    EXPECT_EQ(statistics.pipeline_completions, 0u);
    EXPECT_EQ(kit.monolithic_creations, 1u);
}

TEST_F(NriPicaOwnedPipelines, RefusedAndFailedIdsAnswerFailedUntilForgotten) {
    // Without workers a job runs inside the request itself, so the answer is final and never 1.
    PicaPreparationQueue queue(0);
    EXPECT_EQ(bridge.RequestOwnedPipeline(Id(0), BridgeDescription(), NriPicaPipelineFactory::Default, queue), 2);
    EXPECT_EQ(bridge.RequestOwnedPipeline(Id(0), BridgeDescription(), NriPicaPipelineFactory::Default, queue), 2);
    EXPECT_FALSE(bridge.CreateOwnedPipeline(Id(0), BridgeDescription(), NriPicaPipelineFactory::Default));
    NriPicaGraphicsPipelineDesc incomplete = BridgeDescription();
    incomplete.color_count = 0;
    EXPECT_EQ(bridge.RequestOwnedPipeline(Id(3), incomplete, NriPicaPipelineFactory::Default, queue), 2);
    // The description is valid this time, but the verdict sticks to the id. This spares the bridge
    // a new attempt at every draw that uses it.
    EXPECT_EQ(bridge.RequestOwnedPipeline(Id(3), BridgeDescription(), NriPicaPipelineFactory::Default, queue), 2)
        << "a refused id stays failed";
    EXPECT_EQ(bridge.PipelineStatistics().pipeline_tasks, 0u);

    kit.fail_pipelines = true;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(bridge.RequestOwnedPipeline(Id(4), BridgeDescription(), NriPicaPipelineFactory::Default, queue), 2)
        << "a queue without workers answers at once";
    ::testing::internal::GetCapturedStderr();
    // The kit works again, yet id 4 keeps its failure until it is forgotten. The failure is not
    // kept for the description: after ForgetOwned, the same one succeeds.
    kit.fail_pipelines = false;
    EXPECT_EQ(bridge.RequestOwnedPipeline(Id(4), BridgeDescription(), NriPicaPipelineFactory::Default, queue), 2);
    EXPECT_EQ(bridge.PollOwnedPipeline(Id(4)), 2);
    bridge.ForgetOwned(Id(4));
    bridge.ForgetOwned(Id(0));
    EXPECT_EQ(bridge.RequestOwnedPipeline(Id(4), BridgeDescription(), NriPicaPipelineFactory::Default, queue), 0);
    EXPECT_EQ(bridge.RequestOwnedPipeline(Id(0), BridgeDescription(), NriPicaPipelineFactory::Default, queue), 2)
        << "id 0 is refused again";
    // An unknown id gives the same 2 as a failed one, so a poll cannot tell the two apart.
    EXPECT_EQ(bridge.PollOwnedPipeline(Id(9)), 2) << "never asked for";
}

// ForgetOwned releases the id's hold but leaves the pipeline in the pool. Three requests over two
// ids therefore cost one job and one kit creation.
TEST_F(NriPicaOwnedPipelines, ForgottenIdsComeBackFromThePool) {
    PicaPreparationQueue queue(0);
    EXPECT_EQ(bridge.RequestOwnedPipeline(Id(1), BridgeDescription(), NriPicaPipelineFactory::Default, queue), 0);
    bridge.ForgetOwned(Id(1));
    EXPECT_FALSE(bridge.OwnedPipelineReady(Id(1)));
    EXPECT_EQ(bridge.RequestOwnedPipeline(Id(1), BridgeDescription(), NriPicaPipelineFactory::Default, queue), 0);
    EXPECT_EQ(bridge.PipelineStatistics().owned_reuses, 1u);
    // The pool is searched by description and not by id, and the synchronous call uses it too, so
    // id 2 gets the pipeline made for id 1.
    EXPECT_TRUE(bridge.CreateOwnedPipeline(Id(2), BridgeDescription(), NriPicaPipelineFactory::Default));
    EXPECT_EQ(bridge.PipelineStatistics().owned_reuses, 2u);
    EXPECT_EQ(bridge.PipelineStatistics().pipeline_tasks, 1u);
    EXPECT_EQ(kit.monolithic_creations, 1u);
    EXPECT_TRUE(bridge.CreateOwnedPipeline(Id(2), BridgeDescription(), NriPicaPipelineFactory::Default))
        << "an owned id keeps its pipeline";
    EXPECT_EQ(kit.monolithic_creations, 1u);
}

TEST_F(NriPicaOwnedPipelines, TheInternerKeepsTheConfiguredNumberOfProgramsAndCountsWhatGoes) {
    // The fixture has already initialised the bridge with the default limit, so it is shut down
    // before the smaller limit can apply.
    bridge.Shutdown();
    NriPicaExecutionConfig config = Config();
    EXPECT_EQ(config.interned_program_limit, 4096u);
    config.interned_program_limit = 2;
    ASSERT_TRUE(bridge.Initialize(kit, config));
    // One vertex program and a new fragment program per pipeline: the vertex one, interned every time, stays.
    std::vector<std::vector<std::uint32_t>> fragments;
    for (std::uint32_t i = 0; i < 5; ++i) fragments.push_back({0x07230203, 0x00010000, 100 + i});
    // Round 0 interns the vertex program and fragment 0, which fills the limit of two. Each of the
    // four later rounds brings a new fragment that pushes out the previous one, giving 4
    // evictions. An order that ignored recent use would drop the vertex program as well and count
    // more.
    for (std::uint32_t i = 0; i < 5; ++i) {
        NriPicaGraphicsPipelineDesc desc = BridgeDescription();
        desc.fragment_spirv = fragments[i];
        ASSERT_TRUE(bridge.CreateOwnedPipeline(Id(10 + i), desc, NriPicaPipelineFactory::Default));
        EXPECT_EQ(bridge.InternedProgramCount(), 2u);
    }
    EXPECT_EQ(bridge.PipelineStatistics().interned_program_evictions, 4u);
    EXPECT_EQ(bridge.OwnedPipelineCount(), 5u);  // pipelines are not the interner's to drop
    // A program the interner dropped, seen again, still finds its pooled pipeline: pipelines are keyed
    // by the programs' content, not by interned ids.
    const std::uint64_t made = kit.monolithic_creations;
    // Fragment 0 was the first to be evicted, which makes it the right one to show that eviction
    // does not cost a second pipeline.
    NriPicaGraphicsPipelineDesc again = BridgeDescription();
    again.fragment_spirv = fragments[0];
    ASSERT_TRUE(bridge.CreateOwnedPipeline(Id(20), again, NriPicaPipelineFactory::Default));
    EXPECT_EQ(kit.monolithic_creations, made);
    // A program never seen before still gets a pipeline of its own.
    const std::vector<std::uint32_t> fresh{0x07230203, 0x00010000, 200};
    again.fragment_spirv = fresh;
    ASSERT_TRUE(bridge.CreateOwnedPipeline(Id(21), again, NriPicaPipelineFactory::Default));
    EXPECT_EQ(kit.monolithic_creations, made + 1);
}

// A synchronous request for an id that is still pending finishes the existing job and does not
// start another, so one task and one creation are all that is counted.
TEST_F(NriPicaOwnedPipelines, SynchronousCreationOfAPendingIdCompletesItsJob) {
    PicaPreparationQueue queue(1);
    kit.Close();
    EXPECT_EQ(bridge.RequestOwnedPipeline(Id(5), BridgeDescription(), NriPicaPipelineFactory::Default, queue), 1);
    // Opened before the synchronous call, which needs the pending job to finish and would
    // otherwise wait on a worker that cannot move.
    kit.Open();
    EXPECT_TRUE(bridge.CreateOwnedPipeline(Id(5), BridgeDescription(), NriPicaPipelineFactory::Default));
    EXPECT_TRUE(bridge.OwnedPipelineReady(Id(5)));
    const NriPicaPipelineStatistics statistics = bridge.PipelineStatistics();
    EXPECT_EQ(statistics.pipeline_tasks, 1u);
    EXPECT_EQ(statistics.pipeline_created, 1u);
    EXPECT_EQ(kit.monolithic_creations, 1u);
}

TEST_F(NriPicaOwnedPipelines, CompletionRunsAQueuedJobHereAndIsCounted) {
    PicaPreparationQueue queue(1);
    kit.Close();
    NriPicaGraphicsPipelineDesc other = BridgeDescription();
    // A different cull mode makes a different description, so this request gets a job of its own.
    other.cull_mode = VK_CULL_MODE_BACK_BIT;
    // The first job holds the only worker, so the second stays queued until completed here.
    EXPECT_EQ(bridge.RequestOwnedPipeline(Id(1), BridgeDescription(), NriPicaPipelineFactory::Default, queue), 1);
    EXPECT_EQ(bridge.RequestOwnedPipeline(Id(2), other, NriPicaPipelineFactory::Default, queue), 1);
    kit.Open();
    EXPECT_EQ(bridge.CompleteOwnedPipeline(Id(2)), 0);
    EXPECT_EQ(bridge.CompleteOwnedPipeline(Id(1)), 0);
    EXPECT_EQ(bridge.CompleteOwnedPipeline(Id(1)), 0);
    // The freed worker races with these calls, so the exact count is not fixed. Three calls gave
    // at most 2, since completing an id that is already ready adds nothing.
    EXPECT_LE(bridge.PipelineStatistics().pipeline_completions, 2u);
    EXPECT_GE(bridge.PipelineStatistics().pipeline_completions, 1u);
    EXPECT_EQ(bridge.CompleteOwnedPipeline(Id(7)), 2);
}

// A finished job that nobody has collected is not in the pool yet. CreateOwnedPipeline for another
// id does not see it and makes a second pipeline, so for a while two exist for one description.
// The pool keeps the one it received first.
TEST_F(NriPicaOwnedPipelines, APoolEntryMadeWhileTheJobRanKeepsThePoolsPipeline) {
    PicaPreparationQueue queue(1);
    kit.Close();
    EXPECT_EQ(bridge.RequestOwnedPipeline(Id(1), BridgeDescription(), NriPicaPipelineFactory::Default, queue), 1);
    kit.Open();
    queue.Drain();
    // The job is done but not collected; a synchronous creation for another id pools its own pipeline.
    EXPECT_TRUE(bridge.CreateOwnedPipeline(Id(2), BridgeDescription(), NriPicaPipelineFactory::Default));
    EXPECT_EQ(bridge.PollOwnedPipeline(Id(1)), 0) << "the job's pipeline is adopted, not pooled";
    EXPECT_EQ(bridge.OwnedPipelineCount(), 2u);
    // Id 1 was the sole holder of the job's pipeline, so forgetting it destroys that one.
    // Forgetting id 2 leaves its pipeline in the pool, which brings the live count to 3.
    bridge.ForgetOwned(Id(1));
    bridge.ForgetOwned(Id(2));
    EXPECT_EQ(kit.live, 3) << "layout, cache and the pool's one pipeline";
    EXPECT_EQ(bridge.RequestOwnedPipeline(Id(3), BridgeDescription(), NriPicaPipelineFactory::Default, queue), 0);
}

// The job belongs to the description, so forgetting the id that started it neither cancels nor
// orphans it. The work is kept for whoever asks next, and the forgotten id does not come back when
// the job is collected.
TEST_F(NriPicaOwnedPipelines, ForgettingAPendingIdLeavesTheJobForItsIdentity) {
    PicaPreparationQueue queue(1);
    kit.Close();
    EXPECT_EQ(bridge.RequestOwnedPipeline(Id(1), BridgeDescription(), NriPicaPipelineFactory::Default, queue), 1);
    bridge.ForgetOwned(Id(1));
    EXPECT_EQ(bridge.PollOwnedPipeline(Id(1)), 2);
    EXPECT_EQ(bridge.PendingOwnedPipelineCount(), 1u);
    kit.Open();
    queue.Drain();
    EXPECT_EQ(bridge.RequestOwnedPipeline(Id(2), BridgeDescription(), NriPicaPipelineFactory::Default, queue), 0)
        << "a later request of the same identity collects the job";
    EXPECT_FALSE(bridge.OwnedPipelineReady(Id(1)));
    EXPECT_EQ(bridge.PipelineStatistics().pipeline_tasks, 1u);
}

TEST_F(NriPicaOwnedPipelines, ResetCompletesPendingJobsAndDropsEverything) {
    PicaPreparationQueue queue(1);
    // The result is not checked because the worker may or may not be done by the time the call
    // returns. The drain and poll below settle it.
    bridge.RequestOwnedPipeline(Id(1), BridgeDescription(), NriPicaPipelineFactory::Default, queue);
    queue.Drain();
    EXPECT_EQ(bridge.PollOwnedPipeline(Id(1)), 0);
    kit.Close();
    NriPicaGraphicsPipelineDesc other = BridgeDescription();
    other.samples = 4;
    EXPECT_EQ(bridge.RequestOwnedPipeline(Id(2), other, NriPicaPipelineFactory::Default, queue), 1);
    // Reset waits for pending jobs, so the kit must be open before it is called.
    kit.Open();
    bridge.Reset();
    EXPECT_EQ(bridge.PendingOwnedPipelineCount(), 0u);
    EXPECT_EQ(bridge.OwnedPipelineCount(), 0u);
    EXPECT_EQ(bridge.PollOwnedPipeline(Id(2)), 2);
    // The pool is emptied along with the ids, unlike with ForgetOwned, so no pipeline is left.
    EXPECT_EQ(kit.live, 2) << "layout and cache stay";
    EXPECT_TRUE(bridge.Available());
}

// The changed factor sits in blend state 5 while just one colour target is in use, and the flag is
// still set: the scan covers the whole array and not just the first color_count entries. A set
// flag can thus mean a constant that no active target reads.
TEST_F(NriPicaOwnedPipelines, ConstantBlendFactorsInAnyBlendStateAreFlagged) {
    NriPicaGraphicsPipelineDesc plain = BridgeDescription();
    NriPicaGraphicsPipelineDesc constant = BridgeDescription();
    constant.blend[5].dstAlphaBlendFactor = VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_ALPHA;
    ASSERT_EQ(constant.color_count, 1u);
    EXPECT_TRUE(bridge.CreateOwnedPipeline(Id(1), plain, NriPicaPipelineFactory::Default));
    EXPECT_TRUE(bridge.CreateOwnedPipeline(Id(2), constant, NriPicaPipelineFactory::Default));
    EXPECT_FALSE(bridge.OwnedPipelineUsesBlendConstants(Id(1)));
    EXPECT_TRUE(bridge.OwnedPipelineUsesBlendConstants(Id(2)));
    bridge.ForgetOwned(Id(2));
    // A forgotten id reports false, just as one without constants does, so ask while the id is
    // owned.
    EXPECT_FALSE(bridge.OwnedPipelineUsesBlendConstants(Id(2)));
}

// The steps are those of 64-bit FNV-1a with its usual prime, but the starting value differs from
// the standard one, so a stock FNV tool gives other hashes. An empty program hashes to the
// starting value itself.
TEST(NriPicaPipelineTrace, ProgramHashUsesTheProgramsBasisOverLittleEndianWords) {
    EXPECT_EQ(NriPicaTraceProgramHash({}), 0x14650FB0739D0383ull);
    std::uint64_t expected = 0x14650FB0739D0383ull;
    // The bytes of 0x07230203 from lowest to highest, whatever the byte order of the machine.
    for (std::uint8_t byte : {0x03, 0x02, 0x23, 0x07}) {
        expected ^= byte;
        expected *= 0x100000001B3ull;
    }
    const std::uint32_t word = 0x07230203;
    EXPECT_EQ(NriPicaTraceProgramHash(std::span<const std::uint32_t>(&word, 1)), expected);
}

// Looks at the first character alone, so "10" counts as on. Null and empty text both mean off.
TEST(NriPicaPipelineTrace, SwitchNeedsAOneFirst) {
    EXPECT_TRUE(NriPicaPipelineTraceSwitch("1"));
    EXPECT_TRUE(NriPicaPipelineTraceSwitch("10"));
    EXPECT_FALSE(NriPicaPipelineTraceSwitch("0"));
    EXPECT_FALSE(NriPicaPipelineTraceSwitch("yes"));
    EXPECT_FALSE(NriPicaPipelineTraceSwitch(""));
    EXPECT_FALSE(NriPicaPipelineTraceSwitch(nullptr));
}

// Pins the trace line character by character, so any change to its fields or their order has to be
// matched by whatever reads it. Enums are printed as their Vulkan numbers and masks in
// hexadecimal.
TEST(NriPicaPipelineTrace, CreationLineListsTheDescriptionsVulkanValues) {
    NriPicaGraphicsPipelineDesc desc = BridgeDescription();
    desc.color_count = 2;
    desc.color_formats[1] = VK_FORMAT_R16G16B16A16_SFLOAT;
    desc.blend[1] = {VK_TRUE, VK_BLEND_FACTOR_ONE, VK_BLEND_FACTOR_CONSTANT_COLOR, VK_BLEND_OP_SUBTRACT,
                     VK_BLEND_FACTOR_ZERO, VK_BLEND_FACTOR_ONE, VK_BLEND_OP_MAX, 0xA};
    desc.depth_test = 1;
    desc.depth_write = 1;
    desc.depth_compare = VK_COMPARE_OP_LESS_OR_EQUAL;
    desc.stencil_test = 1;
    desc.stencil_front = {VK_STENCIL_OP_REPLACE, VK_STENCIL_OP_KEEP, VK_STENCIL_OP_ZERO, VK_COMPARE_OP_EQUAL, 0xFF,
                          0x0F, 0};
    desc.stencil_back = {};
    // The time is given in nanoseconds and printed in milliseconds rounded to three places:
    // 1,234,567 becomes 1.235.
    const std::string line = FormatNriPicaPipelineCreationTrace(desc, true, 1'234'567);
    // Built with the bridge's own hash function, which has its test above, so this test checks
    // only how the hashes are laid out: 16 digits, padded with zeros.
    const std::string hashes = [&] {
        char text[64];
        std::snprintf(text, sizeof(text), "vs=%016llx fs=%016llx",
                      static_cast<unsigned long long>(NriPicaTraceProgramHash(desc.vertex_spirv)),
                      static_cast<unsigned long long>(NriPicaTraceProgramHash(desc.fragment_spirv)));
        return std::string(text);
    }();
    // The front stencil state prints as 2/0/1/2/ff/f: replace, keep, zero, equal and the two
    // masks, without the reference. In c1, 97 is the format, 1 the enable flag, then come colour
    // source, destination and op, the same three for alpha, and the mask a. The entry a0=0/109/0
    // is binding, format and offset.
    EXPECT_EQ(line, "CORVANE_NRI_PIPELINE_CREATE " + hashes +
                        " libraries=1 ms=1.235 topo=3 cull=0 front=0 samples=1 a2c=0 depth=1/1/3 stencil=1 logic=0/3"
                        " ds=129 colors=2 st=2/0/1/2/ff/f st=0/0/0/0/0/0 c0=37:0:0/0/0/0/0/0:f"
                        " c1=97:1:1/10/1/0/1/4:a b0=16/0 a0=0/109/0\n");
}

// Owned draws are on unless the text is exactly "0", and uploads are off unless it is exactly "1".
// So "00" does not switch draws off and "11" does not switch uploads on, which is stricter than
// the trace switch above.
TEST(NriPicaExecutionConfig, FacadeReadsTheTwoSwitchesExactly) {
    struct Case {
        const char* draws;
        const char* uploads;
        bool owned_draws;
        bool nri_uploads;
    };
    for (const Case& c : {Case{nullptr, nullptr, true, false}, Case{"0", "1", false, true}, Case{"00", "11", true, false},
                          Case{"", "0", true, false}, Case{"false", "yes", true, false}}) {
        // The first two arguments are the library switches; they differ here so that swapping them
        // on the way into the configuration would be noticed.
        const NriPicaExecutionConfig config = Tavro::MakeNriPicaExecutionConfig(true, false, c.draws, c.uploads);
        EXPECT_EQ(config.owned_draws, c.owned_draws) << (c.draws ? c.draws : "unset");
        EXPECT_EQ(config.nri_uploads, c.nri_uploads) << (c.uploads ? c.uploads : "unset");
        EXPECT_EQ(config.frame_count, 2u);
        EXPECT_EQ(config.descriptor_sets_per_pool, 512u);
        EXPECT_TRUE(config.pipeline_libraries_always);
        EXPECT_FALSE(config.pipeline_libraries);
    }
}

}  // namespace
}  // namespace Fast::Renderer3ds
