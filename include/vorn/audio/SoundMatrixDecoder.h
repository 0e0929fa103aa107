#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace Vorn {

// Passive stereo-to-5.1 matrix: fronts carry half of each input, the centre the band-limited sum,
// the low-frequency channel the low-passed sum, and each surround a phase-shifted difference of
// the inputs delayed by 10 ms. Output frames: FL, FR, C, LFE, SL, SR.
class SoundMatrixDecoder {
public:
    // One fourth-order IIR section (a0 is 1).
    struct FilterCoefficients {
        double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0;
        double a1 = 0, a2 = 0, a3 = 0, a4 = 0;
    };
    // Last four inputs and outputs, newest first.
    struct BiquadCascade {
        std::array<double, 4> x{};
        std::array<double, 4> y{};
    };
    // Four first-order all-pass stages whose corner sweeps geometrically between its bounds.
    struct AllPassChain {
        double frequency = 0;  // pi * f / rate
        double minimum = 0;
        double maximum = 0;
        double multiplier = 1;
        std::array<double, 4> input{};
        std::array<double, 4> output{};
    };
    static constexpr int kMaxDelay = 1024;
    struct CircularDelay {
        std::array<float, kMaxDelay> buffer{};
        int index = 0;
        int length = 1;
    };

    explicit SoundMatrixDecoder(int sampleRate);

    // Stereo s16 frames in (bytes / 4 of them); returns the six-channel output and its byte count,
    // valid until the next call.
    std::pair<const uint8_t*, int> Process(const uint8_t* data, size_t bytes);
    // Clears filter histories and delay lines; the all-pass sweep carries on.
    void ResetState();

    static FilterCoefficients DesignHighPass(double frequency, int rate);
    static FilterCoefficients DesignLowPass(double frequency, int rate);
    void PrepareAllPass(AllPassChain& chain, int rate) const;

    static float ProcessFilter(float x, BiquadCascade& state, const FilterCoefficients& c);
    float ProcessAllPass(float x, AllPassChain& chain, bool invert) const;
    static float ProcessDelay(float x, CircularDelay& delay);
    static int16_t Saturate(float x);

    int DelayLength() const { return mDelayLength; }
    const FilterCoefficients& CentreHighPass() const { return mCentreHighPass; }
    const FilterCoefficients& CentreLowPass() const { return mCentreLowPass; }
    const FilterCoefficients& SurroundHighPass() const { return mSurroundHighPass; }
    const FilterCoefficients& LfeLowPass() const { return mLfeLowPass; }

private:
    int mDelayLength;
    double mSweepStep;
    FilterCoefficients mCentreHighPass;
    FilterCoefficients mCentreLowPass;
    FilterCoefficients mSurroundHighPass;
    FilterCoefficients mLfeLowPass;
    BiquadCascade mCentreHighPassState;
    BiquadCascade mCentreLowPassState;
    BiquadCascade mSurroundLeftState;        // 0.4359 x left
    BiquadCascade mSurroundRightCrossState;  // 0.2449 x right
    BiquadCascade mSurroundRightState;       // 0.4359 x right
    BiquadCascade mSurroundLeftCrossState;   // 0.2449 x left
    BiquadCascade mLfeState;
    std::array<AllPassChain, 4> mAllPass;
    CircularDelay mLeftSurroundDelay;
    CircularDelay mRightSurroundDelay;
    std::vector<int16_t> mOutput;
};

}  // namespace Vorn
