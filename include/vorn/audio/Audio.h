#pragma once

#include <memory>
#include <vector>

#include "vorn/audio/AudioPlayer.h"
#include "vorn/audio/AudioSettings.h"

namespace Vorn {

class Config;

enum class AudioBackend : int32_t {
    Wasapi = 0,
    Sdl = 1,
    CoreAudio = 2,
    Null = 3,
};

// "wasapi", "sdl", "coreaudio", "null", or "" for any other value.
const char* AudioBackendConfigText(AudioBackend backend);

// The audio service: picks the backend from "Window.AudioBackend", keeps the choice in the
// configuration file, and owns the one player. Main thread only.
class Audio {
public:
    explicit Audio(AudioSettings settings);
    ~Audio();
    Audio(const Audio&) = delete;
    Audio& operator=(const Audio&) = delete;

    // Builds the player for the saved backend and applies the saved channel setting. True once a
    // player exists (the null player when the chosen backend cannot start).
    bool Init();
    void InitAudioPlayer();

    AudioBackend GetCurrentAudioBackend();
    void SetCurrentAudioBackend(AudioBackend backend);
    AudioBackend GetSavedAudioBackend();

    AudioChannelsSetting GetAudioChannels() const;
    void SetAudioChannels(AudioChannelsSetting setting);
    AudioChannelsSetting GetSavedAudioChannelsSetting();

    std::shared_ptr<AudioPlayer> GetAudioPlayer();
    std::shared_ptr<std::vector<AudioBackend>> GetAvailableAudioBackends();

private:
    std::shared_ptr<AudioPlayer> mAudioPlayer;
    AudioBackend mAudioBackend = AudioBackend::Null;
    AudioSettings mAudioSettings;
    std::shared_ptr<std::vector<AudioBackend>> mAvailableAudioBackends;
    std::shared_ptr<Config> mConfig;
};

}  // namespace Vorn
