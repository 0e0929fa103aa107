// The endpoint the WASAPI player opens on this platform: its stream is a ring of the endpoint's
// buffer size, drained by SDL's audio thread; padding is the frames not yet handed to SDL.

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include <SDL.h>
#include <spdlog/spdlog.h>

#include "vorn/audio/AudioClient.h"
#include "vorn/audio/HResultException.h"

namespace Vorn {
namespace {

// Narrowing to 32 bits first makes the code negative even where long has 64 bits.
constexpr long kHResultNotStopped = static_cast<int32_t>(0x88890005u);

// Two threads meet here: the caller's adds frames at the tail of mRing, SDL's removes them at the
// head. While a device is open its lock covers mRead and mCount, and mCount stays between 0 and
// mBufferFrames.
class SdlAudioClient final : public AudioClient {
public:
    SdlAudioClient() {
        // SDL counts subsystem initialisations, so a successful constructor is balanced by the
        // quit in the destructor; when this throws, no destructor runs and no quit is owed.
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            SPDLOG_ERROR("SDL audio endpoint: {}", SDL_GetError());
            throw HResultException(kHResultFail);
        }
    }

    ~SdlAudioClient() override {
        Close();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    void SetDefaultDeviceChangedCallback(DefaultDeviceChanged callback) override {
        // SDL 2.26 reports no default-device change, so the callback is kept and never called.
        std::lock_guard lock(mCallbackMutex);
        mCallback = std::move(callback);
    }

    uint32_t Open(int rate, int channels, int64_t bufferDuration100ns) override {
        // Closing comes before the checks, so a refused Open also ends the previous stream. With
        // the old device gone, no callback can read mRing while it is resized below.
        Close();
        if (rate <= 0 || channels <= 0 || channels > 8 || bufferDuration100ns <= 0) throw HResultException(kHResultFail);
        // The duration is in units of 100 ns: 48000 Hz and 2,000,000 units (200 ms) give 9600
        // frames.
        const uint64_t frames = static_cast<uint64_t>(rate) * static_cast<uint64_t>(bufferDuration100ns) / 10'000'000;
        // With at most 8 channels, this bound keeps frames times channels within 32 bits.
        if (frames == 0 || frames > UINT32_MAX / 8) throw HResultException(kHResultFail);
        mChannels = static_cast<uint32_t>(channels);
        mBufferFrames = static_cast<uint32_t>(frames);
        mRing.assign(static_cast<size_t>(mBufferFrames) * mChannels, 0);
        mRead = 0;
        mCount = 0;
        SDL_AudioSpec want{};
        want.freq = rate;
        want.format = AUDIO_S16LSB;
        want.channels = static_cast<Uint8>(channels);
        want.samples = 512;
        want.callback = &SdlAudioClient::Callback;
        want.userdata = this;
        SDL_AudioSpec have{};
        // Allowing no changes makes SDL convert to the hardware's format itself, so Callback can
        // count on 16-bit samples in the requested channel count. The device opens paused.
        mDevice = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (mDevice == 0) {
            SPDLOG_ERROR("SDL audio endpoint: {}", SDL_GetError());
            throw HResultException(kHResultDeviceInvalidated);
        }
        mRunning = false;
        return mBufferFrames;
    }

    void Close() override {
        if (mDevice == 0) return;
        SDL_PauseAudioDevice(mDevice, 1);
        SDL_CloseAudioDevice(mDevice);
        mDevice = 0;
        mRunning = false;
    }

    uint32_t GetCurrentPadding() override {
        RequireOpen();
        SDL_LockAudioDevice(mDevice);
        const uint32_t count = mCount;
        SDL_UnlockAudioDevice(mDevice);
        return count;
    }

    int16_t* GetBuffer(uint32_t frames) override {
        // Padding is at most the buffer size, so the subtraction can't wrap. Playback only lowers
        // the padding, so the room found here still exists at ReleaseBuffer.
        if (frames > mBufferFrames - GetCurrentPadding()) throw HResultException(kHResultBufferTooLarge);
        // The caller fills contiguous memory without holding the device lock; ReleaseBuffer deals
        // with the ring's wrap.
        mStaging.resize(static_cast<size_t>(frames) * mChannels);
        return mStaging.data();
    }

    void ReleaseBuffer(uint32_t frames) override {
        RequireOpen();
        const size_t n = std::min<size_t>(frames, mStaging.size() / mChannels);
        SDL_LockAudioDevice(mDevice);
        for (size_t f = 0; f < n && mCount < mBufferFrames; ++f) {
            // The first free slot follows the queued frames: with 9600 slots, mRead 9500 and
            // mCount 200, it is 9700 % 9600 = 100.
            const size_t slot = (static_cast<size_t>(mRead) + mCount) % mBufferFrames;
            std::memcpy(&mRing[slot * mChannels], &mStaging[f * mChannels], mChannels * sizeof(int16_t));
            ++mCount;
        }
        SDL_UnlockAudioDevice(mDevice);
    }

    void Start() override {
        RequireOpen();
        SDL_PauseAudioDevice(mDevice, 0);
        mRunning = true;
    }

    void Stop() override {
        RequireOpen();
        SDL_PauseAudioDevice(mDevice, 1);
        mRunning = false;
    }

    void Reset() override {
        RequireOpen();
        if (mRunning) throw HResultException(kHResultNotStopped);
        SDL_LockAudioDevice(mDevice);
        // The old samples stay in mRing, but an mCount of 0 puts them out of reach.
        mRead = 0;
        mCount = 0;
        SDL_UnlockAudioDevice(mDevice);
    }

private:
    void RequireOpen() const {
        if (mDevice == 0) throw HResultException(kHResultNotInitialized);
    }

    // SDL's audio thread, under the device lock.
    static void Callback(void* userdata, uint8_t* stream, int length) {
        auto* self = static_cast<SdlAudioClient*>(userdata);
        // Silence goes in first, so when the ring runs out the rest of the block is quiet.
        std::memset(stream, 0, static_cast<size_t>(length));
        auto* out = reinterpret_cast<int16_t*>(stream);
        const size_t frames = static_cast<size_t>(length) / 2 / self->mChannels;
        for (size_t f = 0; f < frames && self->mCount > 0; ++f) {
            std::memcpy(out + f * self->mChannels, &self->mRing[static_cast<size_t>(self->mRead) * self->mChannels],
                        self->mChannels * sizeof(int16_t));
            self->mRead = (self->mRead + 1) % self->mBufferFrames;
            --self->mCount;
        }
    }

    SDL_AudioDeviceID mDevice = 0;
    uint32_t mChannels = 2;
    uint32_t mBufferFrames = 0;
    std::vector<int16_t> mRing;
    uint32_t mRead = 0;
    uint32_t mCount = 0;
    bool mRunning = false;
    std::vector<int16_t> mStaging;
    std::mutex mCallbackMutex;
    DefaultDeviceChanged mCallback;
};

}  // namespace

std::unique_ptr<AudioClient> CreateSdlAudioClient() { return std::make_unique<SdlAudioClient>(); }

}  // namespace Vorn
