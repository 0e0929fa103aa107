/*
 * Turns interleaved 16-bit stereo into six interleaved 16-bit channels, frame by frame. Process
 * derives the centre and low-frequency channels from the filtered sum of left and right, and the
 * surrounds from high-passed, phase-shifted and delayed differences between them. Filter
 * histories, sweep positions and delay lines carry over between calls, so the blocks of a stream
 * must arrive in order through one object. The returned pointer refers to the object's own buffer,
 * which the next call with input overwrites.
 */
#include "vorn/audio/SoundMatrixDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace Vorn {
namespace {

// The squared gains behind an output add up to about 0.25: 2 x 0.3536² for the sum, 0.4359² +
// 0.2449² = 0.19 + 0.06 for a surround, 0.5² for a front.
constexpr float kSumGain = 0.35355338f;
constexpr float kSurroundDirect = 0.4359f;
constexpr float kSurroundCross = 0.2449f;
constexpr float kFrontGain = 0.5f;

// Squared second-order Butterworth, bilinear transform pre-warped at the corner.
SoundMatrixDecoder::FilterCoefficients Design(double frequency, int rate, bool highPass) {
    const double sqrt2 = std::numbers::sqrt2;
    const double w = 2.0 * std::numbers::pi * frequency;
    const double k = w / std::tan(std::numbers::pi * frequency / rate);
    const double k2 = k * k, k3 = k2 * k, k4 = k3 * k;
    const double w2 = w * w, w3 = w2 * w, w4 = w3 * w;
    // The analogue denominator (s² + √2·w·s + w²)² at s = k; dividing by it makes the leading
    // feedback coefficient 1, which ProcessFilter leaves out.
    const double d = k4 + 2 * sqrt2 * w * k3 + 4 * w2 * k2 + 2 * sqrt2 * w3 * k + w4;
    SoundMatrixDecoder::FilterCoefficients c;
    // The numerator's weights are 1, 4, 6, 4, 1, with alternating signs for the high-pass. Gain at
    // the corner is one half, from two stages of 1/√2.
    const double g = (highPass ? k4 : w4) / d;
    const double sign = highPass ? -1.0 : 1.0;
    c.b0 = g;
    c.b1 = sign * 4 * g;
    c.b2 = 6 * g;
    c.b3 = sign * 4 * g;
    c.b4 = g;
    c.a1 = 4 * (w4 + sqrt2 * w3 * k - sqrt2 * w * k3 - k4) / d;
    c.a2 = (6 * k4 - 8 * w2 * k2 + 6 * w4) / d;
    c.a3 = 4 * (w4 - sqrt2 * w3 * k + sqrt2 * w * k3 - k4) / d;
    c.a4 = (k4 - 2 * sqrt2 * w * k3 + 4 * w2 * k2 - 2 * sqrt2 * w3 * k + w4) / d;
    return c;
}

}  // namespace

// The surround delay is 10 ms, 480 samples at 48000 Hz, unless kMaxDelay is shorter.
SoundMatrixDecoder::SoundMatrixDecoder(int sampleRate)
    // At least one sample: a zero-length line would have nothing to index.
    : mDelayLength(std::clamp(sampleRate / 100, 1, kMaxDelay)),
      mSweepStep(std::pow(2.0, 4 * 0.1 / (0.5 * sampleRate))),
      mCentreHighPass(DesignHighPass(70.0, sampleRate)),
      mCentreLowPass(DesignLowPass(20000.0, sampleRate)),
      mSurroundHighPass(DesignHighPass(100.0, sampleRate)),
      mLfeLowPass(DesignLowPass(120.0, sampleRate)) {
    for (AllPassChain& chain : mAllPass) PrepareAllPass(chain, sampleRate);
    mLeftSurroundDelay.length = mDelayLength;
    mRightSurroundDelay.length = mDelayLength;
}

SoundMatrixDecoder::FilterCoefficients SoundMatrixDecoder::DesignHighPass(double frequency, int rate) {
    return Design(frequency, rate, true);
}

SoundMatrixDecoder::FilterCoefficients SoundMatrixDecoder::DesignLowPass(double frequency, int rate) {
    // The corner must stay under half the rate, where the tangent in Design has its pole: at 32000
    // Hz, 20000 becomes 15200.
    return Design(std::min(frequency, 0.475 * rate), rate, false);
}

void SoundMatrixDecoder::PrepareAllPass(AllPassChain& chain, int rate) const {
    chain.frequency = 100.0 * std::numbers::pi / rate;
    chain.minimum = chain.frequency;
    chain.maximum = 1600.0 * std::numbers::pi / rate;
    // Growth of 0.8 octaves a second, the same ratio as mSweepStep: the four octaves from 100 to
    // 1600 Hz take 5 seconds each way.
    chain.multiplier = std::pow(2.0, 0.8 / rate);
}

float SoundMatrixDecoder::ProcessFilter(float x, BiquadCascade& s, const FilterCoefficients& c) {
    const double in = x;
    const double y = c.b0 * in + c.b1 * s.x[0] + c.b2 * s.x[1] + c.b3 * s.x[2] + c.b4 * s.x[3] - c.a1 * s.y[0] -
                     c.a2 * s.y[1] - c.a3 * s.y[2] - c.a4 * s.y[3];
    s.x = {in, s.x[0], s.x[1], s.x[2]};
    s.y = {y, s.y[0], s.y[1], s.y[2]};
    return static_cast<float>(y);
}

