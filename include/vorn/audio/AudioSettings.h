#pragma once

#include <cstdint>

namespace Vorn {

struct AudioSettings {
    int32_t SampleRate = 0;       // frames per second
    int32_t SampleLength = 0;     // samples per output buffer
    int32_t DesiredBuffered = 0;  // frames buffered before output starts
    int32_t AudioChannels = 0;    // channel setting, 0 stereo
};

}  // namespace Vorn
