#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace Sondrel {

// The SDL player's ring of interleaved s16 frames. Waits for a prebuffer before it plays, fades in
// and out at every start and underrun, and drops the oldest frames when it overflows. Not locked:
// the player holds the SDL device lock around every call.
class PcmBuffer {
public:
    void Configure(uint32_t rate, uint32_t channels, uint32_t prebuffer);

    // Queues whole frames (samples / channels); keeps only the newest capacity frames.
    void Write(const int16_t* samples, size_t sampleCount);
    // Fills the whole span; returns the frames rendered.
    size_t Render(std::span<int16_t> out);
    // Drops everything without a fade-out; the next audio prebuffers and fades in again.
    void Flush();

    uint32_t Count() const { return mCount; }
    uint32_t Capacity() const { return mCapacity; }
    uint32_t Channels() const { return mChannels; }
    uint32_t PrebufferFrames() const { return mPrebufferFrames; }
    uint32_t FadeFrames() const { return mFadeFrames; }
    uint64_t Underruns() const { return mUnderruns; }
    bool Prebuffering() const { return mPrebuffering; }

private:
    std::vector<int16_t> mRing;
    std::vector<int16_t> mLastFrame;
    std::vector<int16_t> mFadeFrame;
    uint32_t mChannels = 0;
    uint32_t mPrebufferFrames = 0;
    uint32_t mCapacity = 0;
    uint32_t mReadIndex = 0;
    uint32_t mCount = 0;
    uint32_t mFadeFrames = 1;
    uint32_t mFadeInPosition = 0;
    uint32_t mFadeOutPosition = 1;
    uint64_t mUnderruns = 0;
    bool mPrebuffering = true;
};

// The user's output level on rendered samples: muted or a negative volume is silence, a volume that
// is not a number or at least 1 leaves them as they are, anything else scales toward zero.
void ApplyOutputGain(std::span<int16_t> samples, float volume, bool muted);

}  // namespace Sondrel
