#pragma once

// The "hid:USER" service's records: its state inside the services object, the counters the session
// and the run summary read, and the result of one scheduler run.

#include <array>
#include <cstdint>
#include <memory>

namespace TavroNativeGame {

struct NativeA32CtrKernelObject;

struct NativeA32CtrHidRuntimeProfile {
    bool shared_memory_mapped = false;  // at the last AdvanceHidToCurrentTick
    std::uint64_t samples_written = 0;  // pad-and-touch samples
    std::uint64_t event_batches_signaled = 0;
    std::uint64_t accelerometer_samples_written = 0;
    std::uint64_t gyroscope_samples_written = 0;
    std::uint64_t last_sample_tick = 0;
    std::uint32_t last_buttons = 0;  // pad state word: buttons and circle-pad directions
    std::uint32_t last_additions = 0;
    std::uint32_t last_removals = 0;
    std::int16_t last_circle_pad_x = 0;
    std::int16_t last_circle_pad_y = 0;
    std::array<std::int16_t, 3> last_accelerometer{};
    std::array<std::int16_t, 3> last_gyroscope{};
    std::uint32_t next_pad_index = 0;
    std::uint32_t next_accelerometer_index = 0;
    std::uint32_t next_gyroscope_index = 0;

    bool operator==(const NativeA32CtrHidRuntimeProfile&) const = default;
};

// Status of AdvanceHidToCurrentTick.
inline constexpr std::uint8_t kHidAdvanceUnavailable = 0;  // block absent or unmapped, or pad events missing
inline constexpr std::uint8_t kHidAdvanceNothingDue = 1;
inline constexpr std::uint8_t kHidAdvanceSignalled = 2;
inline constexpr std::uint8_t kHidAdvanceWriteFailed = 3;

struct NativeA32CtrHidAdvanceResult {
    std::uint8_t status = kHidAdvanceUnavailable;
    std::uint32_t pad_samples = 0;  // saturating
    std::uint32_t accelerometer_samples = 0;
    std::uint32_t gyroscope_samples = 0;
    bool signalled = false;
};

// Sampling periods in guest ticks (234, 104 and 101 samples a second) and ring lengths of the block.
inline constexpr std::uint64_t kHidPadPeriod = 1145777;
inline constexpr std::uint64_t kHidAccelerometerPeriod = 2577998;
inline constexpr std::uint64_t kHidGyroscopePeriod = 2654572;

// The HID members of the services object.
struct NativeA32CtrHidState {
    std::shared_ptr<NativeA32CtrKernelObject> hid_shared_memory;
    // pad/touch 1, pad/touch 2, accelerometer, gyroscope, debug pad
    std::array<std::shared_ptr<NativeA32CtrKernelObject>, 5> hid_events;
    std::uint64_t next_hid_pad_tick = 0;  // u64 maximum once the schedule ran out of range
    std::uint64_t next_hid_accelerometer_tick = 0;
    std::uint64_t next_hid_gyroscope_tick = 0;
    std::uint32_t next_hid_pad_index = 0;  // 0-7
    std::uint32_t next_hid_touch_index = 0;
    std::uint32_t next_hid_accelerometer_index = 0;
    std::uint32_t next_hid_gyroscope_index = 0;  // 0-31
    bool hid_schedule_initialized = false;
    bool hid_accelerometer_schedule_initialized = false;
    bool hid_gyroscope_schedule_initialized = false;
    std::uint32_t hid_accelerometer_enable_count = 0;
    std::uint32_t hid_gyroscope_enable_count = 0;
    NativeA32CtrHidRuntimeProfile hid_runtime_profile;
};

}  // namespace TavroNativeGame
