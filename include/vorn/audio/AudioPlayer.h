#pragma once

#include <cstddef>
#include <cstdint>

#include "vorn/audio/AudioSettings.h"

namespace Vorn {

// Host audio output. This build has no output backend: a player is never initialised, plays and
// flushes nothing and reports nothing buffered.
class AudioPlayer {
public:
    explicit AudioPlayer(AudioSettings settings);
    virtual int Buffered();
    virtual ~AudioPlayer() = default;

    bool IsInitialized() const;
    void Play(const uint8_t* data, size_t bytes);
    int GetDesiredBuffered() const;
    void Flush();
};

}  // namespace Vorn
