#pragma once

// Statistics the run summary gathers while the run goes: the host audio output of each refresh and
// the guest's input consumers of each host frame. This build writes no run summary, so both count
// nothing.

#include <cstdint>

namespace TavroNativeGame {
class NativeA32Memory;
}  // namespace TavroNativeGame

namespace TavroA32Window {

class NativeAudioOutputDiagnostics {
public:
    void Observe(std::uint32_t guestFrame, std::int32_t bufferedBefore, std::int32_t bufferedAfter,
                 std::uint64_t stereoFrames, std::int32_t desiredBuffered);
};

class NativeInputConsumerDiagnostics {
public:
    void Observe(TavroNativeGame::NativeA32Memory& memory, std::uint64_t refreshCount);
};

}  // namespace TavroA32Window
