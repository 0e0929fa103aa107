/*
 * Chooses the audio backend and channel layout from the configuration and keeps one AudioPlayer
 * running for them. Init reads both settings, and a backend change goes through
 * SetCurrentAudioBackend, which saves the choice and then has InitAudioPlayer replace the player.
 * A player that fails to start gives way to NullAudioPlayer, so the current backend can differ
 * from the saved one. mAudioSettings holds what the next player is built with and is updated along
 * with the running player.
 */
#include "vorn/audio/Audio.h"

#include <string>

#include <spdlog/spdlog.h>

#include "vorn/Context.h"
#include "vorn/audio/NullAudioPlayer.h"
#include "vorn/audio/SDLAudioPlayer.h"
#include "vorn/audio/WasapiAudioPlayer.h"
#include "vorn/config/Config.h"

namespace Vorn {
namespace {

constexpr const char* kBackendKey = "Window.AudioBackend";
constexpr const char* kChannelsKey = "CVars.gAudioChannelsSetting";

// Numbers that match no known layout become stereo, so a wrong entry in the configuration can't
// reach a player.
AudioChannelsSetting MapChannelsSetting(int32_t value) {
    if (value == audioMatrix51) return audioMatrix51;
    if (value == audioRaw51) return audioRaw51;
    return audioStereo;
}

// The result is never null but not started yet. CoreAudio has a configuration text but no player
// here, so it lands in the default case.
std::shared_ptr<AudioPlayer> MakePlayer(AudioBackend backend, const AudioSettings& settings) {
    switch (backend) {
        case AudioBackend::Wasapi:
            return std::make_shared<WasapiAudioPlayer>(settings);
        case AudioBackend::Sdl:
            return std::make_shared<SDLAudioPlayer>(settings);
        default:
            return std::make_shared<NullAudioPlayer>(settings);
    }
}

}  // namespace

const char* AudioBackendConfigText(AudioBackend backend) {
    switch (backend) {
        case AudioBackend::Wasapi:
            return "wasapi";
        case AudioBackend::Sdl:
            return "sdl";
        case AudioBackend::CoreAudio:
            return "coreaudio";
        case AudioBackend::Null:
            return "null";
        default:
            return "";
    }
}

Audio::Audio(AudioSettings settings) : mAudioSettings(settings) {}

Audio::~Audio() {
    SPDLOG_TRACE("destruct audio");
    mConfig.reset();
    mAvailableAudioBackends.reset();
    mAudioPlayer.reset();
}

// Without a context there is no configuration, and the built-in defaults apply. True means that a
// player object exists, which may be the null player.
bool Audio::Init() {
    Context* context = Context::GetRawInstance();
    mConfig = context != nullptr ? context->GetConfig() : nullptr;
    mAvailableAudioBackends = std::make_shared<std::vector<AudioBackend>>(
        std::vector<AudioBackend>{AudioBackend::Wasapi, AudioBackend::Sdl, AudioBackend::Null});
    SetCurrentAudioBackend(GetSavedAudioBackend());
    const AudioChannelsSetting saved = GetSavedAudioChannelsSetting();
    // The first player was started with the constructor's layout. If the saved one differs, it is
    // changed on that player, which closes and reopens its output.
    if (saved != mAudioSettings.AudioChannels) {
        mAudioSettings.AudioChannels = saved;
        if (mAudioPlayer) mAudioPlayer->SetAudioChannels(saved);
    }
    return mAudioPlayer != nullptr;
}

void Audio::InitAudioPlayer() {
    // The assignment drops the previous player before Init opens an output, so the two don't
    // compete for a device unless a caller still holds the old one.
    mAudioPlayer = MakePlayer(mAudioBackend, mAudioSettings);
    if (mAudioPlayer->Init()) return;
    // One failed start (no sound server, a busy device) must not silence later starts: the null
    // player serves this run only and the saved entry stays as it is.
    SPDLOG_ERROR("Failed to start the \"{}\" audio backend; this run plays no sound",
                 AudioBackendConfigText(mAudioBackend));
    // Set directly, after the log line has used the old value: SetCurrentAudioBackend would write
    // "null" to the configuration.
    mAudioBackend = AudioBackend::Null;
    mAudioPlayer = MakePlayer(AudioBackend::Null, mAudioSettings);
    mAudioPlayer->Init();
}

AudioBackend Audio::GetCurrentAudioBackend() { return mAudioBackend; }

// The choice is saved before the start is tried, so it is kept even if the backend fails in this
// run.
void Audio::SetCurrentAudioBackend(AudioBackend backend) {
    mAudioBackend = backend;
    if (mConfig) {
        mConfig->SetString(kBackendKey, AudioBackendConfigText(backend));
        mConfig->Save();
    }
    InitAudioPlayer();
}

AudioBackend Audio::GetSavedAudioBackend() {
    const std::string value = mConfig ? mConfig->GetString(kBackendKey, "") : std::string();
    if (value == "wasapi") return AudioBackend::Wasapi;
    if (value == "sdl") return AudioBackend::Sdl;
    if (value == "coreaudio") return AudioBackend::CoreAudio;
    if (value == "null") return AudioBackend::Null;
    // An old name is rewritten in the configuration, so this getter can also write. mConfig can't
    // be null here, because without it the value is empty.
    if (value == "pulse") {
        mConfig->SetString(kBackendKey, "sdl");
        mConfig->Save();
        return AudioBackend::Sdl;
    }
    SPDLOG_TRACE("Could not find AudioBackend matching value from config file ({}). Returning default AudioBackend.",
                 value);
    // SDL is this platform's own output.
    constexpr AudioBackend kDefault = AudioBackend::Sdl;
    // Separates an entry with an unknown value from a missing one. For "foo" the replacement by
    // "sdl" is noted; a missing entry gets the default without a note.
    if (mConfig && mConfig->Holds(kBackendKey)) {
        mConfig->NoteReplaced(kBackendKey, std::string("\"") + AudioBackendConfigText(kDefault) + "\"");
    }
    return kDefault;
}

AudioChannelsSetting Audio::GetAudioChannels() const { return MapChannelsSetting(mAudioSettings.AudioChannels); }

// Changes the running player and the settings for later players, but writes nothing to the
// configuration.
void Audio::SetAudioChannels(AudioChannelsSetting setting) {
    if (setting == mAudioSettings.AudioChannels) return;
    mAudioSettings.AudioChannels = setting;
    if (mAudioPlayer) mAudioPlayer->SetAudioChannels(setting);
}

AudioChannelsSetting Audio::GetSavedAudioChannelsSetting() {
    return MapChannelsSetting(mConfig ? mConfig->GetInt(kChannelsKey, 3) : 3);
}

std::shared_ptr<AudioPlayer> Audio::GetAudioPlayer() { return mAudioPlayer; }

std::shared_ptr<std::vector<AudioBackend>> Audio::GetAvailableAudioBackends() { return mAvailableAudioBackends; }

}  // namespace Vorn
