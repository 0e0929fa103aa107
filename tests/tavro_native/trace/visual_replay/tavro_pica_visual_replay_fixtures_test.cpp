/*
 * Loads stored replay states of each form version, 1 to 9 and A to K, and checks that the members
 * older forms lack get their defaults. Encoding always produces the newest form, K, so only a K
 * fixture can be expected to come back byte for byte.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "tavro_native/trace/tavro_pica_visual_replay_state.h"
#include "tavro_test/temp_dir.h"

namespace TavroNativeGame {
namespace {

std::vector<std::uint8_t> Fixture(const std::string& name) {
    std::ifstream in(tavro_test::FixturesDir() / "visual_replay" / name, std::ios::binary);
    // Does not stop the test: a missing file is reported by name and returns no bytes, and the
    // caller's own checks then fail.
    EXPECT_TRUE(in.good()) << name;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(VisualReplayFixtures, EmptyStatesOfBothFormsLoadAlike) {
    const auto newest = Fixture("empty_K.bin");
    const auto old = Fixture("empty_5.bin");
    ASSERT_EQ(newest.size(), 59u);
    ASSERT_EQ(old.size(), 55u);
    for (const auto* bytes : {&newest, &old}) {
        TavroPicaVisualReplayState state;
        ASSERT_TRUE(DecodeTavroPicaVisualReplayState(*bytes, state, nullptr));
        std::vector<std::uint8_t> again;
        ASSERT_TRUE(EncodeTavroPicaVisualReplayState(state, again, nullptr));
        // Both inputs must encode to the newest bytes, so the 55-byte form comes back as 59 bytes.
        EXPECT_EQ(again, newest);
    }
}

TEST(VisualReplayFixtures, OnePlanStateOfEveryVersionLoadsWithDefaults) {
    for (const char version : std::string("123456789ABCDEFGHIJK")) {
        const auto bytes = Fixture(std::string("one_plan_") + version + ".bin");
        TavroPicaVisualReplayState state;
        std::string error;
        ASSERT_TRUE(DecodeTavroPicaVisualReplayState(bytes, state, &error)) << version << ": " << error;
        ASSERT_EQ(state.scheduler.accumulator.plans.size(), 1u) << version;
        const auto& plan = state.scheduler.accumulator.plans[0];
        EXPECT_EQ(plan.submission_id, 7u);
        // These values must hold for all versions alike, so the K fixture holds the same defaults
        // that the older ones get on loading.
        EXPECT_EQ(plan.fragment_features.fragment_lighting_layout.schema_version, 0u) << version;
        EXPECT_EQ(plan.lighting_luts, nullptr);
        EXPECT_EQ(plan.composition_layer, 0);
        EXPECT_EQ(plan.light_binding.pointLights, nullptr);
        EXPECT_EQ(plan.draw_state.textures[0].max_mip_level, 0);
        EXPECT_EQ(plan.vertex_shader.source_identity.hash_a, 0x14650fb0739d0383ull);
        std::vector<std::uint8_t> again;
        ASSERT_TRUE(EncodeTavroPicaVisualReplayState(state, again, nullptr)) << version;
        // Older versions need only encode without an error, since their output is in the newest
        // form and differs from the file read.
        if (version == 'K') {
            EXPECT_EQ(again, bytes);
        }
    }
}

}  // namespace
}  // namespace TavroNativeGame
