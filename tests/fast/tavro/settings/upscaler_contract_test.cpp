/*
 * Checks how an output size is turned into a render size and back, along with the jitter phase
 * count and the temporal flag that go with it. Fixed examples cover rounding and saturation, and a
 * Python script supplies a grid of expected sizes computed in single precision. Small tables then
 * pin the phase counts and the DLSS render presets, including numbers outside the enums.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>

#include "fast/tavro/settings/upscaler_contract.h"

namespace Fast::Tavro {
namespace {

// The cast lets tests pass numbers that have no enumerator, as a stored setting might.
UpscalerQuality Quality(unsigned value) {
    return static_cast<UpscalerQuality>(value);
}

TEST(UpscalerContract, PerformanceHalvesA4kOutput) {
    const UpscalerContract fsr =
        ResolveUpscalerContract(UpscalerProvider::FSR, UpscalerQuality::Performance, 3840, 2160);
    EXPECT_EQ(fsr.provider, UpscalerProvider::FSR);
    EXPECT_EQ(fsr.quality, UpscalerQuality::Performance);
    EXPECT_EQ(fsr.outputWidth, 3840u);
    EXPECT_EQ(fsr.outputHeight, 2160u);
    EXPECT_EQ(fsr.renderWidth, 1920u);
    EXPECT_EQ(fsr.renderHeight, 1080u);
    EXPECT_EQ(fsr.scale, 2.0f);
    // The phase count fits 8 times the square of the scale, here 8 * 2 * 2 = 32.
    EXPECT_EQ(fsr.jitterPhaseCount, 32u);
    EXPECT_TRUE(fsr.temporal);

    EXPECT_FALSE(
        ResolveUpscalerContract(UpscalerProvider::NIS, UpscalerQuality::Performance, 3840, 2160)
            .temporal);
}

// Both directions round to the nearest pixel, so a round trip can lose one. At a scale of 1.7,
// 1920 goes down to 1129.4 and is kept as 1129, which goes up to 1919.3 and gives 1919. The height
// survives: 635 goes up to 1079.5 and gives 1080.
TEST(UpscalerContract, BalancedIsNotItsOwnInverse) {
    const UpscalerContract down =
        ResolveUpscalerContract(UpscalerProvider::DLSS, UpscalerQuality::Balanced, 1920, 1080);
    EXPECT_EQ(down.renderWidth, 1129u);
    EXPECT_EQ(down.renderHeight, 635u);
    const UpscalerContract up = ResolveUpscalerContractFromRender(
        UpscalerProvider::DLSS, UpscalerQuality::Balanced, down.renderWidth, down.renderHeight);
    EXPECT_EQ(up.renderWidth, 1129u);
    EXPECT_EQ(up.outputWidth, 1919u);
    EXPECT_EQ(up.outputHeight, 1080u);

    const UpscalerContract quality = ResolveUpscalerContractFromRender(
        UpscalerProvider::FSR, UpscalerQuality::Quality, 1280, 720);
    EXPECT_EQ(quality.outputWidth, 1920u);
    EXPECT_EQ(quality.outputHeight, 1080u);
}

TEST(UpscalerContract, SizesNearTheTopOfTheRangeSaturate) {
    const UpscalerContract up = ResolveUpscalerContractFromRender(
        UpscalerProvider::XeSS, UpscalerQuality::UltraPerformance, 4294967295u, 2000000000u);
    // Three times either size is beyond 32 bits, so both stop at the largest value instead of
    // wrapping.
    EXPECT_EQ(up.outputWidth, 4294967295u);
    EXPECT_EQ(up.outputHeight, 4294967295u);
    const UpscalerContract native =
        ResolveUpscalerContract(UpscalerProvider::NIS, UpscalerQuality::Native, 4294967295u, 1);
    // Even a scale of one needs the limit: as a float 4294967295 becomes 4294967296, which no
    // longer fits the integer.
    EXPECT_EQ(native.renderWidth, 4294967295u);
}

// Every provider, quality (6 is outside the table) and size against the single-precision reference.
TEST(UpscalerContract, MatchesTheSinglePrecisionReference) {
    const std::string command = std::string(TAVRO_PYTHON3) + " " + std::string(TAVRO_SETTINGS_TEST_DIR)
                                                             + "/upscaler_contract_reference.py";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    ASSERT_NE(pipe, nullptr);
    std::string text;
    char buffer[4096];
    while (const std::size_t read = std::fread(buffer, 1, sizeof buffer, pipe.get())) {
        text.append(buffer, read);
    }
    // The stream is released before closing so that it is closed once. A failed script ends the
    // test here, before its partial output is parsed.
    ASSERT_EQ(pclose(pipe.release()), 0) << text;

    std::istringstream lines(text);
    unsigned provider, quality;
    std::uint32_t width, height, renderWidth, renderHeight, outputWidth, outputHeight, phases;
    int cases = 0;
    // Ends at the first value that can't be read, be it the end of the text or a malformed row.
    // The case count below tells the two apart.
    while (lines >> provider >> quality >> width >> height >> renderWidth >> renderHeight >>
           outputWidth >> outputHeight >> phases) {
        const auto p = static_cast<UpscalerProvider>(provider);
        const UpscalerContract down = ResolveUpscalerContract(p, Quality(quality), width, height);
        // The same size is used twice, as an output size above and as a render size here, so one
        // row checks both directions.
        const UpscalerContract up =
            ResolveUpscalerContractFromRender(p, Quality(quality), width, height);
        const std::string where = std::to_string(quality) + " at " + std::to_string(width) + "x" +
                                  std::to_string(height);
        EXPECT_EQ(down.renderWidth, renderWidth) << where;
        EXPECT_EQ(down.renderHeight, renderHeight) << where;
        EXPECT_EQ(up.outputWidth, outputWidth) << where;
        EXPECT_EQ(up.outputHeight, outputHeight) << where;
        EXPECT_EQ(down.jitterPhaseCount, phases) << where;
        EXPECT_EQ(up.jitterPhaseCount, phases) << where;
        EXPECT_EQ(down.temporal, provider != 0) << where;
        ++cases;
    }
    // The full grid has 154 rows: 2 providers, 7 qualities and 11 sizes.
    EXPECT_EQ(cases, 2 * 7 * 11);
}

TEST(UpscalerContract, JitterPhasesPerQuality) {
    // Indexed by quality number. The last entry, for quality 6, gets the same 8 phases as quality
    // 0.
    const std::uint32_t phases[] = {8, 14, 18, 24, 32, 72, 8};
    for (unsigned q = 0; q < 7; ++q) {
        EXPECT_EQ(ResolveUpscalerContract(UpscalerProvider::FSR, Quality(q), 1, 1).jitterPhaseCount,
                  phases[q])
            << q;
    }
}

TEST(UpscalerContract, DlssRenderPresetTable) {
    struct Case {
        unsigned model;
        unsigned quality;
        std::uint8_t preset;
    };
    // Model 1 gives 11 at the qualities tried. Model 2 gives 5 except at quality 5, where it gives
    // 6, and the unknown quality 9 falls back to 5. Models 0, 3 and 255 give 0.
    const Case cases[] = {
        {0, 0, 0}, {0, 5, 0}, {1, 0, 11}, {1, 3, 11}, {1, 5, 11}, {2, 0, 5},
        {2, 2, 5}, {2, 4, 5}, {2, 5, 6},  {2, 9, 5},  {3, 5, 0},  {255, 2, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DlssRenderPreset(static_cast<DlssModel>(c.model), Quality(c.quality)), c.preset)
            << c.model << " " << c.quality;
    }
}

TEST(UpscalerContract, OnlyNisIsNotTemporal) {
    EXPECT_FALSE(IsTemporalUpscaler(UpscalerProvider::NIS));
    // An unknown provider such as 255 counts as temporal, so the test is for NIS and not for a
    // list of temporal providers.
    for (unsigned provider : {1u, 2u, 3u, 4u, 255u}) {
        EXPECT_TRUE(IsTemporalUpscaler(static_cast<UpscalerProvider>(provider))) << provider;
    }
}

}  // namespace
}  // namespace Fast::Tavro
