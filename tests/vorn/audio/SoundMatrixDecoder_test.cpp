/*
 * Checks a decoder that turns interleaved 16-bit stereo into six interleaved channels: left,
 * right, centre, low-frequency, left surround, right surround. The filter coefficients are judged
 * against a reference that scipy computes in a Python process; the other tests judge decoded
 * samples. Decode passes samples through Process and copies the result out, because the returned
 * buffer belongs to the decoder and is reused. Filter and delay state carries over between calls,
 * so a test that needs a clean start builds a new decoder or calls ResetState.
 */
#include "vorn/audio/SoundMatrixDecoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "audio_test_support.h"
#include "tavro_test/temp_dir.h"

namespace {

using Vorn::SoundMatrixDecoder;
using Coefficients = SoundMatrixDecoder::FilterCoefficients;

// The squared second-order Butterworth prototype through scipy's bilinear transform, pre-warped at
// the corner; then freqz of the coefficients under test at the corner.
constexpr const char* kReference = R"(
import sys
import numpy as np
from scipy import signal
rate = float(sys.argv[1])
for item in sys.argv[2:]:
    kind, corner, *ours = item.split(':')
    f = float(corner)
    w = 2 * np.pi * f
    k = w / np.tan(np.pi * f / rate)
    den = np.polymul([1, np.sqrt(2) * w, w * w], [1, np.sqrt(2) * w, w * w])
    num = [1, 0, 0, 0, 0] if kind == 'hp' else [w ** 4]
    b, a = signal.bilinear(num, den, fs=k / 2)
    b, a = b / a[0], a / a[0]
    ref = list(b) + list(a[1:])
    ours = [float(x) for x in ours]
    err = max(abs(r - o) / max(abs(r), 1e-300) for r, o in zip(ref, ours))
    _, h = signal.freqz(ours[:5], [1] + ours[5:], worN=[f], fs=rate)
    print(kind, corner, repr(err), repr(20 * np.log10(abs(h[0]))))
)";

// Builds one argument for the script, its fields in the order the script unpacks: kind, corner, b0
// to b4, a1 to a4. There is no a0, since the script divides its reference by a[0] and puts the 1
// back for freqz. Seventeen significant digits carry a double through text unchanged, which the
// 1e-12 limit needs.
std::string Describe(const char* kind, double corner, const Coefficients& c) {
    std::ostringstream s;
    s.precision(17);
    s << kind << ':' << corner;
    for (double v : {c.b0, c.b1, c.b2, c.b3, c.b4, c.a1, c.a2, c.a3, c.a4}) s << ':' << v;
    return s.str();
}

TEST(SoundMatrixDecoderTest, CoefficientsMatchTheScipyPrototype) {
    tavro_test::TempDir dir;
    const auto script = dir.Path() / "reference.py";
    std::ofstream(script) << kReference;
    for (int rate : {32728, 44100, 48000, 22050, 96000}) {
        SCOPED_TRACE(rate);
        SoundMatrixDecoder decoder(rate);
        // Must match the corner the decoder limits itself to, or the reference describes another
        // filter. At 22050 Hz it is 0.475 * 22050 = 10473.75; at 48000 Hz the product is 22800, so
        // 20000 applies.
        const double top = std::min(20000.0, 0.475 * rate);
        const double lfe = std::min(120.0, 0.475 * rate);
        std::string args = std::to_string(rate);
        for (const std::string& item : {Describe("hp", 70, decoder.CentreHighPass()),
                                        Describe("lp", top, decoder.CentreLowPass()),
                                        Describe("hp", 100, decoder.SurroundHighPass()),
                                        Describe("lp", lfe, decoder.LfeLowPass())}) {
            args += " " + item;
        }
        int status = -1;
        const std::string out = audio_test::Run(std::string(TAVRO_PYTHON3) + " '" + script.string() + "' " + args, &status);
        ASSERT_EQ(status, 0) << out;
        std::istringstream lines(out);
        int count = 0;
        std::string kind;
        double corner, err, db;
        while (lines >> kind >> corner >> err >> db) {
            ++count;
            EXPECT_LT(err, 1e-12) << kind << " " << corner;
            // One second-order Butterworth section is 3.0103 dB down at its corner, so the squared
            // one is 6.0206 dB down.
            EXPECT_NEAR(db, -6.0206, 0.001) << kind << " " << corner;
        }
        // Output that does not parse ends the loop early; without the count it would pass.
        EXPECT_EQ(count, 4) << out;
        // The design functions are the constructor's: the low-pass limits its corner itself.
        const Coefficients direct = SoundMatrixDecoder::DesignLowPass(20000.0, rate);
        EXPECT_EQ(std::memcmp(&direct, &decoder.CentreLowPass(), sizeof(direct)), 0);
    }
}

std::vector<int16_t> Decode(SoundMatrixDecoder& decoder, const std::vector<int16_t>& stereo) {
    const auto [data, bytes] = decoder.Process(reinterpret_cast<const uint8_t*>(stereo.data()), stereo.size() * 2);
    // A stereo frame of 4 bytes becomes a six-channel frame of 12, so 500 samples are 250 frames
    // and give 3000 bytes.
    EXPECT_EQ(static_cast<size_t>(bytes), stereo.size() / 2 * 12);
    std::vector<int16_t> out(static_cast<size_t>(bytes) / 2);
    if (bytes > 0) std::memcpy(out.data(), data, static_cast<size_t>(bytes));
    return out;
}

