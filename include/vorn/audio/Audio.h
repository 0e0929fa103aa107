#pragma once

#include <memory>

#include "vorn/audio/AudioPlayer.h"
#include "vorn/audio/AudioSettings.h"

namespace Vorn {

// The audio service. This build has no output backend: Init makes no player and reports false;
// the settings are kept and no configuration key is read or written.
class Audio {
public:
    explicit Audio(AudioSettings settings);
    ~Audio();

    bool Init();
    std::shared_ptr<AudioPlayer> GetAudioPlayer();

private:
    AudioSettings mAudioSettings;
    bool mUnavailableReported = false;
};

}  // namespace Vorn
