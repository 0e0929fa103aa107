/*
 * Queues interleaved 16-bit frames in a ring between a producer calling Write and an output
 * calling Render. Playback waits until the prebuffer is filled, fades in, and fades out from the
 * last frame when the queue runs dry. Nothing here locks, so callers on different threads have to
 * serialize their calls.
 */
#include "vorn/audio/PcmBuffer.h"

#include <algorithm>
#include <cmath>

namespace Sondrel {

void PcmBuffer::Configure(uint32_t rate, uint32_t channels, uint32_t prebuffer) {
    mChannels = channels;
    mPrebufferFrames = std::max<uint32_t>(prebuffer, 1);
    // A fade lasts 5 ms, 160 frames at 32000 Hz; the minimum of 1 avoids a division by zero in
    // Render.
    const uint32_t fade = rate / 200;
    mFadeFrames = fade >= 2 ? fade : 1;
    // Room for three prebuffers or a quarter second, whichever is larger: 1000 frames at 32000 Hz
    // give max(3000, 8000) = 8000.
    const uint64_t capacity = std::max<uint64_t>(3ull * mPrebufferFrames, rate / 4);
    mCapacity = static_cast<uint32_t>(std::min<uint64_t>(capacity, UINT32_MAX));
    mRing.assign(static_cast<size_t>(mCapacity) * channels, 0);
    mLastFrame.assign(channels, 0);
    mFadeFrame.assign(channels, 0);
    mUnderruns = 0;
    mFadeInPosition = 0;
    mReadIndex = 0;
    mCount = 0;
    // A position equal to mFadeFrames means that no fade-out is pending.
    mFadeOutPosition = mFadeFrames;
    mPrebuffering = true;
}

void PcmBuffer::Write(const int16_t* samples, size_t sampleCount) {
    if (mChannels == 0 || mCapacity == 0) return;
    const size_t frames = sampleCount / mChannels;
    const uint32_t take = static_cast<uint32_t>(std::min<size_t>(frames, mCapacity));
    // If the input exceeds the ring, only its newest frames are kept.
    const int16_t* from = samples + (frames - take) * mChannels;
    if (static_cast<uint64_t>(mCount) + take > mCapacity) {
        // Drops the oldest queued frames. With capacity 8, read index 2, count 6 and 4 new frames,
        // the index moves to 4 and the count to 4. The ring is full afterwards, so the next Render
        // leaves prebuffering at once and fades in after the cut.
        mReadIndex = static_cast<uint32_t>((static_cast<uint64_t>(mReadIndex) + mCount + take - mCapacity) % mCapacity);
        mCount = mCapacity - take;
        mPrebuffering = true;
        mFadeInPosition = 0;
    }
    for (uint32_t f = 0; f < take; ++f) {
        const size_t slot = static_cast<size_t>((static_cast<uint64_t>(mReadIndex) + mCount) % mCapacity);
        std::copy_n(from + static_cast<size_t>(f) * mChannels, mChannels, mRing.begin() + slot * mChannels);
        ++mCount;
    }
}

// Returns the whole frames covered, silent ones included.
size_t PcmBuffer::Render(std::span<int16_t> out) {
    std::fill(out.begin(), out.end(), int16_t{0});
    if (mChannels == 0 || out.size() < mChannels) return 0;
    const size_t frames = out.size() / mChannels;
    const int32_t fadeFrames = static_cast<int32_t>(mFadeFrames);
    for (size_t f = 0; f < frames; ++f) {
        if (mPrebuffering && mCount >= mPrebufferFrames) {
            mPrebuffering = false;
            mFadeInPosition = 0;
        } else if (!mPrebuffering && mCount == 0) {
            mPrebuffering = true;
            mFadeFrame = mLastFrame;
            mFadeOutPosition = 0;
            // Counted once per dry spell, because mPrebuffering is now set.
            ++mUnderruns;
        }
        int16_t* frame = out.data() + f * mChannels;
        if (mPrebuffering) {
            if (mFadeOutPosition < mFadeFrames) {
                // With 160 fade frames the factor runs from 159 down to 0, so the fade ends in
                // silence.
                const int32_t factor = fadeFrames - 1 - static_cast<int32_t>(mFadeOutPosition);
                for (uint32_t c = 0; c < mChannels; ++c) {
                    frame[c] = static_cast<int16_t>(int32_t{mFadeFrame[c]} * factor / fadeFrames);
                }
            }
            for (uint32_t c = 0; c < mChannels; ++c) mLastFrame[c] = frame[c];
            if (mFadeOutPosition < mFadeFrames) ++mFadeOutPosition;
        } else {
            const int16_t* queued = mRing.data() + static_cast<size_t>(mReadIndex) * mChannels;
            const bool fading = mFadeInPosition < mFadeFrames;
            const int32_t position = static_cast<int32_t>(mFadeInPosition);
            for (uint32_t c = 0; c < mChannels; ++c) {
                const int32_t sample = queued[c];
                frame[c] = static_cast<int16_t>(fading ? sample * position / fadeFrames : sample);
                // Keeps the faded value, so an underrun during a fade-in starts from the level
                // really played.
                mLastFrame[c] = frame[c];
            }
            mReadIndex = (mReadIndex + 1) % mCapacity;
            --mCount;
            if (fading) ++mFadeInPosition;
        }
    }
    return frames;
}

// The ring's old samples can stay, as a count of zero hides them. The underrun count is kept too.
void PcmBuffer::Flush() {
    mFadeInPosition = 0;
    mReadIndex = 0;
    mCount = 0;
    mFadeOutPosition = mFadeFrames;
    mPrebuffering = true;
    std::fill(mLastFrame.begin(), mLastFrame.end(), int16_t{0});
    std::fill(mFadeFrame.begin(), mFadeFrame.end(), int16_t{0});
}

void ApplyOutputGain(std::span<int16_t> samples, float volume, bool muted) {
    float gain;
    if (muted) {
        gain = 0.0f;
    } else if (std::isnan(volume)) {
        // NaN leaves the samples unchanged, unless muting has already applied.
        return;
    } else if (volume < 0.0f) {
        gain = 0.0f;
    } else {
        gain = std::min(volume, 1.0f);
    }
    if (gain == 1.0f) return;
    if (gain == 0.0f) {
        std::fill(samples.begin(), samples.end(), int16_t{0});
        return;
    }
    // Truncation toward zero keeps every product inside 16 bits for a gain below 1.
    for (int16_t& s : samples) s = static_cast<int16_t>(static_cast<float>(s) * gain);
}

}  // namespace Sondrel
