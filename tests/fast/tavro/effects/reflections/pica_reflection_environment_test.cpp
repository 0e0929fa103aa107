/*
 * Checks how colours read from fragment uniform bytes are gathered over a frame's draws and turned
 * into a sky, horizon and ground profile. Observe analyses the shader source for fog and ambient
 * terms, reads the matching colours and adds them to the sums of the given frame; Resolve averages
 * those sums into a profile. The accumulator also keeps the last profile and a cache of source
 * analyses, both of which last across frames until Reset. ProfileSignature condenses a profile
 * into a number for comparing two profiles.
 */
#include "fast/tavro/effects/reflections/pica_reflection_environment.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace Fast::Tavro {
namespace {

using Colour = std::array<float, 3>;

constexpr std::string_view kFogSource = "float f = fog_factor; colour = mix(fog_color, colour, f);";
// Reads lights 2 and 7, which gives the mask 0x84: bit 2 is 4 and bit 7 is 128.
constexpr std::string_view kAmbientSource =
    "vec3 a = fragment_uniforms.lighting_global_ambient + fragment_uniforms.lighting_ambient[2] + "
    "fragment_uniforms.lighting_ambient[7];";

// A fragment uniform block of `size` bytes with the fog colour, global ambient and light ambients set.
std::vector<std::uint8_t> Uniforms(std::size_t size, Colour fog, Colour global, std::array<Colour, 8> lights = {}) {
    std::vector<std::uint8_t> bytes(size, 0);
    auto put = [&bytes](std::size_t offset, const Colour& c) {
        // A colour that does not fit whole is left out, so short blocks can be built without
        // writing past the end. It takes 12 bytes: fog at 128 ends at 140 and is present even in a
        // 143-byte block, which the accumulator must still refuse.
        if (offset + sizeof(c) <= bytes.size()) {
            std::memcpy(bytes.data() + offset, c.data(), sizeof(c));
        }
    };
    put(128, fog);
    for (std::size_t i = 0; i < lights.size(); ++i) {
        // Light ambients are 16 bytes apart although a colour fills 12, so light 7 starts at 1568
        // + 112 = 1680.
        put(1568 + 16 * i, lights[i]);
    }
    put(2080, global);
    return bytes;
}

void ExpectColour(const Colour& actual, const Colour& expected) {
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(actual[c], expected[c], 1e-6f) << "channel " << c;
    }
}

TEST(PicaReflectionEnvironmentAccumulator, ObservationsStillResolveToTheDefaultProfile) {
    PicaReflectionEnvironmentAccumulator accumulator;
    const std::array<std::uint8_t, 16> uniforms{};
    // The source names both terms, but 16 bytes reach neither colour, so no sample is taken and
    // the defaults remain.
    accumulator.Observe(7, "fog_factor lighting_global_ambient", uniforms, true, 42);
    const ReflectionEnvironmentProfile profile = accumulator.Resolve(7);
    EXPECT_FALSE(profile.valid);
    EXPECT_EQ(profile.sample_count, 0u);
    EXPECT_EQ(profile.sky, (std::array<float, 3>{0.0225f, 0.03f, 0.045f}));
    EXPECT_EQ(profile.horizon, (std::array<float, 3>{0.03f, 0.04f, 0.06f}));
    EXPECT_EQ(profile.ground, (std::array<float, 3>{0.012f, 0.016f, 0.024f}));
    EXPECT_EQ(profile.signature, ProfileSignature(ReflectionEnvironmentProfile{}));
    // Even the default profile has a non-zero signature.
    EXPECT_NE(profile.signature, 0u);
}

