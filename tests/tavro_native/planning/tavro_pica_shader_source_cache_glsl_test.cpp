// Every program text the cache holds after a run of synthetic draws, and every restore base, is
// GLSL 450 that the reference compiler accepts.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "plan_test_draws.h"
#include "tavro_native/planning/tavro_pica_draw_plan_builder.h"
#include "tavro_native/planning/tavro_pica_vulkan_shader_source_cache.h"
#include "tavro_native/shader/fragment/fragment_shader_fixtures.h"
#include "tavro_test/glsl_compiler.h"
#include "tavro_test/pica_random_program.h"

namespace {

using namespace TavroNativeGame;
using namespace plan_test;

// Builds the vertex half of a synthetic draw from a seed. Even seeds ask for a program with jumps,
// so the seeds 1 to 4 used below give two programs with jumps and two without. The packet and its
// decoded state travel together in the returned draw, and SyntheticDraw copies both.
pica_vertex_test::VertexDraw RandomVertexDraw(std::uint32_t seed) {
    const auto random = tavro_test::pica::MakeRandomProgram(seed, {.jumps = seed % 2 == 0});
    auto draw = pica_vertex_test::MakeDraw(random.builder, kTavroPicaShaderWordCount, kTavroPicaShaderWordCount);
    draw.SetEntryPoint(static_cast<std::uint16_t>(random.entry_point));
    // Mask 0xF has its four low bits set, one for each of the outputs 0 to 3 mapped below. Change
    // the mask and the maps together.
    draw.SetOutputMask(0xF);
    draw.SetOutputMap(0, 0, 1, 2, 3);
    draw.SetOutputMap(1, 8, 9, 10, 11);
    draw.SetOutputMap(2, 12, 13, 16, 18);
    draw.SetOutputMap(3, 19, 20, 22, 23);
    return draw;
}

// One of a few vertex programs with one of a few dozen fragment states, so programs repeat.
TavroPicaDrawSubmission SyntheticDraw(const std::vector<pica_vertex_test::VertexDraw>& programs, std::mt19937& random,
                                      std::uint64_t id) {
    // The shared generator is read twice per draw, first for the program and then for the fragment
    // seed. Adding or reordering reads changes every later draw of the run.
    const auto& vertex = programs[random() % programs.size()];
    fragment_shader_test::Fixture fragment;
    // The remainder keeps the seed in 0 to 47, so at most 48 fragment states exist and a run of
    // 300 draws has to repeat some. The flag passed below is read from this generator before
    // RandomValidState takes further values from it.
    std::mt19937 fragment_random(random() % 48);
    fragment_shader_test::RandomValidState(fragment, fragment_random, fragment_random() % 4 != 0);

    TavroPicaDrawSubmission submission(id, vertex.packet);
    submission.draw_state = vertex.decoded;
    // Only registers 0x80 to 0x13F come from the fragment fixture; the rest stay as the vertex
    // draw set them. The decoded state also comes from the vertex draw, so fragment fields held
    // there are copied over by hand.
    for (std::size_t reg = 0x80; reg < 0x140; ++reg) submission.packet.registers[reg] = fragment.packet->registers[reg];
    submission.draw_state.texture2_uses_texture1_coordinates = fragment.state.texture2_uses_texture1_coordinates;
    submission.draw_state.vertex_count = 3;
    // The id makes draws of one program differ in a uniform, which must not produce another cached
    // text.
    submission.packet.vertex_shader.float_uniforms[0][0] = static_cast<float>(id);
    for (std::uint8_t unit = 0; unit < 3; ++unit) {
        const auto& texture = fragment.state.textures[unit];
        if (!texture.enabled) continue;
        SetTexture(submission, unit, 256);
        // Set after SetTexture, so the type the fixture chose is the one that stands.
        submission.draw_state.textures[unit].type = texture.type;
    }
    return submission;
}

void ExpectValid(const std::string& source, tavro_test::GlslStage stage, const std::string& what) {
    const auto result = tavro_test::RunGlslangValidator(source, stage);
    EXPECT_EQ(result.exit_code, 0) << what << "\n" << result.output << "\n" << source;
}

TEST(TavroPicaShaderSourceCacheGlsl, EveryCachedTextCompiles) {
    std::vector<pica_vertex_test::VertexDraw> programs;
    for (std::uint32_t seed = 1; seed <= 4; ++seed) programs.push_back(RandomVertexDraw(seed));
    programs.push_back(pica_vertex_test::PassThroughDraw());

    TavroPicaVulkanShaderSourceCache cache;
    // Without this flag uber_fragments stays empty and the last loop of the test would check
    // nothing.
    cache.uber_fragments_enabled = true;
    std::mt19937 random(2024);
    for (std::uint64_t id = 1; id <= 300; ++id) {
        auto submission = SyntheticDraw(programs, random, id);
        TavroPicaVulkanDrawPlan plan;
        std::string error;
        ASSERT_TRUE(BuildTavroPicaVulkanDrawPlanAndConsumeResources(submission, plan, &error, &cache))
            << "draw " << id << ": " << error;
        ExpectPlanInvariants(plan);
    }
    // Holds only if each of the five programs was drawn at least once and no two of them share a
    // key.
    EXPECT_EQ(cache.vertex_sources.size(), programs.size());
    EXPECT_GT(cache.fragment_hits, cache.fragment_misses);
    EXPECT_GT(cache.fragment_sources.size(), 10u);

    for (const auto& [key, entry] : cache.vertex_sources) {
        ExpectValid(*entry.source, tavro_test::GlslStage::Vertex, "vertex " + std::to_string(key));
    }
    for (const auto& [key, entry] : cache.fragment_sources) {
        ExpectValid(*entry.source, tavro_test::GlslStage::Fragment, "fragment " + std::to_string(key));
    }
    for (const auto& [key, entry] : cache.uber_fragments) {
        // A failed generation is recorded as an unavailable entry, so this stops the test before
        // such an entry's source is dereferenced.
        ASSERT_TRUE(entry.available) << key;
        ExpectValid(*entry.source, tavro_test::GlslStage::Fragment, "uber " + std::to_string(key));
    }
}

TEST(TavroPicaShaderSourceCacheGlsl, RestoreBasesCompile) {
    // Bit 0 of the index turns lighting on and values from 2 up enable texture unit 0. Base 3 has
    // both, base 0 neither. The texture type is 2 throughout, so the enabled flag alone makes the
    // difference.
    for (int base = 0; base < 4; ++base) {
        TavroPicaVulkanDrawPlan plan;
        plan.fragment_features.fragment_lighting = (base & 1) != 0;
        plan.draw_state.textures[0].enabled = base >= 2;
        plan.draw_state.textures[0].type = 2;
        AttachTavroPicaRestoredUberFragment(plan);
        ASSERT_NE(plan.uber_fragment_source, nullptr) << base;
        ExpectValid(*plan.uber_fragment_source, tavro_test::GlslStage::Fragment, "base " + std::to_string(base));
    }
}

}  // namespace
