/*
 * Every playback hook is an empty body or a constant, so nothing ever queues and the backlog reads
 * zero after any play.
 */
#pragma once

#include "vorn/audio/AudioPlayer.h"

namespace Vorn {

// Opens always and discards everything.
class NullAudioPlayer final : public AudioPlayer {
public:
    using AudioPlayer::AudioPlayer;
    ~NullAudioPlayer() override;

    int Buffered() override { return 0; }

protected:
    bool DoInit() override { return true; }
    void DoClose() override {}
    void DoPlay(const uint8_t*, size_t) override {}
    void DoFlush() override {}
};

}  // namespace Vorn
