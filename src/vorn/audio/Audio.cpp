#include "vorn/audio/Audio.h"

#include <spdlog/spdlog.h>

namespace Vorn {

Audio::Audio(AudioSettings settings) : mAudioSettings(settings) {}

Audio::~Audio() { SPDLOG_TRACE("destruct audio"); }

bool Audio::Init() {
    if (!mUnavailableReported) {
        mUnavailableReported = true;
        SPDLOG_WARN("audio output is not available in this build");
    }
    return false;
}

std::shared_ptr<AudioPlayer> Audio::GetAudioPlayer() { return nullptr; }

}  // namespace Vorn
