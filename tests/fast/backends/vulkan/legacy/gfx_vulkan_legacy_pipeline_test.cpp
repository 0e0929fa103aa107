/*
 * Checks the parts of pipeline setup that are plain data and need no Vulkan device. A pair of ids
 * becomes a program record with a stride and byte offsets, the record and a draw state become an
 * ordered key, and the key and record together become the Vulkan create structures. The tests
 * follow that path, so a layout change in the record also moves the expected numbers in the key
 * and description tests. Sizes are worked out by hand in bytes, at 4 bytes a float.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "compat_shader_ids.h"
#include "compat_shader_sweep.h"
#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/legacy/gfx_vulkan_legacy_pipeline.h"
#include "fast/backends/vulkan/legacy/gfx_vulkan_shader_program.h"

namespace {

using namespace compat_test;
using namespace Fast::CombinerOption;
using Fast::LegacyPipelineKey;
using Fast::VulkanShaderProgram;
using P = Fast::VulkanShaderProgram;

// ---- program records ----

TEST(VulkanShaderProgramRecord, LayoutPlacesEachPresentAttributeInOrder) {
    // Short name for the absent marker, so the offset tables below stay readable in columns.
    constexpr int X = P::kAbsent;
    struct Case {
        const char* label;
        std::uint64_t id0, id1;
        std::uint32_t stride;
        // Byte offsets from the start of a vertex. Inputs have four slots, so a fifth input has
        // nowhere to record its offset.
        std::array<std::int32_t, P::kAttributeCount> offsets;  // tc0 tc1 tc2 fog gray in1..in4 shadow
    };
    // Position takes the first 16 bytes, so no other attribute starts below 16. In the second case
    // texture 0 needs two coordinates and two clamp floats, which puts texture 1 at 32; that has
    // one clamp, 3 floats, so input 1 starts at 44 and input 2 at 60, for a stride of 76. An input
    // without alpha is 3 floats, which is why the shadow coordinate of the fourth case lands at 16
    // + 12 = 28.
    const Case cases[] = {
        {"position only", Combiner(Single(12), {}), Options(0, 0), 16, {X, X, X, X, X, X, X, X, X, X}},
        {"clamped texture 0, texture 1, two inputs with alpha", Combiner(Mix(2, 8, 10), {}),
         Options(kAlpha | kTexture0ClampS | kTexture0ClampT | kTexture1ClampS, 0), 4 * (4 + 4 + 3 + 8),
         {16, 32, X, X, X, 44, 60, X, X, X}},
        {"third texture, fog and grayscale", Combiner(Single(8), {}), Options(kFog | kGrayscale, -7),
         4 * (4 + 2 + 2 + 2 + 4 + 4), {16, 24, 32, 40, 56, X, X, X, X, X}},
        {"shadow coordinate after an opaque input", Combiner(Single(1), {}), Options(0, -3), 4 * (4 + 3 + 3),
         {X, X, X, X, X, 16, X, X, X, 28}},
        {"seven inputs: five to seven only in the stride", Combiner(Single(7), {}), Options(kAlpha, 0),
         4 * (4 + 7 * 4), {X, X, X, X, X, 16, 32, 48, 64, X}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const VulkanShaderProgram program = Fast::BuildVulkanShaderProgram(c.id0, c.id1);
        EXPECT_EQ(program.vertexStride, c.stride);
        EXPECT_EQ(program.offsets, c.offsets);
        // Building the record is pure computation and creates no shader module, so the handle is
        // still null here.
        EXPECT_EQ(program.vertexModule, VK_NULL_HANDLE);
    }
    // The record keeps the true count although it holds offsets for four inputs, so code that uses
    // it can still tell that the program is too large.
    const VulkanShaderProgram seven = Fast::BuildVulkanShaderProgram(Combiner(Single(7), {}), Options(kAlpha, 0));
    EXPECT_EQ(seven.inputCount, 7);
}

TEST(VulkanShaderProgramRecord, StrideMatchesTheFloatsTheFeaturesRead) {
    // The sweep compares the stride with a float count taken from the decoded features, a second
    // route to the same number. If the two disagreed, vertices would be stepped through at the
    // wrong distance.
    for (const SweepCase& c : FeatureSweep()) {
        const VulkanShaderProgram program = Fast::BuildVulkanShaderProgram(c.id0, c.id1);
        EXPECT_EQ(program.vertexStride, 4 * Fast::CCFeaturesVertexFloatCount(Decode(c.id0, c.id1))) << c.label;
        // The third texture is tied to one mode value, in both directions: -7 turns it on and no
        // other mode in the sweep may.
        EXPECT_EQ(program.usesTexture2, program.picaMode == -7) << c.label;
    }
}

TEST(VulkanShaderProgramRecord, NameAndNullInfo) {
    // The largest 64-bit id must print as an unsigned decimal; a signed conversion would give -1
    // here.
    EXPECT_EQ(Fast::VulkanShaderProgramName(18446744073709551615ull, 7), "tavro_18446744073709551615_7");
    Fast::GfxRenderingAPIVulkan renderer(nullptr);
    // The outputs start with values that differ from the expected ones, so the checks prove that a
    // null program overwrites them with zero and false.
    std::uint8_t inputs = 9;
    bool textures[2] = {true, true};
    renderer.ShaderGetInfo(nullptr, &inputs, textures);
    EXPECT_EQ(inputs, 0);
    EXPECT_FALSE(textures[0]);
    EXPECT_FALSE(textures[1]);
    // A lookup in an empty cache reports a miss with null and does not create the program.
    EXPECT_EQ(renderer.LookupShader(1, 2), nullptr);
}

// ---- keys ----

TEST(LegacyPipelineKeyOrder, FieldsDecideInTableOrderAsUnsignedNumbers) {
    using Set = std::function<void(LegacyPipelineKey&, bool high)>;
    // Each field's low and high value; the high one is above every 31-bit or 7-bit signed reading.
    const std::vector<std::pair<const char*, Set>> fields = {
        {"id0", [](auto& k, bool h) { k.programId0 = h ? ~0ull : 1; }},
        {"id1", [](auto& k, bool h) { k.programId1 = h ? ~0ull : 1; }},
        {"stride", [](auto& k, bool h) { k.vertexStride = h ? 0x80000000u : 1; }},
        {"tc0", [](auto& k, bool h) { k.texCoord0Offset = h ? 0xFFFFFFFFu : 16; }},
        {"tc1", [](auto& k, bool h) { k.texCoord1Offset = h ? 0xFFFFFFFFu : 16; }},
        {"tc2", [](auto& k, bool h) { k.texCoord2Offset = h ? 0xFFFFFFFFu : 16; }},
        {"input", [](auto& k, bool h) { k.firstInputOffset = h ? 0x80000000u : 0; }},
        {"components", [](auto& k, bool h) { k.inputComponentCount = h ? 4 : 3; }},
        {"texture 0", [](auto& k, bool h) { k.usesTexture0 = h; }},
        {"has inputs", [](auto& k, bool h) { k.hasInputs = h; }},
        {"depth test", [](auto& k, bool h) { k.depthTest = h; }},
        {"depth mask", [](auto& k, bool h) { k.depthMask = h; }},
        {"decal", [](auto& k, bool h) { k.decalDepth = h; }},
        {"cull", [](auto& k, bool h) { k.cullMode = h ? 200 : 1; }},
        {"blend", [](auto& k, bool h) { k.blendEnable = h; }},
        {"colour equation", [](auto& k, bool h) { k.colorEquation = h ? 200 : 1; }},
        {"alpha equation", [](auto& k, bool h) { k.alphaEquation = h ? 200 : 1; }},
        {"source colour", [](auto& k, bool h) { k.sourceColorFactor = h ? 200 : 1; }},
        {"destination colour", [](auto& k, bool h) { k.destinationColorFactor = h ? 200 : 1; }},
        {"source alpha", [](auto& k, bool h) { k.sourceAlphaFactor = h ? 200 : 1; }},
        {"destination alpha", [](auto& k, bool h) { k.destinationAlphaFactor = h ? 200 : 1; }},
    };
    // A low and a high key differ in one field, so the comparison has to come from that field. The
    // high values catch signed reads: as a signed byte 200 would be -56 and sort below 1.
    for (std::size_t i = 0; i < fields.size(); ++i) {
        SCOPED_TRACE(fields[i].first);
        LegacyPipelineKey low, high;
        fields[i].second(low, false);
        fields[i].second(high, true);
        EXPECT_LT(low, high);
        EXPECT_NE(low, high);
        // A later field never outweighs it.
        for (std::size_t later = i + 1; later < fields.size(); ++later) {
            // The two fields now pull in opposite directions, and the earlier one must win. With
            // 21 fields this covers all 210 pairs, so swapping two fields in the comparison, or
            // leaving one out, fails with both names in the message.
            LegacyPipelineKey lowBig = low, highSmall = high;
            fields[later].second(lowBig, true);
            fields[later].second(highSmall, false);
            EXPECT_LT(lowBig, highSmall) << "against " << fields[later].first;
        }
    }
}

TEST(LegacyPipelineKeyBuild, ProgramAndDrawStateFields) {
    Fast::LegacyPipelineDrawState state;
    state.depthTest = true;
    state.decalDepth = true;
    state.cullMode = Fast::Renderer3ds::NativeCullMode{2};
    // The values are all different, so two blend fields copied into each other's place would show
    // up below.
    state.blend = {1, 2, 3, 4, 5, 6, 7, {}};
    const VulkanShaderProgram three = Fast::BuildVulkanShaderProgram(Combiner(Mix(3, 8, 12), {}), Options(0, 0));
    const LegacyPipelineKey key = Fast::MakeLegacyPipelineKey(three, state);
    EXPECT_EQ(key.programId0, three.id0);
    EXPECT_EQ(key.programId1, three.id1);
    // Position is 4 floats, texture 0 is 2, and three inputs without alpha are 9, so the stride is
    // 60 and the inputs begin after 6 floats, at 24.
    EXPECT_EQ(key.vertexStride, 4u * (4 + 2 + 9));
    EXPECT_EQ(key.texCoord0Offset, 16u);
    // The absent marker turns into all ones in the unsigned key field, so a missing coordinate
    // cannot be confused with a real offset.
    EXPECT_EQ(key.texCoord1Offset, 0xFFFFFFFFu);
    EXPECT_EQ(key.firstInputOffset, 24u);
    EXPECT_EQ(key.inputComponentCount, 3);
    EXPECT_EQ(key.usesTexture0, 1);
    EXPECT_EQ(key.hasInputs, 1);
    // The depth mask was not set above, so its 0 also pins the default of the draw state.
    EXPECT_EQ(std::tuple(key.depthTest, key.depthMask, key.decalDepth, key.cullMode), std::tuple(1, 0, 1, 2));
    EXPECT_EQ(std::tuple(key.blendEnable, key.colorEquation, key.alphaEquation, key.sourceColorFactor,
                         key.destinationColorFactor, key.sourceAlphaFactor, key.destinationAlphaFactor),
              std::tuple(1, 2, 3, 4, 5, 6, 7));

    // With no inputs the offset and component count are plain zeros, not the absent marker, and
    // the alpha option does not raise the count to 4. hasInputs is what tells this apart from a
    // real layout.
    const VulkanShaderProgram none = Fast::BuildVulkanShaderProgram(Combiner(Single(8), {}), Options(kAlpha, 0));
    const LegacyPipelineKey bare = Fast::MakeLegacyPipelineKey(none, {});
    EXPECT_EQ(std::tuple(bare.firstInputOffset, bare.inputComponentCount, bare.hasInputs), std::tuple(0u, 0, 0));

    // Same features, other ids: never one pipeline.
    const VulkanShaderProgram other =
        Fast::BuildVulkanShaderProgram(three.id0, three.id1 | kTexture0Mask);
    EXPECT_NE(Fast::MakeLegacyPipelineKey(other, state), key);
}

// ---- create information ----

Fast::LegacyPipelineDescription Describe(const VulkanShaderProgram& program,
                                         const Fast::LegacyPipelineDrawState& state = {}) {
    // The same program goes into both calls, because the key holds the first input's offset but
    // not the fog, grayscale or shadow offsets, which the description needs as well.
    return Fast::BuildLegacyPipelineDescription(Fast::MakeLegacyPipelineKey(program, state), program);
}

TEST(LegacyPipelineDescription, VertexAttributesFollowTheProgram) {
    const VulkanShaderProgram three = Fast::BuildVulkanShaderProgram(Combiner(Single(3), {}), Options(0, 0));
    const auto opaque = Describe(three);
    EXPECT_EQ(opaque.binding.stride, three.vertexStride);
    EXPECT_EQ(opaque.binding.inputRate, VK_VERTEX_INPUT_RATE_VERTEX);
    ASSERT_EQ(opaque.attributes.size(), 4u);
    EXPECT_EQ(opaque.attributes[0].format, VK_FORMAT_R32G32B32A32_SFLOAT);
    // Locations are fixed per attribute, so inputs 1 to 3 sit at 6, 7 and 8 even though nothing
    // occupies 1 to 5. Their offsets are 16, 28 and 40, 12 bytes apart because there is no alpha.
    for (std::uint32_t k = 1; k <= 3; ++k) {
        EXPECT_EQ(opaque.attributes[k].location, 5 + k);
        EXPECT_EQ(opaque.attributes[k].format, VK_FORMAT_R32G32B32_SFLOAT);
        EXPECT_EQ(opaque.attributes[k].offset, 16 + 12 * (k - 1));
        EXPECT_EQ(opaque.attributes[k].binding, 0u);
    }

    const VulkanShaderProgram full = Fast::BuildVulkanShaderProgram(
        Combiner(Mix(2, 8, 10), {}), Options(kAlpha | kFog | kGrayscale | kTexture1ClampT, -3));
    // Location 3 is missing from the expected list because absent attributes are left out without
    // renumbering the rest. Texture 1 is read as two floats at 24, but its clamp float still takes
    // space, so fog starts at 36 and not 32.
    std::vector<std::tuple<std::uint32_t, VkFormat, std::uint32_t>> seen;
    for (const auto& a : Describe(full).attributes) seen.emplace_back(a.location, a.format, a.offset);
    const std::vector<std::tuple<std::uint32_t, VkFormat, std::uint32_t>> expected = {
        {0, VK_FORMAT_R32G32B32A32_SFLOAT, 0},   {1, VK_FORMAT_R32G32_SFLOAT, 16},
        {2, VK_FORMAT_R32G32_SFLOAT, 24},        {4, VK_FORMAT_R32G32B32A32_SFLOAT, 36},
        {5, VK_FORMAT_R32G32B32A32_SFLOAT, 52},  {6, VK_FORMAT_R32G32B32A32_SFLOAT, 68},
        {7, VK_FORMAT_R32G32B32A32_SFLOAT, 84},  {14, VK_FORMAT_R32G32B32_SFLOAT, 100},
    };
    EXPECT_EQ(seen, expected);
}

TEST(LegacyPipelineDescription, InputsTheLayoutCannotHoldThrow) {
    // Two ways to fail: a record that counts two inputs but has no offset for the second, and one
    // that counts more inputs than there are slots. Both must end in the same error.
    VulkanShaderProgram gap = Fast::BuildVulkanShaderProgram(Combiner(Single(2), {}), Options(0, 0));
    gap.offsets[P::kInput2] = P::kAbsent;
    const VulkanShaderProgram five = Fast::BuildVulkanShaderProgram(Combiner(Single(5), {}), Options(0, 0));
    // The cast gives both list elements one pointer type; gap is mutable and five is const, so the
    // list's type could not be deduced otherwise.
    for (const VulkanShaderProgram* program : {static_cast<const VulkanShaderProgram*>(&gap), &five}) {
        try {
            Describe(*program);
            ADD_FAILURE() << "no throw for " << int(program->inputCount) << " inputs";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "TAVRO Vulkan shader exceeds supported vertex input count");
        }
    }
    // Four inputs are the largest count that works, and the last one lands at location 5 + 4 = 9.
    const VulkanShaderProgram four = Fast::BuildVulkanShaderProgram(Combiner(Single(4), {}), Options(0, 0));
    EXPECT_EQ(Describe(four).attributes.back().location, 9u);
}

TEST(LegacyPipelineDescription, CullModes) {
    const VulkanShaderProgram program = Fast::BuildVulkanShaderProgram(Combiner(Single(12), {}), Options(0, 0));
    // The culled side is chosen by changing which winding counts as front, while the cull bit
    // stays on back faces. Mode 9 stands for an unknown value and is handled like 2.
    const std::tuple<std::uint8_t, VkCullModeFlags, VkFrontFace> cases[] = {
        {0, VK_CULL_MODE_NONE, VK_FRONT_FACE_COUNTER_CLOCKWISE},
        {1, VK_CULL_MODE_BACK_BIT, VK_FRONT_FACE_CLOCKWISE},
        {2, VK_CULL_MODE_BACK_BIT, VK_FRONT_FACE_COUNTER_CLOCKWISE},
        {9, VK_CULL_MODE_BACK_BIT, VK_FRONT_FACE_COUNTER_CLOCKWISE},
    };
    for (const auto& [mode, cull, front] : cases) {
        Fast::LegacyPipelineDrawState state;
        state.cullMode = Fast::Renderer3ds::NativeCullMode{mode};
        const auto d = Describe(program, state);
        EXPECT_EQ(d.rasterization.cullMode, cull) << int(mode);
        EXPECT_EQ(d.rasterization.frontFace, front) << int(mode);
        EXPECT_EQ(d.rasterization.polygonMode, VK_POLYGON_MODE_FILL);
        EXPECT_EQ(d.rasterization.lineWidth, 1.0f);
    }
}

TEST(LegacyPipelineDescription, BlendCodesOutsideTheirRangeBecomeAddAndOne) {
    const VulkanShaderProgram program = Fast::BuildVulkanShaderProgram(Combiner(Single(12), {}), Options(0, 0));
    Fast::LegacyPipelineDrawState state;
    // The codes sit on the edges of the ranges: equation 4 and factor 14 still have their own
    // meaning, while equation 7 and factors 15 and 20 fall back to add and one.
    state.blend = {1, 7, 4, 20, 14, 15, 0, {}};
    const auto d = Describe(program, state);
    EXPECT_EQ(d.blendAttachment.blendEnable, VK_TRUE);
    EXPECT_EQ(d.blendAttachment.colorBlendOp, VK_BLEND_OP_ADD);
    EXPECT_EQ(d.blendAttachment.alphaBlendOp, VK_BLEND_OP_MAX);
    EXPECT_EQ(d.blendAttachment.srcColorBlendFactor, VK_BLEND_FACTOR_ONE);
    EXPECT_EQ(d.blendAttachment.dstColorBlendFactor, VK_BLEND_FACTOR_SRC_ALPHA_SATURATE);
    EXPECT_EQ(d.blendAttachment.srcAlphaBlendFactor, VK_BLEND_FACTOR_ONE);
    EXPECT_EQ(d.blendAttachment.dstAlphaBlendFactor, VK_BLEND_FACTOR_ZERO);
    EXPECT_EQ(d.blendAttachment.colorWriteMask, 0xFu);
    // The equations are still translated when blending is off, so the enable flag does not hide
    // the other fields.
    state.blend = {0, 2, 1, 0, 1, 0, 1, {}};
    const auto off = Describe(program, state);
    EXPECT_EQ(off.blendAttachment.blendEnable, VK_FALSE);
    EXPECT_EQ(off.blendAttachment.colorBlendOp, VK_BLEND_OP_REVERSE_SUBTRACT);
    EXPECT_EQ(off.blendAttachment.alphaBlendOp, VK_BLEND_OP_SUBTRACT);
}

TEST(LegacyPipelineDescription, DepthStateAndDecalBias) {
    const VulkanShaderProgram program = Fast::BuildVulkanShaderProgram(Combiner(Single(12), {}), Options(0, 0));
    struct Case {
        bool test, mask, decal;
        VkBool32 testEnable, writeEnable;
        VkCompareOp compare;
    };
    // Vulkan writes no depth while its depth test is disabled. A draw that writes without testing
    // therefore enables the test with an always-passing comparison, as in the second and third
    // rows. Decals also accept equal depth when testing, so they can lie on the surface beneath
    // them.
    const Case cases[] = {
        {false, false, false, VK_FALSE, VK_FALSE, VK_COMPARE_OP_ALWAYS},
        {false, true, false, VK_TRUE, VK_TRUE, VK_COMPARE_OP_ALWAYS},
        {false, true, true, VK_TRUE, VK_TRUE, VK_COMPARE_OP_ALWAYS},
        {true, false, false, VK_TRUE, VK_FALSE, VK_COMPARE_OP_LESS},
        {true, true, false, VK_TRUE, VK_TRUE, VK_COMPARE_OP_LESS},
        {true, false, true, VK_TRUE, VK_FALSE, VK_COMPARE_OP_LESS_OR_EQUAL},
    };
    for (const Case& c : cases) {
        Fast::LegacyPipelineDrawState state;
        state.depthTest = c.test;
        state.depthMask = c.mask;
        state.decalDepth = c.decal;
        const auto d = Describe(program, state);
        SCOPED_TRACE(std::to_string(c.test) + std::to_string(c.mask) + std::to_string(c.decal));
        EXPECT_EQ(d.depthStencil.depthTestEnable, c.testEnable);
        EXPECT_EQ(d.depthStencil.depthWriteEnable, c.writeEnable);
        EXPECT_EQ(d.depthStencil.depthCompareOp, c.compare);
        EXPECT_EQ(d.depthStencil.stencilTestEnable, VK_FALSE);
        // The bias follows the decal flag alone, even in the row where the game-side depth test is
        // off.
        EXPECT_EQ(d.rasterization.depthBiasEnable, c.decal ? VK_TRUE : VK_FALSE);
        EXPECT_EQ(d.rasterization.depthBiasConstantFactor, c.decal ? -2.0f : 0.0f);
        EXPECT_EQ(d.rasterization.depthBiasSlopeFactor, c.decal ? -2.0f : 0.0f);
        EXPECT_EQ(d.rasterization.depthBiasClamp, 0.0f);
    }
    const auto d = Describe(program);
    EXPECT_EQ(d.inputAssembly.topology, VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST);
    EXPECT_EQ(d.multisample.rasterizationSamples, VK_SAMPLE_COUNT_1_BIT);
    // These three are set while recording commands, so changing them needs no new pipeline.
    EXPECT_EQ(d.dynamicStates, (std::array{VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR,
                                           VK_DYNAMIC_STATE_BLEND_CONSTANTS}));
}

}  // namespace
