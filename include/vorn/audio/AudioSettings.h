#pragma once

#include <cstdint>

namespace Vorn {

// How stereo input reaches the output device.
enum AudioChannelsSetting : int32_t {
    audioStereo = 0,
    audioMatrix51 = 1,  // stereo decoded into 5.1 by the matrix decoder
    audioRaw51 = 2,     // six-channel output fed with the stereo frames in its front channels
};

// "Stereo", "5.1 Matrix", "5.1 Raw", or "Unknown" for any other value.
const char* AudioChannelsSettingName(int32_t setting);

struct AudioSettings {
    int32_t SampleRate = 0;       // frames per second
    int32_t SampleLength = 0;     // stored and reported only
    int32_t DesiredBuffered = 0;  // frames buffered before output starts
    // An AudioChannelsSetting; kept as a plain integer since any value is accepted (others play stereo).
    int32_t AudioChannels = audioStereo;
};

}  // namespace Vorn
