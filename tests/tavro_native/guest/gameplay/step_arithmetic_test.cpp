#include "tavro_native/guest/gameplay/step_arithmetic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

namespace tavro::gameplay {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

template <typename F>
std::string ThrowMessage(F&& f) {
    try {
        f();
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "<no throw>";
}

TEST(StepArithmetic, StepToFScalesWithRateAndSnapsOnArrival) {
    float v = 0.0f;
    EXPECT_FALSE(StepToF(v, 10.0f, 1.5f, 2.0f, 1.0f, 0.0f));
    EXPECT_FLOAT_EQ(v, 3.0f);
    v = 0.0f;
    EXPECT_FALSE(StepToF(v, 10.0f, 1.5f, 1.0f, 1.0f, 0.0f));
    EXPECT_FLOAT_EQ(v, 1.5f);  // half the step at 60 steps a second
    v = 9.0f;
    EXPECT_TRUE(StepToF(v, 10.0f, 1.5f, 2.0f, 1.0f, 0.0f));
    EXPECT_EQ(v, 10.0f);
    v = 5.0f;
    EXPECT_FALSE(StepToF(v, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f));
    EXPECT_EQ(v, 4.0f);
    v = 4.0f;
    EXPECT_TRUE(StepToF(v, 4.0f, 0.0f, 1.0f, 1.0f, 0.0f));
    v = 4.0f;
    EXPECT_FALSE(StepToF(v, 5.0f, 0.0f, 1.0f, 1.0f, -0.0f));
    EXPECT_EQ(v, 4.0f);
}

TEST(StepArithmetic, ApproachAndSmoothStepFollowTheirBands) {
    float v = 0.0f;
    ApproachF(v, 0.5f, 0.1f, 0.2f, 2.0f, 1.0f, 1.0f);  // within snap: whole distance, capped
    EXPECT_FLOAT_EQ(v, 0.4f);
    v = 0.0f;
    ApproachF(v, 100.0f, 0.1f, 50.0f, 1.0f, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(v, 10.0f);
    v = 100.0f;
    EXPECT_FLOAT_EQ(ApproachZeroF(v, 0.1f, 50.0f, 1.0f, 1.0f, 1.0f), 90.0f);
    EXPECT_FLOAT_EQ(v, 90.0f);
    v = 0.5f;
    EXPECT_EQ(ApproachZeroF(v, 0.1f, 50.0f, 1.0f, 1.0f, 1.0f), 0.0f);

    v = 9.9f;  // small-step band ends exactly on target
    EXPECT_EQ(SmoothStepToF(v, 10.0f, 0.1f, 5.0f, 1.0f, 1.0f, 1.0f, 0.0f), 0.0f);
    EXPECT_EQ(v, 10.0f);
    v = 0.0f;
    EXPECT_FLOAT_EQ(SmoothStepToF(v, 100.0f, 0.5f, 5.0f, 1.0f, 2.0f, 1.0f, 0.0f), 90.0f);
    EXPECT_FLOAT_EQ(v, 10.0f);
}

TEST(StepArithmetic, SignedStepsWrapAsTheTitleDoes) {
    std::int16_t v = 0;
    EXPECT_FALSE(ScaledStepToS(v, 1000, 100, 2.0f, 0.5f));
    EXPECT_EQ(v, 100);
    v = 1000;
    EXPECT_FALSE(ScaledStepToS(v, 0, -32768, 1.0f, 0.01f));  // the negation wraps to -32768
    EXPECT_EQ(v, 673);
    v = 950;
    EXPECT_TRUE(ScaledStepToS(v, 1000, 100, 1.0f, 1.0f));
    EXPECT_EQ(v, 1000);

    v = 0;
    EXPECT_FALSE(StepToS(v, 100, 30, 1.0f, 1.0f, 0.5f));
    EXPECT_EQ(v, 30);
    v = 80;
    EXPECT_TRUE(StepToS(v, 100, 30, 1.0f, 1.0f, 0.5f));
    EXPECT_EQ(v, 100);
    v = 100;
    EXPECT_FALSE(StepToS(v, 0, 30, 2.0f, 1.0f, 0.5f));
    EXPECT_EQ(v, 40);
}

TEST(StepArithmetic, StepToAngleTakesTheShortWayRoundAndStopsOnPassing) {
    std::int16_t v = 32000;
    EXPECT_FALSE(StepToAngleS(v, -32000, 1000, 1.0f, 1.0f, 0.0f));
    EXPECT_EQ(v, -32536);  // upward through 32767
    EXPECT_TRUE(StepToAngleS(v, -32000, 1000, 1.0f, 1.0f, 0.0f));
    EXPECT_EQ(v, -32000);
    v = 100;
    EXPECT_FALSE(StepToAngleS(v, -1000, 300, 1.0f, 1.0f, 0.0f));
    EXPECT_EQ(v, -200);
}

TEST(StepArithmetic, SmoothSignedSteps) {
    EXPECT_EQ(SmoothStepToSUpdateRate(0, 1000, 4, 100, 1.0f, 1.0f, 0.0f), 100);
    EXPECT_EQ(SmoothStepToSUpdateRate(0, -1000, 4, 100, 2.0f, 1.0f, 0.0f), -200);
    EXPECT_EQ(SmoothStepToSUpdateRate(0, 100, 4, 100, 2.0f, 1.0f, 0.0f), 50);

    std::int16_t v = 7;
    EXPECT_EQ(SmoothStepToS(v, 7, 4, 100, 1, 1.0f, 1.0f, 0.0f), 0);
    EXPECT_EQ(v, 7);
    v = 0;
    EXPECT_EQ(SmoothStepToS(v, 1000, 4, 100, 1, 1.0f, 1.0f, 0.0f), 1000);
    EXPECT_EQ(v, 100);
    v = 0;
    EXPECT_EQ(SmoothStepToS(v, 3, 4, 100, 5, 1.0f, 1.0f, 0.0f), 3);
    EXPECT_EQ(v, 3);  // minimum step lands on target
}

struct ThrowCase {
    const char* name;
    std::function<void()> call;
    const char* message;
};

TEST(StepArithmetic, InvalidParametersThrowTheirMessagesWithoutWriting) {
    float f = 3.0f;
    std::int16_t s = 7;
    const ThrowCase cases[] = {
        {"StepToF zero 0.5", [&] { StepToF(f, 1.0f, 1.0f, 1.0f, 1.0f, 0.5f); }, "invalid TAVRO float-step parameters"},
        {"StepToF rate 0", [&] { StepToF(f, 1.0f, 1.0f, 0.0f, 1.0f, 0.0f); }, "invalid TAVRO float-step parameters"},
        {"ApproachF snap -1", [&] { ApproachF(f, 1.0f, 0.1f, 1.0f, 1.0f, 1.0f, -1.0f); }, "invalid TAVRO float approach parameters"},
        {"ApproachF NaN target", [&] { ApproachF(f, kNaN, 0.1f, 1.0f, 1.0f, 1.0f, 0.0f); }, "invalid TAVRO float approach parameters"},
        {"ApproachZeroF inf", [&] { ApproachZeroF(f, 0.1f, kInf, 1.0f, 1.0f, 0.0f); }, "invalid TAVRO zero-approach parameters"},
        {"SmoothStepToF rate -1", [&] { SmoothStepToF(f, 1.0f, 0.1f, 1.0f, 0.1f, -1.0f, 1.0f, 0.0f); }, "invalid TAVRO float smooth-step parameters"},
        {"ScaledStepToS NaN", [&] { ScaledStepToS(s, 100, 10, 1.0f, kNaN); }, "invalid TAVRO scaled-step parameters"},
        {"ScaledStepToS overflow", [&] { ScaledStepToS(s, 100, 10, 1.0f, 3.0e38f); }, "TAVRO scaled-step overflow"},
        {"StepToS rate 0", [&] { StepToS(s, 100, 10, 0.0f, 1.0f, 0.0f); }, "invalid TAVRO signed-step parameters"},
        {"StepToS overflow", [&] { StepToS(s, 100, 10, 1.0f, 1.0f, 3.0e9f); }, "TAVRO signed-step overflow"},
        {"StepToAngleS bias inf", [&] { StepToAngleS(s, 100, 10, 1.0f, 1.0f, kInf); }, "invalid TAVRO angle-step parameters"},
        {"StepToAngleS overflow", [&] { StepToAngleS(s, 100, 10, 1.0f, 3.0e38f, 0.0f); }, "TAVRO angle-step overflow"},
        {"SmoothStepToSUpdateRate scale 0", [&] { SmoothStepToSUpdateRate(s, 100, 0, 10, 1.0f, 1.0f, 0.0f); }, "invalid TAVRO smooth-step parameters"},
        {"SmoothStepToSUpdateRate overflow", [&] { SmoothStepToSUpdateRate(s, 100, 1, 10, 1.0f, 3.0e38f, 0.0f); }, "invalid TAVRO scaled signed step"},
        {"SmoothStepToS scale 0", [&] { SmoothStepToS(s, 100, 0, 10, 1, 1.0f, 1.0f, 0.0f); }, "invalid TAVRO signed smooth-step parameters"},
        {"SmoothStepToS overflow", [&] { SmoothStepToS(s, 100, 1, 10, 1, 1.0f, 3.0e38f, 0.0f); }, "invalid TAVRO scaled signed step"},
    };
    for (const ThrowCase& c : cases) {
        EXPECT_EQ(ThrowMessage(c.call), c.message) << c.name;
        EXPECT_EQ(f, 3.0f) << c.name;
        EXPECT_EQ(s, 7) << c.name;
    }
}

TEST(StepArithmetic, InterpolationAndMorphHelpers) {
    const AngleTableEntry row{0.5f, 0.25f, 0.01f, -0.02f};
    EXPECT_FLOAT_EQ(InterpolateAngleSin(0x1210, 0.5f, row), 0.5f + 8.0f * 0.01f);
    EXPECT_FLOAT_EQ(InterpolateAngleCos(0x1210, 0.5f, row), 0.25f - 8.0f * 0.02f);

    float w = 1.0f;
    SkelAnimeMorphStep m = AdvanceSkelAnimeMorphWeight(w, 0.25f, 2.0f, 1.0f, 0.0f);
    EXPECT_TRUE(m.valid && m.stepped && m.stillMorphing && m.steppedAgain);
    EXPECT_FLOAT_EQ(w, 0.5f);
    m = AdvanceSkelAnimeMorphWeight(w, 0.5f, 2.0f, 1.0f, 0.0f);
    EXPECT_TRUE(m.valid && m.stepped && !m.stillMorphing);
    EXPECT_EQ(w, 0.0f);
    m = AdvanceSkelAnimeMorphWeight(w, 0.5f, 0.0f, 1.0f, 0.0f);
    EXPECT_FALSE(m.valid || m.stepped);

    EXPECT_EQ(ResolveTaperAngle(3.0f, 1.0e9f), 0);
    EXPECT_EQ(ResolveTaperAngle(-2147483648.0f, 1.0f), INT32_MIN);
    EXPECT_EQ(ResolveTaperAngle(kNaN, 1.0f), 0);
    EXPECT_EQ(ResolveTaperAngle(-2.5f, 3.0f), -7);
    EXPECT_FLOAT_EQ(ResolveLinearMorphBlend(2.0f, 1.0f, 3.0f), 2.5f);
    EXPECT_FLOAT_EQ(ResolveTaperedMorphBlend(2.0f, 1.0f, 1.0f, 3.0f), 2.0f);
    EXPECT_FLOAT_EQ(ResolveTaperedMorphRatio(2.0f, 1.0f, 4.0f), 0.5f);
    EXPECT_EQ(ResolveSkelAnimeUpdateMode(0), 4);
    EXPECT_EQ(ResolveSkelAnimeUpdateMode(3), 6);
    EXPECT_EQ(ResolveSkelAnimeUpdateMode(255), 5);
}

}  // namespace
}  // namespace tavro::gameplay
