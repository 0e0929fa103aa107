#pragma once

// The "dsp::DSP" service's state inside the services object. The audio-frame clock it schedules
// (running flag, next frame tick, pending frames) belongs to the system clock.

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace TavroNativeGame {

struct NativeA32CtrKernelObject;

inline constexpr std::uint32_t kDspInterruptTypes = 3;
inline constexpr std::uint32_t kDspPipeChannels = 8;
// One second of guest clock in audio frames: frames due longer ago than that are dropped rather than
// mixed, so a large clock jump costs one bounded catch-up.
inline constexpr std::uint32_t kDspMaxFramesPerTake = 205;

struct NativeA32CtrDspState {
    std::vector<std::uint8_t> dsp_component;  // the last loaded firmware component
    std::uint16_t dsp_program_mask = 0;
    std::uint16_t dsp_data_mask = 0;
    std::uint16_t dsp_semaphore_mask = 0;
    std::uint16_t dsp_semaphore_value = 0;
    // [interrupt type][channel]; empty where nothing is registered
    std::array<std::array<std::shared_ptr<NativeA32CtrKernelObject>, kDspPipeChannels>, kDspInterruptTypes>
        dsp_interrupt_events;
    std::shared_ptr<NativeA32CtrKernelObject> dsp_semaphore_event;
    // bytes the firmware side has for the title, per pipe channel
    std::array<std::deque<std::uint8_t>, kDspPipeChannels> dsp_pipe_output;
};

}  // namespace TavroNativeGame
