/*
 * Holds the part common to the audio players: it turns incoming stereo into the chosen channel
 * layout and passes it to the derived class. Init and SetAudioChannels prepare the decoder before
 * they call DoInit, and Play routes each block by mAudioChannels to DoPlay. mInitialized records
 * whether the last open succeeded.
 */
#include "vorn/audio/AudioPlayer.h"

#include <cstring>

#include <spdlog/spdlog.h>

#include "vorn/audio/SoundMatrixDecoder.h"

namespace Vorn {

const char* AudioChannelsSettingName(int32_t setting) {
    switch (setting) {
        case audioStereo:
            return "Stereo";
        case audioMatrix51:
            return "5.1 Matrix";
        case audioRaw51:
            return "5.1 Raw";
        default:
            return "Unknown";
    }
}

AudioPlayer::AudioPlayer(AudioSettings settings)
    : mSampleRate(settings.SampleRate),
      mSampleLength(settings.SampleLength),
      mDesiredBuffered(settings.DesiredBuffered),
      mAudioChannels(static_cast<AudioChannelsSetting>(settings.AudioChannels)) {}

// DoClose can't be reached from here, because the derived part is already gone. A derived class
// has to close its output in its own destructor.
AudioPlayer::~AudioPlayer() { SPDLOG_TRACE("destruct audio player"); }

// Stands for players that don't count underruns.
uint64_t AudioPlayer::OutputUnderruns() const { return 0; }

// Calls the derived class's DoInit, so it can't be run from the constructor.
bool AudioPlayer::Init() {
    if (mAudioChannels == audioMatrix51) {
        SPDLOG_INFO("Initializing sound matrix decoder for surround");
        mDecoder = std::make_unique<SoundMatrixDecoder>(mSampleRate);
    }
    mInitialized = DoInit();
    return mInitialized;
}

bool AudioPlayer::IsInitialized() const { return mInitialized; }

int AudioPlayer::GetSampleRate() const { return mSampleRate; }
int AudioPlayer::GetSampleLength() const { return mSampleLength; }
int AudioPlayer::GetDesiredBuffered() const { return mDesiredBuffered; }
AudioChannelsSetting AudioPlayer::GetAudioChannels() const { return mAudioChannels; }
// An existing decoder keeps the rate it was created with.
void AudioPlayer::SetSampleRate(int rate) { mSampleRate = rate; }
void AudioPlayer::SetSampleLength(int length) { mSampleLength = length; }
void AudioPlayer::SetDesiredBuffered(int frames) { mDesiredBuffered = frames; }

// The output is closed under the old layout before the layout and decoder change, then opened
// again with the new channel count.
bool AudioPlayer::SetAudioChannels(AudioChannelsSetting setting) {
    if (setting == mAudioChannels) return true;
    SPDLOG_INFO("Changing audio channels from {} to {}", AudioChannelsSettingName(mAudioChannels),
                AudioChannelsSettingName(setting));
    DoClose();
    mAudioChannels = setting;
    if (setting == audioMatrix51) {
        if (!mDecoder) mDecoder = std::make_unique<SoundMatrixDecoder>(mSampleRate);
    } else {
        mDecoder.reset();
    }
    // A player whose reopen failed has no device: nobody may feed it.
    mInitialized = DoInit();
    return mInitialized;
}

// Has to agree with Play: an unknown layout is passed through there unchanged, as two channels.
int AudioPlayer::GetNumOutputChannels() const {
    return mAudioChannels == audioMatrix51 || mAudioChannels == audioRaw51 ? 6 : 2;
}

void AudioPlayer::Play(const uint8_t* data, size_t bytes) {
    if (mAudioChannels == audioMatrix51) {
        if (!mDecoder) {
            SPDLOG_ERROR("AudioPlayer: Matrix 5.1 mode enabled but SoundMatrixDecoder is not initialized");
            return;
        }
        const auto [decoded, decodedBytes] = mDecoder->Process(data, bytes);
        DoPlay(decoded, static_cast<size_t>(decodedBytes));
        return;
    }
    if (mAudioChannels == audioRaw51) {
        // The input is the DSP's stereo: it goes to the front pair, the other four stay silent.
        const size_t frames = bytes / 4;
        mRawFrames.assign(frames * 6, 0);
        for (size_t f = 0; f < frames; ++f) std::memcpy(&mRawFrames[f * 6], data + f * 4, 4);
        // The next call overwrites mRawFrames, so DoPlay has to copy what it needs before it
        // returns.
        DoPlay(reinterpret_cast<const uint8_t*>(mRawFrames.data()), frames * 12);
        return;
    }
    DoPlay(data, bytes);
}

void AudioPlayer::Flush() {
    if (!mInitialized) return;
    DoFlush();
    if (mDecoder) mDecoder->ResetState();
}

}  // namespace Vorn
