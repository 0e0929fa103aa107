#pragma once

#include <cstdint>

#include "vorn/audio/AudioPlayer.h"
#include "vorn/audio/PcmBuffer.h"

namespace Vorn {

// Plays through an SDL audio device: the main thread queues frames into the ring under the device
// lock, SDL's audio thread renders them with the user's output volume.
class SDLAudioPlayer final : public AudioPlayer {
public:
    explicit SDLAudioPlayer(AudioSettings settings);
    ~SDLAudioPlayer() override;

    int Buffered() override;
    uint64_t OutputUnderruns() const override;

protected:
    bool DoInit() override;
    void DoClose() override;
    void DoPlay(const uint8_t* data, size_t bytes) override;
    void DoFlush() override;

private:
    static void Callback(void* userdata, uint8_t* stream, int length);

    Sondrel::PcmBuffer mBuffer;
    uint32_t mDevice = 0;
    int mOutputChannels = 2;
    bool mSdlAudioHeld = false;  // one SDL audio subsystem reference, released by the destructor
};

}  // namespace Vorn