TEST(ProfileSignature, FollowsTheQuantisedColoursAndValidityOnly) {
    const ReflectionEnvironmentProfile base;
    ReflectionEnvironmentProfile ambientOnly = base;
    // Ambient and sample count stay out of the signature, so changing them alone leaves it equal.
    ambientOnly.ambient = {1.0f, 1.0f, 1.0f};
    ambientOnly.sample_count = 9;
    EXPECT_EQ(ProfileSignature(ambientOnly), ProfileSignature(base));

    ReflectionEnvironmentProfile belowStep = base;
    belowStep.sky[0] += 0.2f / 4096.0f;  // 92.16 steps stay 92
    EXPECT_EQ(ProfileSignature(belowStep), ProfileSignature(base));

    ReflectionEnvironmentProfile sky = base;
    // A full step of 1/4096 moves the red sky value from 92.16 to 93.16 steps, so the quantised
    // number changes from 92 to 93.
    sky.sky[0] += 1.0f / 4096.0f;
    ReflectionEnvironmentProfile valid = base;
    valid.valid = true;
    EXPECT_NE(ProfileSignature(sky), ProfileSignature(base));
    EXPECT_NE(ProfileSignature(valid), ProfileSignature(base));

    ReflectionEnvironmentProfile clamped = base;
    // Components are limited to the range 0 to 4 before quantising: 9 becomes 4 and -1 becomes 0,
    // the same as the profile at the limits.
    clamped.ground = {9.0f, -1.0f, 4.0f};
    ReflectionEnvironmentProfile atLimits = base;
    atLimits.ground = {4.0f, 0.0f, 4.0f};
    EXPECT_EQ(ProfileSignature(clamped), ProfileSignature(atLimits));
}

TEST(PicaReflectionEnvironmentAccumulator, AnalyzesWhichTermsASourceReads) {
    using Terms = PicaReflectionEnvironmentAccumulator::SourceTerms;
    const struct {
        std::string source;
        bool fog;
        bool global;
        std::uint8_t mask;
    } cases[] = {
        {"fog_fact", false, false, 0},  // shorter than 10 characters
        {std::string(kFogSource), true, false, 0},
        {std::string(kAmbientSource), false, true, 0x84},
        // Light terms count only beside the global ambient.
        {"fragment_uniforms.lighting_ambient[1] fog_factor", true, false, 0},
        {"lighting_global_ambient fragment_uniforms.lighting_ambient[8] fragment_uniforms.lighting_ambient[0]", false,
         true, 0x01},
    };
    // Bit i of the mask stands for light i from 0 to 7. Index 8 is ignored, and without the global
    // ambient the mask stays 0 even if a light is named.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        const Terms terms = PicaReflectionEnvironmentAccumulator::AnalyzeSource(c.source);
        EXPECT_EQ(terms.uses_fog, c.fog);
        EXPECT_EQ(terms.uses_global_ambient, c.global);
        EXPECT_EQ(terms.ambient_light_mask, c.mask);
    }
}

TEST(PicaReflectionEnvironmentAccumulator, FogOnlyDerivesSkyAndGroundFromAQuarterOfTheFog) {
    PicaReflectionEnvironmentAccumulator accumulator;
    // 144 bytes is the smallest block from which fog is read.
    const auto uniforms = Uniforms(144, {0.4f, 0.4f, 0.4f}, {});
    accumulator.Observe(3, kFogSource, uniforms, true, 11);
    accumulator.Observe(3, kFogSource, uniforms, true, 11);
    const ReflectionEnvironmentProfile profile = accumulator.Resolve(3);
    EXPECT_TRUE(profile.valid);
    EXPECT_EQ(profile.sample_count, 2u);
    // With no ambient samples, A = 0.4 / 4 = 0.1 takes the ambient's place. The sky matches 0.75 *
    // 0.4 + 0.25 * 0.1 = 0.325 and the ground 0.65 * 0.1 + 0.1 * 0.4 = 0.105, while the reported
    // ambient stays 0.
    ExpectColour(profile.horizon, {0.4f, 0.4f, 0.4f});
    ExpectColour(profile.sky, {0.325f, 0.325f, 0.325f});
    ExpectColour(profile.ground, {0.105f, 0.105f, 0.105f});
    ExpectColour(profile.ambient, {0.0f, 0.0f, 0.0f});
    EXPECT_EQ(profile.signature, ProfileSignature(profile));
}

