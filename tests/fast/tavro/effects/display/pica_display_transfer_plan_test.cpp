/*
 * Checks the arithmetic and the refusals of the display transfer plan on the CPU, with no device.
 * Tables of cases go through BuildPicaDisplayTransferPlan, one for accepted inputs and one for
 * refused ones, where the exact message shows which rule was applied first. A last test sets the
 * plan's fields by hand to probe the limits of SamplingFitsSource, which the accepted plans must
 * also satisfy.
 */
#include "fast/tavro/effects/display/pica_display_transfer_plan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace Fast::Tavro {
namespace {

// The scale mode sits in the flags from bit 24 up: 0 is no scaling, 1 halves the width, 2 halves
// both axes and 3 is refused.
constexpr std::uint32_t kHalveX = 1u << 24;
constexpr std::uint32_t kHalveBoth = 2u << 24;

// Fills the aggregate by position: native input, native output, host source, flags, keep. The six
// extents share one type, so reordering them in the struct would still compile and quietly change
// the meaning of the cases.
PicaDisplayTransferPlanInput Input(std::uint32_t in_w, std::uint32_t in_h, std::uint32_t out_w, std::uint32_t out_h,
                                   std::uint32_t src_w, std::uint32_t src_h, std::uint32_t flags, bool keep = false) {
    return {in_w, in_h, out_w, out_h, src_w, src_h, flags, keep};
}

// The numbers after the input are the expected plan. Host output is source x native output /
// native input, rounded to nearest: 1440 x 240 / 480 = 720. With keep set on a halving mode, the
// source size is kept and the steps drop to 1, while scale_mode still reports the requested mode.
struct PlanCase {
    const char* name;
    PicaDisplayTransferPlanInput input;
    std::uint32_t width, height, x_step, y_step, scale_mode;
};

TEST(PicaDisplayTransferPlan, PlansTheHostExtentAndSteps) {
    const PlanCase cases[] = {
        {"halved horizontally", Input(480, 400, 240, 400, 480, 400, kHalveX), 240, 400, 2, 1, 1},
        {"halved, kept at full resolution", Input(480, 400, 240, 400, 480, 400, kHalveX, true), 480, 400, 1, 1, 1},
        {"halved both axes", Input(480, 400, 240, 200, 480, 400, kHalveBoth), 240, 200, 2, 2, 2},
        {"halved both, kept", Input(480, 400, 240, 200, 480, 400, kHalveBoth, true), 480, 400, 1, 1, 2},
        {"no scaling, host at 3x", Input(400, 240, 400, 240, 1200, 720, 0), 1200, 720, 1, 1, 0},
        {"halved from a 3x host", Input(480, 400, 240, 400, 1440, 1200, kHalveX), 720, 1200, 2, 1, 1},
        {"keep without scaling changes nothing", Input(400, 240, 400, 240, 400, 240, 0, true), 400, 240, 1, 1, 0},
        // 3 x 240 / 480 = 1.5 rounds up to 2.
        {"rounds to nearest", Input(480, 400, 240, 400, 3, 400, kHalveX), 2, 400, 2, 1, 1},
        {"ignored flag bits stay ignored", Input(480, 400, 240, 400, 480, 400, kHalveX | 0x21), 240, 400, 2, 1, 1},
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A marker value, so the later comparison proves that a successful build leaves the
        // caller's string alone.
        std::string error = "untouched";
        const PicaDisplayTransferPlan plan = BuildPicaDisplayTransferPlan(c.input, &error);
        ASSERT_TRUE(plan.valid) << error;
        EXPECT_EQ(error, "untouched");
        EXPECT_EQ(plan.source_width, c.input.source_width);
        EXPECT_EQ(plan.source_height, c.input.source_height);
        EXPECT_EQ(plan.output_width, c.width);
        EXPECT_EQ(plan.output_height, c.height);
        EXPECT_EQ(plan.x_step, c.x_step);
        EXPECT_EQ(plan.y_step, c.y_step);
        EXPECT_EQ(plan.scale_mode, c.scale_mode);
        EXPECT_TRUE(plan.SamplingFitsSource());
    }
}

// A null message marks an input that must be accepted; otherwise the text has to match exactly.
struct RefusalCase {
    const char* name;
    PicaDisplayTransferPlanInput input;
    const char* message;
};

// Inputs that break two rules fix the order of the checks: zero extents come before the mode, and
// the mode before native sampling. The native rule has no slack, so 240 x 2 = 480 texels do not
// fit an input 479 wide.
TEST(PicaDisplayTransferPlan, RefusesWithTheFirstBrokenRule) {
    constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();
    const RefusalCase cases[] = {
        {"zero input", Input(0, 400, 240, 400, 480, 400, kHalveX), "PICA display transfer has a zero extent"},
        {"zero source", Input(480, 400, 240, 400, 480, 0, kHalveX), "PICA display transfer has a zero extent"},
        // A zero extent is reported before the unsupported mode.
        {"zero output and raw copy", Input(480, 400, 0, 400, 480, 400, 1u << 3),
         "PICA display transfer has a zero extent"},
        {"raw copy", Input(480, 400, 240, 400, 480, 400, kHalveX | (1u << 3)), "PICA display transfer mode is unsupported"},
        {"flag bit 16", Input(480, 400, 480, 400, 480, 400, 1u << 16), "PICA display transfer mode is unsupported"},
        {"scale mode 3", Input(480, 400, 240, 200, 480, 400, 3u << 24), "PICA display transfer mode is unsupported"},
        // The unsupported mode is reported before the sampling rule it also breaks.
        {"scale mode 3 and too small an input", Input(100, 100, 240, 400, 480, 400, 3u << 24),
         "PICA display transfer mode is unsupported"},
        {"halved from too narrow an input", Input(479, 400, 240, 400, 480, 400, kHalveX),
         "PICA display transfer samples outside its native source image"},
        {"halved both from too short an input", Input(480, 399, 240, 200, 480, 400, kHalveBoth),
         "PICA display transfer samples outside its native source image"},
        {"larger output than input", Input(400, 240, 401, 240, 400, 240, 0),
         "PICA display transfer samples outside its native source image"},
        // (100 x 1 + 240) / 480 is 0.
        {"host width rounds to 0", Input(480, 400, 1, 400, 100, 400, 0), "PICA display transfer output extent is invalid"},
        {"host height rounds to 0", Input(480, 400, 480, 1, 480, 150, 0), "PICA display transfer output extent is invalid"},
        // The widest values still compute without overflow and land inside 32 bits.
        {"widest extents plan", Input(kMax, kMax, kMax, kMax, kMax, kMax, 0), nullptr},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        const PicaDisplayTransferPlan plan = BuildPicaDisplayTransferPlan(c.input, &error);
        // The accepted case multiplies two 32-bit maxima and adds half the divisor, which stays
        // just below 2^64; dividing by the maximum gives the maximum back.
        if (c.message == nullptr) {
            EXPECT_TRUE(plan.valid) << error;
            EXPECT_EQ(plan.output_width, kMax);
            continue;
        }
        EXPECT_FALSE(plan.valid);
        EXPECT_EQ(error, c.message);
        // Without a string the refusal is the same, and nothing is written anywhere.
        EXPECT_FALSE(BuildPicaDisplayTransferPlan(c.input).valid);
    }
}

TEST(PicaDisplayTransferPlan, SamplingFitsSourceChecksEveryExtentAndStep) {
    // Two columns are read per output texel, so 241 of them span 482, which a source of 481 plus
    // one clamped texel can serve.
    PicaDisplayTransferPlan plan;
    plan.source_width = 481;
    plan.source_height = 400;
    plan.output_width = 241;
    plan.output_height = 400;
    plan.x_step = 2;
    plan.y_step = 1;
    EXPECT_TRUE(plan.SamplingFitsSource());  // the last texel pair may hang one texel over the edge
    // One texel narrower, the span of 482 exceeds 480 + 1 and the plan no longer fits.
    plan.source_width = 480;
    EXPECT_FALSE(plan.SamplingFitsSource());
    // Back to a width that fits, so each failure below comes from the one field changed on a copy.
    plan.source_width = 482;
    // A step of 0 makes the span 0, which a comparison with the source extent alone would accept,
    // so the step's own range has to be checked too.
    for (std::uint32_t step : {0u, 3u}) {
        PicaDisplayTransferPlan bad = plan;
        bad.x_step = step;
        EXPECT_FALSE(bad.SamplingFitsSource());
        bad = plan;
        bad.y_step = step;
        EXPECT_FALSE(bad.SamplingFitsSource());
    }
    // Zero output rows also span nothing, so this extent needs its own refusal.
    PicaDisplayTransferPlan zero = plan;
    zero.output_height = 0;
    EXPECT_FALSE(zero.SamplingFitsSource());
    EXPECT_FALSE(PicaDisplayTransferPlan{}.SamplingFitsSource());
}

}  // namespace
}  // namespace Fast::Tavro
