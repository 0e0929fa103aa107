// A sox-made tone through the whole frame, judged by sox: its pitch follows the voice's rate and its
// level the voice's gain.

#include "tavro_native/audio/native_a32_dsp_hle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "audio_test_support.h"
#include "dsp_test_memory.h"
#include "tavro_test/temp_dir.h"

namespace {

using namespace dsp_test;

// Serves as the sample rate and, because the tone lasts one second, as its length in samples too.
constexpr std::uint32_t kRate = 32728;

// Puts a PCM WAVE header before interleaved stereo samples, byte by byte in little-endian order
// whatever the host uses.
void WriteWave(const std::filesystem::path& path, const std::vector<std::int16_t>& stereo) {
    std::vector<std::uint8_t> bytes;
    auto u16 = [&bytes](std::uint32_t v) {
        bytes.push_back(static_cast<std::uint8_t>(v));
        bytes.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    auto u32 = [&u16](std::uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    // Copies exactly four characters, leaving out the terminator.
    auto tag = [&bytes](const char* text) { bytes.insert(bytes.end(), text, text + 4); };
    const auto data = static_cast<std::uint32_t>(stereo.size() * 2);
    tag("RIFF");
    // The RIFF size counts what follows it: 4 bytes for WAVE, 24 for the format chunk and 8 for
    // the data chunk's head make 36.
    u32(36 + data);
    tag("WAVE");
    tag("fmt ");
    u32(16);
    u16(1);
    u16(2);
    u32(kRate);
    // Two channels of two bytes make 4 bytes per sample pair.
    u32(kRate * 4);
    u16(4);
    u16(16);
    tag("data");
    u32(data);
    for (const std::int16_t v : stereo) u16(static_cast<std::uint16_t>(v));
    audio_test::WriteBytes(path, bytes.data(), bytes.size());
}

// "Rough frequency" and "RMS amplitude" of the left channel.
std::pair<double, double> SoxStat(const std::filesystem::path& wave) {
    // The stat effect reports on standard error, hence the redirection.
    const std::string text =
        audio_test::Run(std::string(TAVRO_SOX) + " '" + wave.string() + "' -n remix 1 stat 2>&1");
    // Labels must keep sox's padding spaces or the search misses them. A missing label fails the
    // test and yields 0.0, so stod is not run on unrelated text.
    auto value = [&text](const std::string& label) {
        const std::size_t at = text.find(label);
        EXPECT_NE(at, std::string::npos) << text;
        return at == std::string::npos ? 0.0 : std::stod(text.substr(text.find(':', at) + 1));
    };
    return {value("Rough   frequency"), value("RMS     amplitude")};
}

TEST(NativeA32DspHleTone, ASoxToneKeepsItsPitchAtRateOneHalvesItAtRateOneHalfAndLosesSixDecibelsAtGainOneHalf) {
    tavro_test::TempDir dir;
    const std::filesystem::path raw = dir.Path() / "tone.raw";
    audio_test::Run(std::string(TAVRO_SOX) + " -n -r 32728 -c 1 -b 16 -e signed '" + raw.string() +
                    "' synth 1 sine 1000");
    const std::vector<std::uint8_t> tone = audio_test::ReadBytes(raw);
    // These 65456 bytes just fit in the 0x10000 that the region table covers.
    ASSERT_EQ(tone.size(), 2u * kRate);

    struct Run {
        const char* name;
        float rate;
        float gain;
    };
    const Run runs[] = {{"rate 1", 1.0f, 1.0f}, {"rate 0.5", 0.5f, 1.0f}, {"gain 0.5", 1.0f, 0.5f}};
    std::vector<std::pair<double, double>> stats;
    for (const Run& run : runs) {
        SCOPED_TRACE(run.name);
        FakeGuest guest;
        std::copy(tone.begin(), tone.end(), guest.samples.begin());
        WriteVoice(guest.Region(1), 0,
                   Voice{.length = kRate, .gain = {{{run.gain, run.gain, 0, 0}, {}, {}}}, .rate = run.rate});
        WriteMixer(guest.Region(1), {1, 0, 0});
        TavroNativeGame::NativeA32DspHle dsp({{kSampleBase, 0x14000000, 0x10000}});
        std::vector<std::int16_t> samples;
        std::string error;
        // 205 frames give 32800 pairs, 72 more than the tone has samples at rate 1.
        for (int frame = 0; frame < 205; ++frame) {
            ASSERT_TRUE(dsp.ProcessFrame(guest.Access(), samples, &error)) << error;
        }
        ASSERT_EQ(samples.size(), 205u * 320u);
        const std::filesystem::path wave = dir.Path() / (std::string(run.name) + ".wav");
        WriteWave(wave, samples);
        stats.push_back(SoxStat(wave));
    }
    EXPECT_NEAR(stats[0].first, 1000, 15);
    EXPECT_NEAR(stats[1].first, 500, 10);
    EXPECT_NEAR(stats[2].first, 1000, 15);
    // Only the ratio of the two levels counts: half the amplitude is 20 * log10(0.5), or -6.02 dB.
    EXPECT_NEAR(20 * std::log10(stats[2].second / stats[0].second), -6.02, 0.05);
}

}  // namespace