TEST(SoundMatrixDecoderTest, SurroundDelayFollowsTheRate) {
    // The delay is a hundredth of the rate, rounded down and capped at 1024 frames: 32728 gives
    // 327, while 192000 would give 1920 and gets 1024.
    for (const auto& [rate, delay] : std::vector<std::pair<int, int>>{
             {32728, 327}, {44100, 441}, {48000, 480}, {102400, 1024}, {192000, 1024}}) {
        SCOPED_TRACE(rate);
        SoundMatrixDecoder decoder(rate);
        EXPECT_EQ(decoder.DelayLength(), delay);
        std::vector<int16_t> impulse(2 * 2048, 0);
        impulse[0] = 20000;  // left only: both surrounds carry it
        const std::vector<int16_t> out = Decode(decoder, impulse);
        for (int f = 0; f < delay; ++f) {
            ASSERT_EQ(out[f * 6 + 4], 0) << f;
            ASSERT_EQ(out[f * 6 + 5], 0) << f;
        }
        EXPECT_LT(out[delay * 6 + 4], -1000);                 // left surround: minus the direct left feed
        EXPECT_LT(out[delay * 6 + 5], -1000);                 // right surround: minus the cross feed
        EXPECT_GT(out[delay * 6 + 5], out[delay * 6 + 4]);  // the cross feed is the weaker
        EXPECT_EQ(out[0], 10000);
    }
    // Rates too low for a 10 ms line still get a one-sample delay and decode without faults.
    for (int rate : {50, 1}) {
        SoundMatrixDecoder decoder(rate);
        EXPECT_EQ(decoder.DelayLength(), 1);
        const std::vector<int16_t> out = Decode(decoder, std::vector<int16_t>(2 * 64, 1000));
        EXPECT_EQ(out[0], 500);
    }
}

TEST(SoundMatrixDecoderTest, ConstantInputSettlesToFrontsOnly) {
    SoundMatrixDecoder decoder(32728);
    // Two seconds of sound, so the filters have settled from the step at the start before the last
    // 1000 frames are examined.
    const std::vector<int16_t> constant(2 * 32728 * 2, 20000);
    const std::vector<int16_t> out = Decode(decoder, constant);
    const size_t frames = out.size() / 6;
    for (size_t f = frames - 1000; f < frames; ++f) {
        const int16_t* frame = &out[f * 6];
        ASSERT_EQ(frame[0], 10000);
        ASSERT_EQ(frame[1], 10000);
        ASSERT_LE(std::abs(frame[2]), 1) << f;
        // 20000 * 0.7071 = 14142.
        ASSERT_NEAR(frame[3], 14142, 2) << f;  // the low-passed sum passes a constant
        ASSERT_LE(std::abs(frame[4]), 1) << f;
        ASSERT_LE(std::abs(frame[5]), 1) << f;
    }
}

TEST(SoundMatrixDecoderTest, EdgeCases) {
    SoundMatrixDecoder decoder(32728);
    EXPECT_EQ(Decode(decoder, std::vector<int16_t>(500, 0)), std::vector<int16_t>(1500, 0));  // silence
    const std::vector<int16_t> extremes = {32767, -32768};
    const std::vector<int16_t> out = Decode(decoder, extremes);
    // Halving truncates toward zero: 16383.5 becomes 16383, while -32768 halves exactly.
    EXPECT_EQ(out[0], 16383);
    EXPECT_EQ(out[1], -16384);

    std::vector<int16_t> bytes1000(250 * 2, 5);
    // The three bytes after the 250 whole frames are less than a frame and add no output: 250 * 12
    // = 3000.
    const auto [data, size] = decoder.Process(reinterpret_cast<const uint8_t*>(bytes1000.data()), 1000 + 3);
    EXPECT_EQ(size, 3000);
    EXPECT_NE(data, nullptr);
    const auto [same, none] = decoder.Process(reinterpret_cast<const uint8_t*>(bytes1000.data()), 3);
    EXPECT_EQ(none, 0);
    EXPECT_EQ(same, data);  // the buffer is kept

    for (float x : {40000.0f, -40000.0f, 1.9f, -1.9f, 0.0f}) {
        // Values inside the range lose their fraction toward zero, so 1.9 gives 1 and -1.9 gives
        // -1; 40000 is clamped to 32767.
        EXPECT_EQ(SoundMatrixDecoder::Saturate(x), x > 32767 ? 32767 : x < -32768 ? -32768 : static_cast<int>(x));
    }
}

TEST(SoundMatrixDecoderTest, ResetSilencesTheSurroundsForTheDelay) {
    SoundMatrixDecoder decoder(32728);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> sample(-20000, 20000);
    std::vector<int16_t> noise(2 * 4000);
    for (int16_t& s : noise) s = static_cast<int16_t>(sample(random));
    // Fills the delay line and filter histories, so that the reset has something to clear.
    Decode(decoder, noise);
    decoder.ResetState();
    const std::vector<int16_t> out = Decode(decoder, noise);
    int loud = 0;
    for (int f = 0; f < 327; ++f) {
        ASSERT_EQ(out[f * 6 + 4], 0) << f;
        ASSERT_EQ(out[f * 6 + 5], 0) << f;
    }
    for (int f = 327; f < 400; ++f) loud += out[f * 6 + 4] != 0;
    EXPECT_GT(loud, 0);

    // After a reset the filters start as a new decoder's do; only the all-pass sweep moved on.
    SoundMatrixDecoder fresh(32728);
    const std::vector<int16_t> freshOut = Decode(fresh, noise);
    for (int f = 0; f < 4000; ++f) {
        for (int c : {0, 1, 2, 3}) ASSERT_EQ(out[f * 6 + c], freshOut[f * 6 + c]) << f << " " << c;
    }
}

}  // namespace