TEST(PicaReflectionEnvironmentAccumulator, AmbientOnlyPutsTheGlobalAverageAtTheHorizon) {
    PicaReflectionEnvironmentAccumulator accumulator;
    std::array<Colour, 8> lights{};
    lights[2] = {0.1f, 0.1f, 0.1f};
    lights[7] = {0.2f, 0.0f, 0.4f};
    // Were this light counted, each ambient channel below would come out 1.0 too high.
    lights[3] = {1.0f, 1.0f, 1.0f};  // not read by the source
    accumulator.Observe(5, kAmbientSource, Uniforms(2096, {}, {0.2f, 0.4f, 0.6f}, lights), true, 0);
    accumulator.Observe(5, kAmbientSource, Uniforms(2096, {}, {0.4f, 0.6f, 0.8f}, lights), true, 0);
    const ReflectionEnvironmentProfile profile = accumulator.Resolve(5);
    EXPECT_EQ(profile.sample_count, 2u);
    // The averaged global ambient, (0.2 + 0.4) / 2 = 0.3 in red, serves as the horizon because no
    // fog was sampled. Lights raise the ambient alone: red is 0.3 + 0.1 + 0.2 = 0.6, and the
    // horizon, sky and ground ignore them.
    ExpectColour(profile.horizon, {0.3f, 0.5f, 0.7f});
    ExpectColour(profile.sky, {0.3f, 0.5f, 0.7f});
    ExpectColour(profile.ground, {0.225f, 0.375f, 0.525f});  // 0.65 A + 0.1 A
    ExpectColour(profile.ambient, {0.6f, 0.6f, 1.2f});
}

TEST(PicaReflectionEnvironmentAccumulator, ReadsOnlyWholeBlocksAndDropsNonFiniteOrUnlitInput) {
    PicaReflectionEnvironmentAccumulator accumulator;
    const std::string both = std::string(kFogSource) + std::string(kAmbientSource);
    const Colour fog{0.4f, 0.4f, 0.4f};
    const Colour ambient{0.2f, 0.2f, 0.2f};
    // The two terms are sampled independently, so one draw can give fog, ambient, both or neither.
    // One bad channel discards that whole colour but not the draw's other term.
    accumulator.Observe(9, both, Uniforms(143, fog, ambient), true, 0);   // too short for the fog
    accumulator.Observe(9, both, Uniforms(2095, fog, ambient), true, 0);  // fog only
    accumulator.Observe(9, both, Uniforms(2096, {NAN, 0.4f, 0.4f}, ambient), true, 0);  // ambient only
    accumulator.Observe(9, both, Uniforms(2096, fog, {0.2f, INFINITY, 0.2f}), true, 0);  // fog only
    accumulator.Observe(9, both, Uniforms(2096, {4.0f, 4.0f, 4.0f}, ambient), false, 0);  // not lit
    // Frame 0 is ignored outright, so this draw neither adds its bright fog nor restarts the sums
    // of frame 9.
    accumulator.Observe(0, both, Uniforms(2096, {4.0f, 4.0f, 4.0f}, ambient), true, 0);   // no frame
    std::array<Colour, 8> lights{};
    lights[2] = {NAN, 0.0f, 0.0f};  // this light adds nothing, the draw still counts
    // Fog here is black yet finite, so it counts as a third fog sample and pulls the average down.
    accumulator.Observe(9, both, Uniforms(2096, {}, ambient, lights), true, 0);
    const ReflectionEnvironmentProfile profile = accumulator.Resolve(9);
    // The count adds both kinds: three fog samples (second, fourth and last draws) and two ambient
    // samples (third and last).
    EXPECT_EQ(profile.sample_count, 3u + 2u);
    // fog (0.4 + 0.4 + 0) / 3, ambient 0.2 over two samples
    ExpectColour(profile.horizon, {0.8f / 3.0f, 0.8f / 3.0f, 0.8f / 3.0f});
    ExpectColour(profile.ambient, {0.2f, 0.2f, 0.2f});
}

