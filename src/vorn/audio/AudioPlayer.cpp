#include "vorn/audio/AudioPlayer.h"

namespace Vorn {

AudioPlayer::AudioPlayer(AudioSettings settings) { (void)settings; }

int AudioPlayer::Buffered() { return 0; }

bool AudioPlayer::IsInitialized() const { return false; }

void AudioPlayer::Play(const uint8_t* data, size_t bytes) {
    (void)data;
    (void)bytes;
}

int AudioPlayer::GetDesiredBuffered() const { return 0; }

void AudioPlayer::Flush() {}

}  // namespace Vorn
