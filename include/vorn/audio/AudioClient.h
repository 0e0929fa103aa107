#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace Vorn {

// A shared-mode render endpoint on the default output device, as the WASAPI player uses it. Every
// operation reports failure by throwing HResultException.
class AudioClient {
public:
    enum class Flow { Render, Capture };
    enum class Role { Console, Multimedia, Communications };
    // Called on a thread of the endpoint's own when the default device changes.
    using DefaultDeviceChanged = std::function<void(Flow, Role)>;

    virtual ~AudioClient() = default;

    // An empty callback unregisters; once it returns, no call of the previous callback is running
    // or will start.
    virtual void SetDefaultDeviceChangedCallback(DefaultDeviceChanged callback) = 0;

    // Opens a stream of 16-bit PCM frames on the current default device, stopped; any earlier
    // stream is closed first. Returns the endpoint buffer size in frames.
    virtual uint32_t Open(int rate, int channels, int64_t bufferDuration100ns) = 0;
    virtual void Close() = 0;
    // Frames written and not yet played.
    virtual uint32_t GetCurrentPadding() = 0;
    // Room for frames at the end of the endpoint buffer, valid until ReleaseBuffer.
    virtual int16_t* GetBuffer(uint32_t frames) = 0;
    virtual void ReleaseBuffer(uint32_t frames) = 0;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    // Drops every frame written; the stream must be stopped.
    virtual void Reset() = 0;
};

// This platform's endpoint: a stream rendered into the default SDL audio device.
std::unique_ptr<AudioClient> CreateSdlAudioClient();

}  // namespace Vorn
