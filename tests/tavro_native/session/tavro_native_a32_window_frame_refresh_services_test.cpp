/*
 * Checks the audio statistics and the vertical blank clock that the refresh keeps. The statistics
 * are compared with an independent Python script that reads the same samples from a temporary
 * file, then with a run split in two, since each call continues from the statistics passed in. The
 * clock test needs no outside reference: it advances one second and expects the fractional carry
 * to return to its starting value.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "tavro_native/session/tavro_native_a32_window_frame_refresh_services.h"
#include "tavro_test/temp_dir.h"

namespace {

using TavroA32Window::AccumulatePcmStatistics;
using TavroA32Window::NativeGuestRefreshClock;
using TavroA32Window::NativePcmStatistics;

struct Reference {
    std::uint64_t hash = 0;
    std::uint64_t nonzero = 0;
    std::int32_t peak = 0;
    std::uint64_t frames = 0;
};

// Writes the samples as little-endian bytes, runs the script on that file and parses four numbers
// from its output in the order hash, nonzero, peak, frames.
Reference RunReference(const std::vector<std::int16_t>& samples, const std::filesystem::path& dir) {
    const std::filesystem::path file = dir / "samples.bin";
    {
        // The inner scope closes the stream, so all bytes are in the file before the script opens
        // it.
        std::ofstream out(file, std::ios::binary);
        for (const std::int16_t sample : samples) {
            // Going through the unsigned type keeps the bit pattern for the byte split: -0x0100
            // becomes 0xFF00 and is written as 00 FF.
            const auto bits = static_cast<std::uint16_t>(sample);
            out.put(static_cast<char>(bits & 0xFF)).put(static_cast<char>(bits >> 8));
        }
    }
    const std::string command = std::string(TAVRO_PYTHON3) + " " + std::string(TAVRO_SESSION_TEST_DIR)
                                                             + "/pcm_statistics_reference.py '" +
                                file.string() + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::string text;
    if (pipe != nullptr) {
        char buffer[256];
        while (const std::size_t read = std::fread(buffer, 1, sizeof buffer, pipe.get())) text.append(buffer, read);
        // release() hands the pipe over, so the deleter does not close it a second time, and the
        // script's exit status can be checked.
        EXPECT_EQ(pclose(pipe.release()), 0) << text;
    }
    Reference reference;
    std::istringstream(text) >> reference.hash >> reference.nonzero >> reference.peak >> reference.frames;
    return reference;
}

TEST(PcmStatistics, EqualAnFnv1a64OverTheLittleEndianSampleBytes) {
    tavro_test::TempDir dir;
    std::mt19937 random(107);
    std::uniform_int_distribution<int> value(-32768, 32767);
    // With the 640 random values and two closing zeros this makes 648 samples, or 324 stereo
    // frames.
    std::vector<std::int16_t> samples{0, 1, -1, 0x00FF, -0x0100, 32767};
    for (int i = 0; i < 640; ++i) samples.push_back(static_cast<std::int16_t>(value(random)));
    samples.push_back(0);
    samples.push_back(0);

    const Reference reference = RunReference(samples, dir.Path());
    const NativePcmStatistics whole = AccumulatePcmStatistics({}, samples);
    EXPECT_EQ(whole.pcmHash, reference.hash);
    EXPECT_EQ(whole.pcmNonzeroSamples, reference.nonzero);
    EXPECT_EQ(whole.pcmPeak, reference.peak);
    EXPECT_EQ(whole.pcmStereoFrames, reference.frames);

    // Refresh by refresh, the statistics carry on as over one buffer.
    const std::span<const std::int16_t> all(samples);
    NativePcmStatistics split = AccumulatePcmStatistics({}, all.first(320));
    split = AccumulatePcmStatistics(split, all.subspan(320));
    EXPECT_EQ(split.pcmHash, whole.pcmHash);
    EXPECT_EQ(split.pcmNonzeroSamples, whole.pcmNonzeroSamples);
    EXPECT_EQ(split.pcmStereoFrames, whole.pcmStereoFrames);
}

TEST(PcmStatistics, TheMostNegativeSampleCountsAsFullScaleAndSilenceChangesOnlyTheHash) {
    const NativePcmStatistics peak = AccumulatePcmStatistics({}, std::vector<std::int16_t>{-32768, 100});
    // The magnitude 32768 does not fit a signed 16-bit value, so the peak has to be widened before
    // the sign is dropped.
    EXPECT_EQ(peak.pcmPeak, 32768);
    EXPECT_EQ(peak.pcmNonzeroSamples, 2u);

    const NativePcmStatistics start;
    EXPECT_EQ(start.pcmHash, 0xcbf29ce484222325ull);
    const NativePcmStatistics silent = AccumulatePcmStatistics(start, std::vector<std::int16_t>(320, 0));
    // FNV-1a multiplies by its prime for each byte, zero bytes included, so silence still moves
    // the hash.
    EXPECT_NE(silent.pcmHash, start.pcmHash);
    EXPECT_EQ(silent.pcmNonzeroSamples, 0u);
    EXPECT_EQ(silent.pcmPeak, 0);
    EXPECT_EQ(silent.pcmStereoFrames, 160u);
    const NativePcmStatistics empty = AccumulatePcmStatistics(start, {});
    EXPECT_EQ(empty.pcmHash, start.pcmHash);
    EXPECT_EQ(empty.pcmStereoFrames, 0u);
}

TEST(GuestRefreshClock, SixtyRefreshesMakeOneSecondOfTicksWhateverTheStartingCarry) {
    for (const std::uint64_t carry : {0u, 1u, 59u}) {
        SCOPED_TRACE(carry);
        NativeGuestRefreshClock clock{.nextVblankTick = 1000, .vblankTickRemainder = carry};
        TavroA32Window::ScheduleNextVblank(clock);
        // 268'111'856 / 60 is 4'468'530 with 56 left over. A carry of 0 therefore leaves 56, while
        // a carry of 59 gives 4'468'531 and leaves 55.
        EXPECT_EQ(clock.nextVblankTick, 1000 + (carry + 268'111'856) / 60);
        EXPECT_EQ(clock.vblankTickRemainder, (carry + 268'111'856) % 60);
        // Starts at 1 because one step was already taken above, which makes sixty in all.
        for (int i = 1; i < 60; ++i) TavroA32Window::ScheduleNextVblank(clock);
        EXPECT_EQ(clock.nextVblankTick, 1000 + 268'111'856u);
        EXPECT_EQ(clock.vblankTickRemainder, carry);
    }
}

}  // namespace
