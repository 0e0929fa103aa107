#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "vorn/audio/AudioSettings.h"

namespace Vorn {

class SoundMatrixDecoder;

// Host audio output. The front runs the optional surround decoder and hands interleaved signed
// 16-bit frames to the backend. Main thread only; nothing here throws.
class AudioPlayer {
public:
    explicit AudioPlayer(AudioSettings settings);
    AudioPlayer(const AudioPlayer&) = delete;
    AudioPlayer& operator=(const AudioPlayer&) = delete;

    // Frames queued and not yet played.
    virtual int Buffered() = 0;
    virtual uint64_t OutputUnderruns() const;
    virtual ~AudioPlayer();

    bool Init();
    bool IsInitialized() const;

    int GetSampleRate() const;
    int GetSampleLength() const;
    int GetDesiredBuffered() const;
    AudioChannelsSetting GetAudioChannels() const;
    // Take effect at the next open.
    void SetSampleRate(int rate);
    void SetSampleLength(int length);
    void SetDesiredBuffered(int frames);

    // Closes and reopens the backend with the new setting; IsInitialized() follows the reopen.
    bool SetAudioChannels(AudioChannelsSetting setting);
    // 6 for the two 5.1 settings, else 2.
    int GetNumOutputChannels() const;

    // Interleaved stereo s16 little-endian frames.
    void Play(const uint8_t* data, size_t bytes);
    void Flush();

    // Present only while the setting is "5.1 Matrix".
    const SoundMatrixDecoder* GetDecoder() const { return mDecoder.get(); }

protected:
    virtual bool DoInit() = 0;
    virtual void DoClose() = 0;
    virtual void DoPlay(const uint8_t* data, size_t bytes) = 0;
    virtual void DoFlush() = 0;

private:
    std::unique_ptr<SoundMatrixDecoder> mDecoder;
    int mSampleRate = 0;
    int mSampleLength = 0;
    int mDesiredBuffered = 0;
    AudioChannelsSetting mAudioChannels = audioStereo;
    bool mInitialized = false;
    std::vector<int16_t> mRawFrames;  // six-channel frames built for "5.1 Raw"
};

}  // namespace Vorn
