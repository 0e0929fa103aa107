/*
 * Pins how a response strength is packed into an alpha value, and how that alpha, a coverage or a
 * per-channel guide weakens an ambient-occlusion visibility. Finite inputs to the visibility
 * formulas come from the shared case table; non-finite ones are spelled out here, because each has
 * its own fallback.
 */
#include "fast/tavro/effects/ao/ambient_occlusion_response.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>

#include "ambient_occlusion_cases.h"

namespace Fast::Tavro {
namespace {

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

TEST(AmbientOcclusionResponse, EncodeAndDecode) {
    // A response is clamped to 0..1 and stored in the upper half of alpha as 0.5 + 0.5 * response,
    // so 0.5 becomes 0.75. Negative infinity expects 1, not 0.5: the non-finite check has to win
    // over the clamp.
    const struct {
        float value, encoded;
    } encode[] = {{-1.0f, 0.5f}, {0.0f, 0.5f}, {0.5f, 0.75f}, {1.0f, 1.0f}, {2.0f, 1.0f}, {kNan, 1.0f}, {-kInf, 1.0f}};
    for (const auto& c : encode) {
        EXPECT_FLOAT_EQ(EncodeAmbientOcclusionResponse(c.value), c.encoded) << c.value;
    }
    // The inverse is 2 * alpha - 1, clamped: 0.75 gives 0.5, and everything at or below 0.5 gives
    // no response. Non-finite alphas give full response.
    const struct {
        float alpha, response;
    } decode[] = {{0.5f, 0.0f}, {0.75f, 0.5f}, {0.0f, 0.0f}, {0.25f, 0.0f}, {1.0f, 1.0f},
                  {2.0f, 1.0f}, {-1.0f, 0.0f}, {kNan, 1.0f}, {kInf, 1.0f}};
    for (const auto& c : decode) {
        EXPECT_FLOAT_EQ(DecodeAmbientOcclusionResponse(c.alpha), c.response) << c.alpha;
    }
    for (float response : {0.0f, 0.125f, 0.5f, 0.9f, 1.0f}) {
        EXPECT_FLOAT_EQ(DecodeAmbientOcclusionResponse(EncodeAmbientOcclusionResponse(response)), response);
    }
}

TEST(AmbientOcclusionResponse, VisibilityFormulasFollowTheTable) {
    for (const ao_test::VisibilityCase& c : ao_test::kFiniteCases) {
        // Puts the row's inputs into every failure message below, since the loop carries on after
        // a failed expectation.
        SCOPED_TRACE(::testing::Message() << "v " << c.visibility << " alpha " << c.alpha << " coverage " << c.coverage);
        EXPECT_NEAR(ResolveAmbientOcclusionVisibility(c.visibility, c.alpha), c.visibility_of_alpha, 1e-6f);
        EXPECT_NEAR(ResolveSceneAmbientOcclusionVisibility(c.visibility, c.coverage), c.scene, 1e-6f);
        const std::array<float, 3> rgb = ResolveAmbientOcclusionVisibilityRgb(c.visibility, c.alpha, c.guide);
        for (int channel = 0; channel < 3; ++channel) {
            EXPECT_NEAR(rgb[channel], c.rgb[channel], 1e-6f) << channel;
        }
    }
}

TEST(AmbientOcclusionResponse, NonFiniteInputsFallBackToTheSafeEnd) {
    // A visibility that is not finite becomes 1, which means no darkening.
    EXPECT_EQ(ResolveAmbientOcclusionVisibility(kNan, 1.0f), 1.0f);
    EXPECT_EQ(ResolveAmbientOcclusionVisibility(kInf, 1.0f), 1.0f);
    // An unreadable alpha counts as full response.
    EXPECT_FLOAT_EQ(ResolveAmbientOcclusionVisibility(0.2f, kNan), 0.2f);
    EXPECT_EQ(ResolveSceneAmbientOcclusionVisibility(kNan, 1.0f), 1.0f);
    // Coverage falls back the other way from alpha: an unreadable coverage drops the occlusion,
    // where an unreadable alpha keeps all of it.
    EXPECT_EQ(ResolveSceneAmbientOcclusionVisibility(0.2f, kNan), 1.0f);
    EXPECT_EQ(ResolveAmbientOcclusionVisibilityRgb(kNan, 1.0f, {0.5f, 0.5f, 0.5f, 1.0f}),
              (std::array<float, 3>{1.0f, 1.0f, 1.0f}));
    // A broken guide channel falls back to the alpha's response (0.75: half), the others stay per channel.
    const std::array<float, 3> rgb = ResolveAmbientOcclusionVisibilityRgb(0.2f, 0.75f, {kNan, 1.0f, 0.0f, 1.0f});
    // Red uses the fallback response: 1 - (1 - 0.2) * 0.5 = 0.6. Green has guide 1 and takes the
    // full 0.2; blue has guide 0 and stays at 1.
    EXPECT_FLOAT_EQ(rgb[0], 0.6f);
    EXPECT_FLOAT_EQ(rgb[1], 0.2f);
    EXPECT_FLOAT_EQ(rgb[2], 1.0f);
    // A guide whose alpha is unreadable is not a per-channel guide.
    EXPECT_EQ(ResolveAmbientOcclusionVisibilityRgb(0.2f, 0.5f, {0.0f, 0.0f, 0.0f, kNan}),
              (std::array<float, 3>{1.0f, 1.0f, 1.0f}));
}

}  // namespace
}  // namespace Fast::Tavro
