/*
 * Plays sound through SDL's default output device. DoPlay puts samples into mBuffer and Callback,
 * on SDL's audio thread, takes them out. Both sides run under the device lock, which SDL itself
 * holds during the callback. A device id of 0 marks a closed player, on which the other operations
 * do nothing.
 */
#include "vorn/audio/SDLAudioPlayer.h"

#include <cstring>
#include <span>
#include <vector>

#include <SDL.h>
#include <spdlog/spdlog.h>

#include "vorn/frontend/AudioOutput.h"

namespace Vorn {
namespace {

// At 32000 Hz one callback covers 512 / 32000 s = 16 ms.
constexpr int kCallbackFrames = 512;

}  // namespace

SDLAudioPlayer::SDLAudioPlayer(AudioSettings settings) : AudioPlayer(settings) {}

// The device is closed before the subsystem reference is given back, and only if DoInit took one.
SDLAudioPlayer::~SDLAudioPlayer() {
    DoClose();
    if (mSdlAudioHeld) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        mSdlAudioHeld = false;
    }
}

int SDLAudioPlayer::Buffered() {
    if (mDevice == 0) return 0;
    SDL_LockAudioDevice(mDevice);
    const uint32_t count = mBuffer.Count();
    SDL_UnlockAudioDevice(mDevice);
    return static_cast<int>(count);
}

uint64_t SDLAudioPlayer::OutputUnderruns() const {
    if (mDevice == 0) return 0;
    SDL_LockAudioDevice(mDevice);
    const uint64_t underruns = mBuffer.Underruns();
    SDL_UnlockAudioDevice(mDevice);
    return underruns;
}

bool SDLAudioPlayer::DoInit() {
    // A reopen (a channel change) reuses the reference taken by the first open.
    if (!mSdlAudioHeld) {
        if (SDL_Init(SDL_INIT_AUDIO) != 0) {
            SPDLOG_ERROR("SDL_Init audio error: {}", SDL_GetError());
            return false;
        }
        mSdlAudioHeld = true;
    }
    mOutputChannels = GetNumOutputChannels();
    const int rate = GetSampleRate();
    const int desired = GetDesiredBuffered();
    // Needs no lock, since no device is open yet and so no callback can run.
    mBuffer.Configure(rate > 0 ? static_cast<uint32_t>(rate) : 0u, static_cast<uint32_t>(mOutputChannels),
                      desired < 2 ? 1u : static_cast<uint32_t>(desired));

    SDL_AudioSpec want{};
    want.freq = rate;
    want.format = AUDIO_S16LSB;
    want.channels = static_cast<Uint8>(mOutputChannels);
    want.samples = kCallbackFrames;
    want.callback = &SDLAudioPlayer::Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // Null picks the default device. The final 0 allows no deviation, so SDL converts if needed
    // and the callback can rely on 16-bit samples and the requested channels.
    mDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (mDevice == 0) {
        SPDLOG_ERROR("SDL_OpenAudio error: {}", SDL_GetError());
        return false;
    }
    SPDLOG_INFO("SDL Audio: {} channels, {} Hz, {} callback frames, {} prebuffer frames", mOutputChannels, rate,
                have.samples, desired);
    // SDL opens a device paused; this starts the callbacks.
    SDL_PauseAudioDevice(mDevice, 0);
    return true;
}

void SDLAudioPlayer::DoClose() {
    if (mDevice == 0) return;
    SDL_PauseAudioDevice(mDevice, 1);
    SDL_CloseAudioDevice(mDevice);
    mDevice = 0;
}

void SDLAudioPlayer::DoPlay(const uint8_t* data, size_t bytes) {
    if (mDevice == 0 || mBuffer.Channels() == 0) return;
    // Rounds down to whole frames: 50 bytes with 6 channels are 25 samples, of which 24 are used.
    const size_t samples = bytes / 2 / mBuffer.Channels() * mBuffer.Channels();
    SDL_LockAudioDevice(mDevice);
    // The bytes may start at an odd address, where reading them as int16_t is undefined, so such
    // input is copied first.
    if (reinterpret_cast<uintptr_t>(data) % alignof(int16_t) == 0) {
        mBuffer.Write(reinterpret_cast<const int16_t*>(data), samples);
    } else {
        std::vector<int16_t> aligned(samples);
        std::memcpy(aligned.data(), data, samples * 2);
        mBuffer.Write(aligned.data(), samples);
    }
    SDL_UnlockAudioDevice(mDevice);
}

void SDLAudioPlayer::DoFlush() {
    if (mDevice == 0) return;
    SDL_LockAudioDevice(mDevice);
    mBuffer.Flush();
    SDL_UnlockAudioDevice(mDevice);
}

void SDLAudioPlayer::Callback(void* userdata, uint8_t* stream, int length) {
    auto* self = static_cast<SDLAudioPlayer*>(userdata);
    std::memset(stream, 0, static_cast<size_t>(length));
    const std::span<int16_t> samples(reinterpret_cast<int16_t*>(stream), static_cast<size_t>(length) / 2);
    self->mBuffer.Render(samples);
    // Applied after the queue, so a change of volume or muting is heard without waiting for
    // buffered sound to play out.
    Sondrel::ApplyOutputGain(samples, Sondrel::OutputVolume.load(), Sondrel::OutputMuted.load());
}

}  // namespace Vorn
