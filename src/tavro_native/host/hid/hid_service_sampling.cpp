// The HID shared-memory block: pad-and-touch, accelerometer and gyroscope samples, and the scheduler
// that writes every sample due by the guest clock and signals the title's events.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/host/kernel/guest_words.h"
#include "tavro_native/host/native_a32_ctr_host_services.h"

namespace TavroNativeGame {
namespace {

// Offsets in the block.
constexpr std::uint64_t kPadTick = 0x000;
// Tick of the slot-0 write before the latest one. On an unbroken schedule the two stamps are one
// trip round the ring apart, 8 * 1145777 = 9166216 ticks.
constexpr std::uint64_t kPadPreviousTick = 0x008;
constexpr std::uint64_t kPadLatestSlot = 0x010;
constexpr std::uint64_t kPadLatestState = 0x01C;
// Eight entries of 16 bytes end at 0x0A8, exactly where the touch section starts, so the ring
// cannot grow without moving what follows.
constexpr std::uint64_t kPadRing = 0x028;  // 16-byte entries
constexpr std::uint64_t kTouchTick = 0x0A8;
constexpr std::uint64_t kTouchPreviousTick = 0x0B0;
constexpr std::uint64_t kTouchLatestSlot = 0x0B8;
// Eight entries of 8 bytes end at 0x108, the start of the accelerometer section.
constexpr std::uint64_t kTouchRing = 0x0C8;  // 8-byte entries

// Offsets are from the start of the block. The ring length sits beside them because slot wrapping
// and catch-up must agree on it.
struct SensorLayout {
    std::uint64_t tick;
    std::uint64_t previous_tick;
    std::uint64_t latest_slot;
    std::uint64_t raw;
    std::uint64_t ring;  // 6-byte entries
    std::uint32_t ring_length;
};
// The ring ends at 0x128 + 8 * 6 = 0x158, where the gyroscope section begins.
constexpr SensorLayout kAccelerometerLayout{0x108, 0x110, 0x118, 0x120, 0x128, 8};
constexpr SensorLayout kGyroscopeLayout{0x158, 0x160, 0x168, 0x170, 0x178, 32};
constexpr std::uint32_t kPadRingLength = 8;

constexpr float kAccelerometerCountsPerG = 512.0f;
constexpr std::uint32_t kHidButtonMask = 0x3FFF;
constexpr std::uint32_t kPadRight = 1u << 28;
constexpr std::uint32_t kPadLeft = 1u << 29;
constexpr std::uint32_t kPadUp = 1u << 30;
constexpr std::uint32_t kPadDown = 1u << 31;
// A radius of 40 squared, which spares a square root. The comparison is strict, so (40, 0) and
// (24, 32) still count as centred.
constexpr std::int32_t kCirclePadDeadZoneSquared = 1600;
constexpr float kTan60 = 1.7320509f;
constexpr float kTan30 = 0.57735026f;

constexpr std::uint64_t kMaxTick = std::numeric_limits<std::uint64_t>::max();

// Takes a wide value so that doubling or negating -32768 can be done first and limited afterwards:
// 65536 becomes 32767.
std::int16_t Clamp16(std::int64_t value) {
    return static_cast<std::int16_t>(std::clamp<std::int64_t>(value, -32768, 32767));
}

// Buttons in the low 14 bits, circle-pad directions in the top four; a diagonal between 30 and 60
// degrees sets both of its directions.
std::uint32_t PadStateWord(const Quarrow::Input::HidState& input) {
    std::uint32_t word = input.buttons & kHidButtonMask;
    const std::int32_t x = input.circle_pad_x;
    const std::int32_t y = input.circle_pad_y;
    if (x * x + y * y > kCirclePadDeadZoneSquared) {
        // A vertical push has no finite slope, so x == 0 is handled apart from the division.
        const float ratio = x == 0 ? std::numeric_limits<float>::infinity()
                                   : std::fabs(static_cast<float>(y) / static_cast<float>(x));
        // For (100, 20) the ratio is 0.2 and only right is set; for (100, 100) it is 1 and right
        // and up are set; for (20, -100) it is 5 and only down is set.
        if (x != 0 && ratio < kTan60) {
            word |= x > 0 ? kPadRight : kPadLeft;
        }
        // y cannot be zero here: with x == 0 the dead-zone test has ruled it out, and otherwise
        // the ratio would be 0. The else case is therefore truly down.
        if (x == 0 || ratio > kTan30) {
            word |= y > 0 ? kPadUp : kPadDown;
        }
    }
    return word;
}

std::int16_t SensorCounts(float value, float counts_per_unit) {
    // NaN would pass through the clamp, and converting it to an integer is undefined; infinities
    // also become 0 instead of full scale.
    if (!std::isfinite(value)) {
        return 0;
    }
    // Rounded and limited as a double, before narrowing. At 512 counts per unit, 1.0 gives 512,
    // while 100.0 gives 51200 and is cut to 32767.
    const double scaled = std::round(static_cast<double>(value) * static_cast<double>(counts_per_unit));
    return static_cast<std::int16_t>(std::clamp(scaled, -32768.0, 32767.0));
}

// Moves the u64 at `tick` to `previous` and stamps `tick`: done whenever slot 0 of a ring is written.
bool StampRingTick(NativeA32Memory& memory, std::uint64_t base, std::uint64_t tick_offset,
                   std::uint64_t previous_offset, std::uint64_t tick) {
    std::uint64_t old = 0;
    // The order matters: the old stamp must be copied to the previous field before the new one
    // replaces it. A failed step stops the chain.
    return ReadGuestU64(memory, base + tick_offset, &old) && WriteHostU64(memory, base + previous_offset, old) &&
           WriteHostU64(memory, base + tick_offset, tick);
}

std::array<std::uint8_t, 6> SensorEntry(const std::array<std::int16_t, 3>& values) {
    std::array<std::uint8_t, 6> bytes{};
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

std::uint32_t SaturatingAdd(std::uint32_t count, std::uint64_t more) {
    // The addition is done in 64 bits, so the limit is applied before anything can wrap.
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(count + more, 0xFFFFFFFFu));
}

// Writes every sample due by `now`, one period apart from `next_tick`. A catch-up of more than two
// rings passes over the samples that later ones in this same call overwrite: any two ring lengths of
// consecutive samples write every slot, and every slot-0 tick stamp, exactly twice, so the block ends
// as if each sample had been written.
template <typename Write, typename Skip>
bool RunSchedule(std::uint64_t& next_tick, std::uint64_t now, std::uint64_t period, std::uint32_t ring_length,
                 std::uint32_t& written, Write write, Skip skip) {
    // next_tick names the first sample not yet written. It moves only after a successful write, so
    // after a failure the next call retries the same sample.
    while (next_tick <= now) {
        if (!write(next_tick)) {
            return false;
        }
        written = SaturatingAdd(written, 1);
        // Adding the period would wrap to a small tick that looks long overdue, so the schedule is
        // parked at the maximum instead.
        if (next_tick > kMaxTick - period) {
            next_tick = kMaxTick;
            return true;
        }
        next_tick += period;
        if (next_tick > now) {
            break;
        }
        // The break above guarantees next_tick <= now, so the subtraction cannot wrap. With period
        // 10, ring length 8, now 200 and a first write at 0, next_tick is 10 and 20 samples are
        // due; 16 are kept, 4 are skipped and writing resumes at 50.
        const std::uint64_t due = (now - next_tick) / period + 1;
        // The second round also matters for button edges. The first kept pad sample is compared
        // with a slot that may hold an older state; eight samples later its slot is rewritten,
        // using a neighbour from this call.
        const std::uint64_t kept = 2ull * ring_length;
        if (due > kept) {
            const std::uint64_t skipped = due - kept;
            // The callback must move the ring index by the same number, or the remaining samples
            // would land in other slots than an unskipped run would use.
            skip(skipped);
            written = SaturatingAdd(written, skipped);
            next_tick += skipped * period;  // stays at or below now
        }
    }
    return true;
}

std::uint32_t AdvanceIndex(std::uint32_t index, std::uint64_t steps, std::uint32_t ring_length) {
    // Both parts are reduced before they are added, so a huge step count cannot overflow: index 6
    // and 20 steps in a ring of 8 give 6 + 4 = 10, then slot 2.
    return static_cast<std::uint32_t>((index % ring_length + steps % ring_length) % ring_length);
}

}  // namespace

// Writes one pad entry and one touch entry. Returns false when the block is absent or unmapped, or
// when guest memory refuses an access; indices and profile then stay as they were, so RunSchedule
// can repeat the sample.
bool NativeA32CtrHostServices::WriteHidSample(NativeA32Memory& memory, const Quarrow::Input::HidState& input,
                                              std::uint64_t tick) {
    if (hid_.hid_shared_memory == nullptr || !hid_.hid_shared_memory->mapped_address.has_value()) {
        return false;
    }
    const std::uint64_t base = *hid_.hid_shared_memory->mapped_address;
    const std::uint32_t p = hid_.next_hid_pad_index % kPadRingLength;
    std::uint32_t previous = 0;
    // Edges are measured against the state held in the block's preceding slot, not against the
    // profile. For slot 0 that is slot 7.
    if (!ReadGuestU32(memory, base + kPadRing + 16ull * ((p + kPadRingLength - 1) % kPadRingLength), &previous)) {
        return false;
    }
    const std::uint32_t current = PadStateWord(input);
    // If the previous state is 0x5 and the current one 0x6, pressed is 0x2 and released is 0x1.
    // Direction bits take part just as buttons do.
    const std::uint32_t pressed = current & ~previous;
    const std::uint32_t released = previous & ~current;

    const std::array<std::uint8_t, 16> entry =
        ButtonRingEntry(current, pressed, released, input.circle_pad_x, input.circle_pad_y);
    if (!WriteHostU32(memory, base + kPadLatestState, current) || !WriteHostU32(memory, base + kPadLatestSlot, p) ||
        !WriteHostBytesAt(memory, base + kPadRing + 16ull * p, entry)) {
        return false;
    }
    if (p == 0 && !StampRingTick(memory, base, kPadTick, kPadPreviousTick, tick)) {
        return false;
    }

    const std::uint32_t q = hid_.next_hid_touch_index % kPadRingLength;
    // Widened to 32 bits because the flag fills the second half of the 8-byte entry, behind the
    // two 16-bit coordinates.
    const std::uint32_t touch_pressed = input.touch_down ? 1 : 0;
    std::array<std::uint8_t, 8> touch{};
    std::memcpy(touch.data(), &input.touch_x, 2);
    std::memcpy(touch.data() + 2, &input.touch_y, 2);
    std::memcpy(touch.data() + 4, &touch_pressed, 4);
    if (!WriteHostU32(memory, base + kTouchLatestSlot, q) ||
        !WriteHostBytesAt(memory, base + kTouchRing + 8ull * q, touch)) {
        return false;
    }
    if (q == 0 && !StampRingTick(memory, base, kTouchTick, kTouchPreviousTick, tick)) {
        return false;
    }

    // Reached only when both sections are written. The two indices advance together here and in
    // the skip callback.
    hid_.next_hid_pad_index = (p + 1) % kPadRingLength;
    hid_.next_hid_touch_index = (q + 1) % kPadRingLength;
    NativeA32CtrHidRuntimeProfile& profile = hid_.hid_runtime_profile;
    ++profile.samples_written;
    profile.last_sample_tick = tick;
    profile.last_buttons = current;
    profile.last_additions = pressed;
    profile.last_removals = released;
    profile.last_circle_pad_x = input.circle_pad_x;
    profile.last_circle_pad_y = input.circle_pad_y;
    profile.next_pad_index = hid_.next_hid_pad_index;
    return true;
}

// Follows the pad writer's contract: false leaves the index and profile unmoved. The ring receives
// the scaled values in input order, while the separate raw field receives a rearranged copy.
bool NativeA32CtrHostServices::WriteHidAccelerometerSample(NativeA32Memory& memory,
                                                           const Quarrow::Input::HidState& input,
                                                           std::uint64_t tick) {
    if (hid_.hid_shared_memory == nullptr || !hid_.hid_shared_memory->mapped_address.has_value()) {
        return false;
    }
    const std::uint64_t base = *hid_.hid_shared_memory->mapped_address;
    const SensorLayout& layout = kAccelerometerLayout;
    const std::array<std::int16_t, 3> values = {SensorCounts(input.accelerometer[0], kAccelerometerCountsPerG),
                                                SensorCounts(input.accelerometer[1], kAccelerometerCountsPerG),
                                                SensorCounts(input.accelerometer[2], kAccelerometerCountsPerG)};
    // Raw values are doubled, with the last two axes swapped and two signs turned: (512, -256,
    // 100) becomes (-1024, -200, -512). Doubling can leave the 16-bit range, hence the clamp.
    const std::array<std::int16_t, 3> raw = {Clamp16(-2 * values[0]), Clamp16(-2 * values[2]),
                                             Clamp16(2 * values[1])};
    const std::uint32_t a = hid_.next_hid_accelerometer_index % layout.ring_length;
    if (!WriteHostU32(memory, base + layout.latest_slot, a) ||
        !WriteHostBytesAt(memory, base + layout.raw, SensorEntry(raw)) ||
        !WriteHostBytesAt(memory, base + layout.ring + 6ull * a, SensorEntry(values))) {
        return false;
    }
    if (a == 0 && !StampRingTick(memory, base, layout.tick, layout.previous_tick, tick)) {
        return false;
    }
    hid_.next_hid_accelerometer_index = (a + 1) % layout.ring_length;
    NativeA32CtrHidRuntimeProfile& profile = hid_.hid_runtime_profile;
    ++profile.accelerometer_samples_written;
    profile.last_accelerometer = values;
    profile.next_accelerometer_index = hid_.next_hid_accelerometer_index;
    return true;
}

bool NativeA32CtrHostServices::WriteHidGyroscopeSample(NativeA32Memory& memory, const Quarrow::Input::HidState& input,
                                                       std::uint64_t tick) {
    if (hid_.hid_shared_memory == nullptr || !hid_.hid_shared_memory->mapped_address.has_value()) {
        return false;
    }
    const std::uint64_t base = *hid_.hid_shared_memory->mapped_address;
    const SensorLayout& layout = kGyroscopeLayout;
    // The guest can request this same coefficient, so the samples and the reported scale must come
    // from one setting. At 10 counts per unit, 2.5 is stored as 25.
    const float counts = config_.gyroscope_raw_to_dps;
    const std::array<std::int16_t, 3> values = {SensorCounts(input.gyroscope[0], counts),
                                                SensorCounts(input.gyroscope[1], counts),
                                                SensorCounts(input.gyroscope[2], counts)};
    // The raw field swaps the last two axes and negates the middle input: (10, 20, 30) becomes
    // (10, 30, -20). Only the negation needs a clamp, since -(-32768) does not fit.
    const std::array<std::int16_t, 3> raw = {values[0], values[2], Clamp16(-static_cast<std::int32_t>(values[1]))};
    const std::uint32_t g = hid_.next_hid_gyroscope_index % layout.ring_length;
    if (!WriteHostU32(memory, base + layout.latest_slot, g) ||
        !WriteHostBytesAt(memory, base + layout.raw, SensorEntry(raw)) ||
        !WriteHostBytesAt(memory, base + layout.ring + 6ull * g, SensorEntry(values))) {
        return false;
    }
    if (g == 0 && !StampRingTick(memory, base, layout.tick, layout.previous_tick, tick)) {
        return false;
    }
    hid_.next_hid_gyroscope_index = (g + 1) % layout.ring_length;
    NativeA32CtrHidRuntimeProfile& profile = hid_.hid_runtime_profile;
    ++profile.gyroscope_samples_written;
    profile.last_gyroscope = values;
    profile.next_gyroscope_index = hid_.next_hid_gyroscope_index;
    return true;
}

// Brings the pad, accelerometer and gyroscope streams up to the current tick in that order, then
// signals once for whatever was written. Each catch-up sample in a call uses the same input.
NativeA32CtrHidAdvanceResult NativeA32CtrHostServices::AdvanceHidToCurrentTick(NativeA32Memory& memory,
                                                                               const Quarrow::Input::HidState& input) {
    NativeA32CtrHidAdvanceResult result;
    NativeA32CtrHidRuntimeProfile& profile = hid_.hid_runtime_profile;
    if (hid_.hid_shared_memory == nullptr) {
        profile.shared_memory_mapped = false;
        return result;
    }
    profile.shared_memory_mapped = hid_.hid_shared_memory->mapped_address.has_value();
    // The two pad events are required because they are signalled below without a null check; the
    // sensor events are optional.
    if (!profile.shared_memory_mapped || hid_.hid_events[0] == nullptr || hid_.hid_events[1] == nullptr) {
        return result;
    }
    result.status = kHidAdvanceNothingDue;
    // Read once, so the three streams catch up to the same moment.
    const std::uint64_t now = system_ticks_;
    // Returns the counts reached so far. No event is signalled on this path, even if an earlier
    // stream has already written samples.
    const auto failed = [&result] {
        result.status = kHidAdvanceWriteFailed;
        return result;
    };

    if (!hid_.hid_schedule_initialized) {
        // Starting at now makes one sample due at once, instead of a backlog reaching back to tick
        // 0.
        hid_.next_hid_pad_tick = now;
        hid_.hid_schedule_initialized = true;
    }
    const bool pad_written = RunSchedule(
        hid_.next_hid_pad_tick, now, kHidPadPeriod, kPadRingLength, result.pad_samples,
        [&](std::uint64_t tick) { return WriteHidSample(memory, input, tick); },
        [&](std::uint64_t skipped) {
            // Skipped samples move both indices and are counted as written, so the totals match a
            // run without skipping.
            hid_.next_hid_pad_index = AdvanceIndex(hid_.next_hid_pad_index, skipped, kPadRingLength);
            hid_.next_hid_touch_index = AdvanceIndex(hid_.next_hid_touch_index, skipped, kPadRingLength);
            profile.samples_written += skipped;
        });
    if (!pad_written) {
        return failed();
    }

    if (HidAccelerometerEnabled()) {
        if (!hid_.hid_accelerometer_schedule_initialized) {
            hid_.next_hid_accelerometer_tick = now;
            hid_.hid_accelerometer_schedule_initialized = true;
        }
        const std::uint32_t ring = kAccelerometerLayout.ring_length;
        const bool written = RunSchedule(
            hid_.next_hid_accelerometer_tick, now, kHidAccelerometerPeriod, ring, result.accelerometer_samples,
            [&](std::uint64_t tick) { return WriteHidAccelerometerSample(memory, input, tick); },
            [&](std::uint64_t skipped) {
                hid_.next_hid_accelerometer_index = AdvanceIndex(hid_.next_hid_accelerometer_index, skipped, ring);
                profile.accelerometer_samples_written += skipped;
            });
        if (!written) {
            return failed();
        }
    } else {
        // Without this reset, the time spent disabled would be filled with samples. The ring index
        // is kept, so new samples follow the old ones.
        hid_.hid_accelerometer_schedule_initialized = false;  // enabling again starts afresh
    }

    // A disabled gyroscope keeps its schedule: enabling again resumes it and catches up.
    if (HidGyroscopeEnabled()) {
        if (!hid_.hid_gyroscope_schedule_initialized) {
            hid_.next_hid_gyroscope_tick = now;
            hid_.hid_gyroscope_schedule_initialized = true;
        }
        const std::uint32_t ring = kGyroscopeLayout.ring_length;
        // If 100 samples are due after a pause, the first is written, 35 are skipped and the last
        // 64, two rings, are written; the result still reports 100.
        const bool written = RunSchedule(
            hid_.next_hid_gyroscope_tick, now, kHidGyroscopePeriod, ring, result.gyroscope_samples,
            [&](std::uint64_t tick) { return WriteHidGyroscopeSample(memory, input, tick); },
            [&](std::uint64_t skipped) {
                hid_.next_hid_gyroscope_index = AdvanceIndex(hid_.next_hid_gyroscope_index, skipped, ring);
                profile.gyroscope_samples_written += skipped;
            });
        if (!written) {
            return failed();
        }
    }

    if (result.pad_samples == 0 && result.accelerometer_samples == 0 && result.gyroscope_samples == 0) {
        return result;
    }
    if (result.pad_samples != 0) {
        // Set to 1, not incremented: a catch-up of many samples leaves one pending signal on each
        // event.
        hid_.hid_events[0]->available_count = 1;
        hid_.hid_events[1]->available_count = 1;
    }
    if (result.accelerometer_samples != 0 && hid_.hid_events[2] != nullptr) {
        hid_.hid_events[2]->available_count = 1;
    }
    if (result.gyroscope_samples != 0 && hid_.hid_events[3] != nullptr) {
        hid_.hid_events[3]->available_count = 1;
    }
    // Runs after all the events are set, so a single wake pass sees the whole batch.
    WakeSynchronizationWaiters();
    ++profile.event_batches_signaled;
    result.status = kHidAdvanceSignalled;
    result.signalled = true;
    return result;
}

}  // namespace TavroNativeGame