float SoundMatrixDecoder::ProcessAllPass(float x, AllPassChain& chain, bool invert) const {
    const double c = (1.0 - chain.frequency) / (1.0 + chain.frequency);
    double u = x;
    for (int i = 0; i < 4; ++i) {
        // One first-order all-pass stage: for a fixed c it shifts phase and leaves the level
        // unchanged.
        const double v = (chain.output[i] + u) * c - chain.input[i];
        chain.output[i] = v;
        chain.input[i] = u;
        u = v;
    }
    chain.frequency *= chain.multiplier;
    // The sweep turns only after passing a bound, and the reversed multiplier brings it back on
    // the next sample.
    if (chain.frequency > chain.maximum) {
        chain.multiplier = 1.0 / mSweepStep;
    } else if (chain.frequency < chain.minimum) {
        chain.multiplier = mSweepStep;
    }
    const float out = static_cast<float>(u);
    return invert ? -out : out;
}

float SoundMatrixDecoder::ProcessDelay(float x, CircularDelay& delay) {
    // Reading before writing gives a delay of exactly length calls.
    const float out = delay.buffer[delay.index];
    delay.buffer[delay.index] = x;
    delay.index = (delay.index + 1) % delay.length;
    return out;
}

int16_t SoundMatrixDecoder::Saturate(float x) {
    // The limits come before the cast because converting an out-of-range float to an integer is
    // undefined. NaN fails both comparisons, hence its own test.
    if (x > 32767.0f) return 32767;
    if (x < -32768.0f) return -32768;
    if (std::isnan(x)) return 0;
    return static_cast<int16_t>(x);
}

std::pair<const uint8_t*, int> SoundMatrixDecoder::Process(const uint8_t* data, size_t bytes) {
    // The byte count is returned as an int.
    const size_t frames = std::min<size_t>(bytes / 4, INT32_MAX / 12);
    // Bytes short of a whole 4-byte frame are dropped: 10 bytes make 2 frames.
    if (frames == 0) return {reinterpret_cast<const uint8_t*>(mOutput.data()), 0};
    if (mOutput.size() < frames * 6) mOutput.resize(frames * 6);
    int16_t* out = mOutput.data();
    for (size_t f = 0; f < frames; ++f) {
        int16_t in[2];
        std::memcpy(in, data + f * 4, sizeof(in));
        const float left = in[0];
        const float right = in[1];
        const float mid = (left + right) * kSumGain;

        const float centreHigh = ProcessFilter(mid, mCentreHighPassState, mCentreHighPass);
        const int16_t centre = Saturate(ProcessFilter(centreHigh, mCentreLowPassState, mCentreLowPass));

        // The four surround paths share coefficients, but each needs its own filter state and
        // all-pass chain, or their histories would mix.
        const float s1 =
            ProcessAllPass(ProcessFilter(kSurroundDirect * left, mSurroundLeftState, mSurroundHighPass), mAllPass[0], false);
        const float s2 = ProcessAllPass(ProcessFilter(kSurroundCross * right, mSurroundRightCrossState, mSurroundHighPass),
                                        mAllPass[1], false);
        // With equal inputs the gains leave 0.2449 - 0.4359 = -0.191 here and +0.191 on the right,
        // so mono material reaches the surrounds in opposite polarity.
        const float leftSurround = ProcessDelay(s2 - s1, mLeftSurroundDelay);

        const float s3 = ProcessAllPass(ProcessFilter(kSurroundDirect * right, mSurroundRightState, mSurroundHighPass),
                                        mAllPass[2], false);
        const float s4 = ProcessAllPass(ProcessFilter(kSurroundCross * left, mSurroundLeftCrossState, mSurroundHighPass),
                                        mAllPass[3], false);
        const float rightSurround = ProcessDelay(s3 - s4, mRightSurroundDelay);

        const int16_t lfe = Saturate(ProcessFilter(mid, mLfeState, mLfeLowPass));

        int16_t* frame = out + f * 6;
        frame[0] = Saturate(left * kFrontGain);
        frame[1] = Saturate(right * kFrontGain);
        frame[2] = centre;
        frame[3] = lfe;
        frame[4] = Saturate(leftSurround);
        frame[5] = Saturate(rightSurround);
    }
    return {reinterpret_cast<const uint8_t*>(mOutput.data()), static_cast<int>(frames * 12)};
}

void SoundMatrixDecoder::ResetState() {
    for (BiquadCascade* s : {&mCentreHighPassState, &mCentreLowPassState, &mSurroundLeftState, &mSurroundRightCrossState,
                             &mSurroundRightState, &mSurroundLeftCrossState, &mLfeState}) {
        *s = BiquadCascade{};
    }
    for (CircularDelay* d : {&mLeftSurroundDelay, &mRightSurroundDelay}) {
        d->buffer.fill(0.0f);
        d->index = 0;
        d->length = mDelayLength;
    }
}

}  // namespace Vorn