TEST(PicaReflectionEnvironmentAccumulator, ClampsComponentsToFourBeforeAveraging) {
    PicaReflectionEnvironmentAccumulator accumulator;
    // Clamping first gives (4 + 2) / 2 = 3 in red and (0 + 1) / 2 = 0.5 in green. Averaging first
    // would give 5.5, clamped to 4, and 0, so the order matters.
    accumulator.Observe(2, kFogSource, Uniforms(144, {9.0f, -1.0f, 4.0f}, {}), true, 0);
    accumulator.Observe(2, kFogSource, Uniforms(144, {2.0f, 1.0f, 1e30f}, {}), true, 0);
    ExpectColour(accumulator.Resolve(2).horizon, {3.0f, 0.5f, 4.0f});
}

TEST(PicaReflectionEnvironmentAccumulator, AFrameWithoutLitDrawsKeepsThePreviousProfile) {
    PicaReflectionEnvironmentAccumulator accumulator;
    // Resolving a frame before its first draw gives an invalid profile and does not stop later
    // draws of that frame from counting.
    EXPECT_FALSE(accumulator.Resolve(1).valid);
    accumulator.Observe(1, kFogSource, Uniforms(144, {0.4f, 0.4f, 0.4f}, {}), true, 0);
    const ReflectionEnvironmentProfile first = accumulator.Resolve(1);
    // The single draw of frame 2 is unlit, so that frame has no samples and Resolve returns the
    // profile of frame 1, signature included.
    accumulator.Observe(2, kFogSource, Uniforms(144, {0.8f, 0.8f, 0.8f}, {}), false, 0);
    const ReflectionEnvironmentProfile kept = accumulator.Resolve(2);
    EXPECT_TRUE(kept.valid);
    EXPECT_EQ(kept.signature, first.signature);
    EXPECT_EQ(kept.horizon, first.horizon);

    // A new frame restarts the sums.
    accumulator.Observe(3, kFogSource, Uniforms(144, {0.8f, 0.8f, 0.8f}, {}), true, 0);
    ExpectColour(accumulator.Resolve(3).horizon, {0.8f, 0.8f, 0.8f});
    // A second Resolve of the same frame neither clears nor adds to the sums.
    EXPECT_EQ(accumulator.Resolve(3).sample_count, 1u);
}

TEST(PicaReflectionEnvironmentAccumulator, CachesAnalysesByKeyUntilReset) {
    PicaReflectionEnvironmentAccumulator accumulator;
    const auto uniforms = Uniforms(144, {0.4f, 0.4f, 0.4f}, {});
    // The first draw under key 77 stores its analysis. All three draws then sample fog, the second
    // through the stored result and the third by a fresh analysis, hence a count of 3 with one
    // cached source.
    accumulator.Observe(1, kFogSource, uniforms, true, 77);
    // The key stands for the analysed source: a different text under the same key is not re-read.
    accumulator.Observe(1, "no terms in this text at all", uniforms, true, 77);
    accumulator.Observe(1, kFogSource, uniforms, true, 0);  // key 0 is never cached
    EXPECT_EQ(accumulator.CachedSourceCount(), 1u);
    EXPECT_EQ(accumulator.Resolve(1).sample_count, 3u);
    accumulator.Observe(2, kFogSource, uniforms, true, 78);
    EXPECT_EQ(accumulator.CachedSourceCount(), 2u);

    // Reset clears the cache, the sums and the kept profile; otherwise Resolve(2) would still
    // return the fog observed for frame 2.
    accumulator.Reset();
    EXPECT_EQ(accumulator.CachedSourceCount(), 0u);
    const ReflectionEnvironmentProfile profile = accumulator.Resolve(2);
    EXPECT_FALSE(profile.valid);
    EXPECT_EQ(profile.signature, ProfileSignature(ReflectionEnvironmentProfile{}));
    // Key 77 now has to be analysed again, and this text has no terms. A surviving cache entry
    // would still report fog and make the profile valid.
    accumulator.Observe(2, "no terms in this text at all", uniforms, true, 77);
    EXPECT_FALSE(accumulator.Resolve(2).valid);
}

}  // namespace
}  // namespace Fast::Tavro
