/*
 * Checks the HID service from its IPC commands down to the bytes it leaves in shared memory.
 * HidFixture opens a session, fetches the block and event handles and maps the block at kHidBlock.
 * Some tests write single samples directly to pin down layout and conversion; others advance the
 * system clock and call AdvanceHidToCurrentTick, which writes the samples that have fallen due and
 * signals their events. Results are then compared with the block, the event objects and the
 * runtime profile.
 */
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "tavro_native/host/service_test_support.h"

namespace host_test {
namespace {

using Quarrow::Input::HidState;
using TavroNativeGame::kCtrTicksPerSecond;
using TavroNativeGame::kHostActionContinue;
using TavroNativeGame::NativeA32CtrHidRuntimeProfile;

constexpr std::uint32_t kHidBlock = 0x10800000;
// Sample periods in system ticks. The three sensors run on separate schedules, so one clock step
// can make samples of one kind due and none of another.
constexpr std::uint64_t kPadPeriod = 1145777;
constexpr std::uint64_t kAccelerometerPeriod = 2577998;
constexpr std::uint64_t kGyroscopePeriod = 2654572;

class HidFixture : public ServiceFixture {
protected:
    void SetUp() override {
        // The base set-up comes first because OpenSession needs a running host.
        ServiceFixture::SetUp();
        session = OpenSession("hid:USER");
    }

    // GetIPCHandles; returns the block handle and the five event handles.
    std::array<std::uint32_t, 6> GetIpcHandles() {
        // The reply header 0x000A0047 announces one plain word and seven translated ones (0x47 = 1
        // << 6 | 7): a descriptor and six handles. The descriptor 0x14000000 holds the handle
        // count less one in its top bits, 5 << 26, so the handles start at word 3.
        const Outcome outcome = Request(session, {0x000A0000});
        EXPECT_EQ(outcome.result.action, kHostActionContinue);
        EXPECT_EQ(Reply(0), 0x000A0047u);
        EXPECT_EQ(Reply(1), 0u);
        EXPECT_EQ(Reply(2), 0x14000000u);
        std::array<std::uint32_t, 6> handles{};
        for (std::uint32_t i = 0; i < 6; ++i) {
            handles[i] = Reply(3 + i);
        }
        return handles;
    }

    // In the returned array, entry 0 is the block, 1 and 2 are the pad events, 3 the
    // accelerometer, 4 the gyroscope and 5 the debug pad. Later tests index it by these positions.
    std::array<std::uint32_t, 6> OpenMappedBlock() {
        const std::array<std::uint32_t, 6> handles = GetIpcHandles();
        MapBlock(handles[0], kHidBlock);
        return handles;
    }

    // Sends any command that takes no parameters, so the tests use it for the disable and query
    // commands as well.
    void Enable(std::uint32_t header) { ASSERT_EQ(Request(session, {header}).result.action, kHostActionContinue); }

    std::vector<std::uint8_t> Block() {
        std::vector<std::uint8_t> bytes(0x1000);
        EXPECT_TRUE(Memory().ReadBytes(kHidBlock, bytes));
        return bytes;
    }

    std::uint32_t session = 0;
};

TEST_F(HidFixture, GetIpcHandlesCreatesTheBlockAndEventsOnceAndHandsOutNewHandles) {
    const std::array<std::uint32_t, 6> first = GetIpcHandles();
    EXPECT_EQ(LastEvent().name, "SendSyncRequest:hid:USER:GetIPCHandles");
    EXPECT_EQ(LastEvent().detail, 0x000A0000u);
    const std::array<const char*, 6> types = {"shared_memory:hid",        "event:hid_pad_touch_1",
                                              "event:hid_pad_touch_2",    "event:hid_accelerometer",
                                              "event:hid_gyroscope",      "event:hid_debug_pad"};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_TRUE(host->IsHandleType(first[i], types[i])) << i;
        EXPECT_EQ(Object(first[i])->available_count, 0) << i;
    }
    EXPECT_EQ(Object(first[0])->file_size, 0x1000u);

    const std::array<std::uint32_t, 6> second = GetIpcHandles();
    for (std::size_t i = 0; i < 6; ++i) {
        // The handle values differ while the objects behind them are the same, so a second caller
        // shares the block and events of the first.
        EXPECT_NE(second[i], first[i]);
        EXPECT_EQ(Object(second[i]), Object(first[i])) << i;
    }
}

TEST_F(HidFixture, GetIpcHandlesWithAnUnwritableReplyClosesTheNewHandles) {
    const std::size_t before = host->Handles().size();
    // A thread pointer whose command buffer runs off the end of the TLS region.
    WriteWords(kTlsBase + kTlsSize - 0x80 + 0x80 - 8, {0x000A0000});
    testing::internal::CaptureStderr();
    // The command buffer starts 0x80 above the thread pointer, here 8 bytes before the end of the
    // TLS region. The one-word request can be read, but the nine-word reply cannot be fitted in,
    // so the call faults after the handles were made and the handle count must return to its old
    // value.
    const Outcome outcome = Svc(kSvcSendSyncRequest, {session}, 0, kTlsBase + kTlsSize - 0x80 - 8);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(outcome.result.action, TavroNativeGame::kHostActionFault);
    EXPECT_EQ(host->Handles().size(), before);
}

TEST_F(HidFixture, MotionSensorEnableCountsAndGyroscopeParameters) {
    // Disabling at a count of 0 is refused, so the count cannot drop below zero.
    Refused(session, {0x00120000});  // DisableAccelerometer with a count of 0
    Refused(session, {0x00140000});
    Enable(0x00110000);
    EXPECT_EQ(Reply(0), 0x00110040u);
    EXPECT_EQ(LastEvent().name, "SendSyncRequest:hid:USER:EnableAccelerometer");
    EXPECT_EQ(LastEvent().detail, 1u);
    Enable(0x00110000);
    // For these commands the event detail is the enable count after the call. Two enables and one
    // disable leave 1, and the sensor stays on until the count reaches 0.
    EXPECT_EQ(LastEvent().detail, 2u);
    Enable(0x00120000);
    EXPECT_EQ(Reply(0), 0x00120040u);
    EXPECT_EQ(LastEvent().detail, 1u);
    EXPECT_TRUE(host->HidAccelerometerEnabled());
    EXPECT_FALSE(host->HidGyroscopeEnabled());
    Enable(0x00130000);
    EXPECT_TRUE(host->HidGyroscopeEnabled());
    Enable(0x00140000);
    EXPECT_EQ(LastEvent().name, "SendSyncRequest:hid:USER:DisableGyroscopeLow");
    EXPECT_FALSE(host->HidGyroscopeEnabled());

    Enable(0x00150000);
    EXPECT_EQ(Reply(0), 0x00150080u);
    // The coefficient travels as raw float bits in reply word 2. It is the same factor the motion
    // test relies on: 64 * 14.375 = 920 counts.
    EXPECT_EQ(Reply(2), std::bit_cast<std::uint32_t>(14.375f));
    EXPECT_EQ(LastEvent().detail, std::bit_cast<std::uint32_t>(14.375f));

    Enable(0x00160000);
    EXPECT_EQ(Reply(0), 0x00160180u);
    // Nine 16-bit values are packed from reply word 2, byte 8, onwards. Their 18 bytes take five
    // words, which with the result word makes the six plain words in header 0x00160180 (6 << 6).
    const std::array<std::int16_t, 9> calibration = {0, 6700, -6700, 0, 6700, -6700, 0, 6700, -6700};
    for (std::uint32_t i = 0; i < 9; ++i) {
        EXPECT_EQ(ReadValue<std::int16_t>(kCommandBuffer + 8 + 2 * i), calibration[i]) << i;
    }
    Refused(session, {0x00170000});
}

TEST_F(HidFixture, CirclePadDirectionsAndButtonMask) {
    OpenMappedBlock();
    struct Case {
        std::uint32_t buttons;
        std::int16_t x, y;
        std::uint32_t expected;
    };
    // Direction bits sit in the top four bits of the pad word. They are derived from the circle
    // pad alone: the last row sets them in the input buttons with the stick centred, and they are
    // dropped.
    constexpr std::uint32_t kRight = 1u << 28, kLeft = 1u << 29, kUp = 1u << 30, kDown = 1u << 31;
    // A direction needs x * x + y * y above 1600: 41 gives 1681 and passes, 40 gives exactly 1600
    // and does not. Past that the angle decides, so (40, 10) at about 14 degrees is only right,
    // while (30, 30) sets both. Buttons are masked with 0x3FFF, which turns 0x4801 into 0x0801.
    const std::vector<Case> cases = {
        {0, 40, 0, 0},                     // 1600 is not above the dead zone
        {0, 41, 0, kRight},
        {0, -41, 0, kLeft},
        {0, 0, -41, kDown},
        {0, 0, 41, kUp},
        {0, 30, 30, kRight | kUp},        // 45 degrees: both
        {0, -30, -30, kLeft | kDown},
        {0, 40, 10, kRight},              // below 30 degrees
        {0, 10, 40, kUp},                 // above 60 degrees
        {0, 154, -154, kRight | kDown},
        {0xFFFFFFFF, 0, 0, 0x3FFF},       // only the HID button bits reach the pad word
        {0xF0004801, 0, 0, 0x0801},
    };
    std::uint64_t tick = 0;
    for (const Case& c : cases) {
        HidState input;
        input.buttons = c.buttons;
        input.circle_pad_x = c.x;
        input.circle_pad_y = c.y;
        ASSERT_TRUE(host->WriteHidSample(Memory(), input, ++tick));
        // Offset 0x1C holds the current pad state whichever ring slot was written, so the loop
        // needs no slot arithmetic.
        EXPECT_EQ(ReadValue<std::uint32_t>(kHidBlock + 0x1C), c.expected) << c.x << "," << c.y;
        EXPECT_EQ(host->HidRuntimeProfile().last_buttons, c.expected);
    }
}

TEST_F(HidFixture, PadAndTouchSampleLayout) {
    OpenMappedBlock();
    HidState pressed;
    pressed.buttons = 0x1;  // A
    pressed.circle_pad_x = -12;
    // 12 * 12 + 19 * 19 = 505, well below the limit of 1600.
    pressed.circle_pad_y = 19;  // inside the dead zone: no direction bits
    pressed.touch_x = 319;
    pressed.touch_y = 239;
    pressed.touch_down = true;
    HidState released = pressed;
    released.buttons = 0;
    released.touch_down = false;

    // slot: input, expected state, pressed, released
    ASSERT_TRUE(host->WriteHidSample(Memory(), pressed, 1000));
    ASSERT_TRUE(host->WriteHidSample(Memory(), pressed, 2000));
    ASSERT_TRUE(host->WriteHidSample(Memory(), released, 3000));
    // Pressed and released are edges against the previous sample. The button is new in slot 0,
    // merely held in slot 1 and let go in slot 2, so bit 0 moves from pressed to neither to
    // released.
    const std::array<std::array<std::uint32_t, 3>, 3> expected = {{{0x1, 0x1, 0}, {0x1, 0, 0}, {0, 0, 0x1}}};
    for (std::uint32_t slot = 0; slot < 3; ++slot) {
        // Pad entries are 16 bytes from 0x28 and touch entries 8 bytes from 0xC8, both picked by
        // the same slot number. The touch coordinates are stored even when the pen is up; only the
        // word after them tells whether they count.
        const std::uint32_t entry = kHidBlock + 0x28 + 16 * slot;
        EXPECT_EQ(ReadValue<std::uint32_t>(entry), expected[slot][0]) << slot;
        EXPECT_EQ(ReadValue<std::uint32_t>(entry + 4), expected[slot][1]) << slot;
        EXPECT_EQ(ReadValue<std::uint32_t>(entry + 8), expected[slot][2]) << slot;
        EXPECT_EQ(ReadValue<std::int16_t>(entry + 12), -12);
        EXPECT_EQ(ReadValue<std::int16_t>(entry + 14), 19);
        const std::uint32_t touch = kHidBlock + 0xC8 + 8 * slot;
        EXPECT_EQ(ReadValue<std::uint16_t>(touch), 319);
        EXPECT_EQ(ReadValue<std::uint16_t>(touch + 2), 239);
        EXPECT_EQ(ReadValue<std::uint32_t>(touch + 4), slot < 2 ? 1u : 0u);
    }
    // The block stores the slot written last, 2, while the profile's next_pad_index already points
    // at the one to come, 3.
    EXPECT_EQ(ReadValue<std::uint32_t>(kHidBlock + 0x10), 2u);
    EXPECT_EQ(ReadValue<std::uint32_t>(kHidBlock + 0xB8), 2u);
    EXPECT_EQ(ReadValue<std::uint32_t>(kHidBlock + 0x1C), 0u);
    EXPECT_EQ(ReadValue<std::uint64_t>(kHidBlock + 0x00), 1000u);  // only slot 0 stamps the tick
    EXPECT_EQ(ReadValue<std::uint64_t>(kHidBlock + 0xA8), 1000u);
    const NativeA32CtrHidRuntimeProfile profile = host->HidRuntimeProfile();
    EXPECT_EQ(profile.samples_written, 3u);
    EXPECT_EQ(profile.last_sample_tick, 3000u);
    EXPECT_EQ(profile.last_removals, 0x1u);
    EXPECT_EQ(profile.next_pad_index, 3u);

    // Slot 0 again after the ring wraps: the old tick moves to the previous-tick fields.
    for (std::uint64_t tick = 4000; tick <= 9000; tick += 1000) {
        ASSERT_TRUE(host->WriteHidSample(Memory(), released, tick));
    }
    // Six more samples make nine in total. With eight slots the ninth falls on slot 0 again, so
    // its tick 9000 becomes the current stamp and 1000 the previous one.
    EXPECT_EQ(ReadValue<std::uint64_t>(kHidBlock + 0x00), 9000u);
    EXPECT_EQ(ReadValue<std::uint64_t>(kHidBlock + 0x08), 1000u);
    EXPECT_EQ(ReadValue<std::uint64_t>(kHidBlock + 0xA8), 9000u);
    EXPECT_EQ(ReadValue<std::uint64_t>(kHidBlock + 0xB0), 1000u);
    EXPECT_EQ(ReadValue<std::uint32_t>(kHidBlock + 0x10), 0u);
}

TEST_F(HidFixture, MotionSensorCountsSaturateAndRingsWrap) {
    OpenMappedBlock();
    struct Case {
        float value;
        std::int16_t accelerometer;
        std::int16_t gyroscope;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The accelerometer has 512 counts per unit: 64 gives 32768, one too many for 16 bits, while
    // -64 gives exactly -32768. The gyroscope saturates only at the larger inputs, as 3000 *
    // 14.375 = 43125. Infinity and NaN become 0 instead of saturating.
    const std::vector<Case> cases = {
        {64.0f, 32767, 920},
        {-64.0f, -32768, -920},
        {1.0f / 1024.0f, 1, 0},  // 0.5 counts round away from zero
        {-1.0f / 1024.0f, -1, 0},
        {3000.0f, 32767, 32767},
        {-3000.0f, -32768, -32768},
        {inf, 0, 0},
        {nan, 0, 0},
    };
    std::uint64_t tick = 0;
    for (const Case& c : cases) {
        HidState input;
        input.accelerometer = {c.value, c.value, c.value};
        input.gyroscope = {c.value, c.value, c.value};
        ASSERT_TRUE(host->WriteHidAccelerometerSample(Memory(), input, ++tick));
        // The tick is not advanced again, so both sensors are sampled at the same time.
        ASSERT_TRUE(host->WriteHidGyroscopeSample(Memory(), input, tick));
        // Adding the ring size less one steps back to the slot just written without going below
        // zero: a next index of 0 gives slot 7 here and slot 31 for the gyroscope.
        const std::uint32_t a = (host->HidRuntimeProfile().next_accelerometer_index + 7) % 8;
        const std::uint32_t g = (host->HidRuntimeProfile().next_gyroscope_index + 31) % 32;
        EXPECT_EQ(ReadValue<std::uint32_t>(kHidBlock + 0x118), a);
        EXPECT_EQ(ReadValue<std::uint32_t>(kHidBlock + 0x168), g);
        for (std::uint32_t axis = 0; axis < 3; ++axis) {
            EXPECT_EQ(ReadValue<std::int16_t>(kHidBlock + 0x128 + 6 * a + 2 * axis), c.accelerometer) << c.value;
            EXPECT_EQ(ReadValue<std::int16_t>(kHidBlock + 0x178 + 6 * g + 2 * axis), c.gyroscope) << c.value;
        }
        // The product is formed in 32 bits and clamped afterwards. For -32768, doubling and
        // negating gives 65536, which must end up as 32767 and not wrap to 0.
        const auto clamp = [](std::int32_t v) { return static_cast<std::int16_t>(std::clamp(v, -32768, 32767)); };
        // raw accelerometer: -2X, -2Z, 2Y; raw gyroscope: X, Z, -Y
        EXPECT_EQ(ReadValue<std::int16_t>(kHidBlock + 0x120), clamp(-2 * c.accelerometer)) << c.value;
        EXPECT_EQ(ReadValue<std::int16_t>(kHidBlock + 0x122), clamp(-2 * c.accelerometer));
        EXPECT_EQ(ReadValue<std::int16_t>(kHidBlock + 0x124), clamp(2 * c.accelerometer));
        EXPECT_EQ(ReadValue<std::int16_t>(kHidBlock + 0x170), c.gyroscope);
        EXPECT_EQ(ReadValue<std::int16_t>(kHidBlock + 0x172), c.gyroscope);
        EXPECT_EQ(ReadValue<std::int16_t>(kHidBlock + 0x174), clamp(-c.gyroscope)) << c.value;
    }
    EXPECT_EQ(host->HidRuntimeProfile().last_accelerometer, (std::array<std::int16_t, 3>{0, 0, 0}));

    // The accelerometer ring wraps after 8 samples, the gyroscope ring after 32.
    HidState input;
    // Counting on from the samples already written makes 33 in total, the last with i = 32 and
    // tick 132. The accelerometer last used slot 0 for its 25th sample, at tick 124; the gyroscope
    // last used it for its first, at tick 1. Those are the previous-tick values expected below.
    for (std::uint64_t i = cases.size(); i < 33; ++i) {
        ASSERT_TRUE(host->WriteHidAccelerometerSample(Memory(), input, 100 + i));
        ASSERT_TRUE(host->WriteHidGyroscopeSample(Memory(), input, 100 + i));
    }
    EXPECT_EQ(host->HidRuntimeProfile().next_accelerometer_index, 33u % 8);
    EXPECT_EQ(host->HidRuntimeProfile().next_gyroscope_index, 1u);
    EXPECT_EQ(ReadValue<std::uint64_t>(kHidBlock + 0x158), 132u);  // slot 0 written by the 33rd sample
    EXPECT_EQ(ReadValue<std::uint64_t>(kHidBlock + 0x160), 1u);
    EXPECT_EQ(ReadValue<std::uint64_t>(kHidBlock + 0x108), 132u);
    EXPECT_EQ(ReadValue<std::uint64_t>(kHidBlock + 0x110), 124u);
}

TEST_F(HidFixture, SchedulerNeedsAMappedBlockAndBothPadEvents) {
    HidState input;
    // Status 0 means the scheduler cannot run yet, 1 that nothing was due, 2 that samples were
    // written and 3 that a write failed. Having the handles without mapping the block still gives
    // 0.
    EXPECT_EQ(host->AdvanceHidToCurrentTick(Memory(), input).status, 0);
    EXPECT_FALSE(host->HidRuntimeProfile().shared_memory_mapped);
    GetIpcHandles();
    EXPECT_EQ(host->AdvanceHidToCurrentTick(Memory(), input).status, 0);
    EXPECT_FALSE(host->WriteHidSample(Memory(), input, 0));
}

// Counts of samples over tick spans, against a count of due ticks made here tick by tick.
TEST_F(HidFixture, SampleCountsOverTickSpans) {
    const std::array<std::uint32_t, 6> handles = OpenMappedBlock();
    Enable(0x00110000);
    Enable(0x00130000);
    host->AdvanceSystemTicks(12345);
    HidState input;
    // The first call writes one sample of each enabled kind at the current tick, and the schedules
    // count from there, not from tick 0.
    const auto first = host->AdvanceHidToCurrentTick(Memory(), input);
    EXPECT_EQ(first.status, 2);
    EXPECT_EQ(first.pad_samples, 1u);
    EXPECT_EQ(first.accelerometer_samples, 1u);
    EXPECT_EQ(first.gyroscope_samples, 1u);
    EXPECT_TRUE(host->HidRuntimeProfile().shared_memory_mapped);

    std::array<std::uint64_t, 3> next = {12345 + kPadPeriod, 12345 + kAccelerometerPeriod, 12345 + kGyroscopePeriod};
    const std::array<std::uint64_t, 3> periods = {kPadPeriod, kAccelerometerPeriod, kGyroscopePeriod};
    // The first three spans add up to exactly kPadPeriod, so the third lands right on a due tick,
    // and the single tick after it must yield nothing. The long spans make several samples of a
    // kind due at once.
    const std::vector<std::uint64_t> spans = {1,           kPadPeriod - 12345, 12344,   1,
                                              4468943,     kCtrTicksPerSecond, 7,       kCtrTicksPerSecond / 60,
                                              kGyroscopePeriod * 3 + 1};
    for (const std::uint64_t span : spans) {
        for (std::size_t i = 1; i <= 4; ++i) {
            // Clears the signals of the previous round, so a count of 1 below can only come from
            // this step.
            Object(handles[i])->available_count = 0;
        }
        host->AdvanceSystemTicks(span);
        std::array<std::uint32_t, 3> expected{};
        for (std::size_t kind = 0; kind < 3; ++kind) {
            // A sample due exactly at the current tick counts as due, hence the inclusive
            // comparison.
            while (next[kind] <= host->SystemTicks()) {
                ++expected[kind];
                next[kind] += periods[kind];
            }
        }
        const auto result = host->AdvanceHidToCurrentTick(Memory(), input);
        EXPECT_EQ(result.pad_samples, expected[0]) << span;
        EXPECT_EQ(result.accelerometer_samples, expected[1]) << span;
        EXPECT_EQ(result.gyroscope_samples, expected[2]) << span;
        const bool any = expected[0] + expected[1] + expected[2] != 0;
        EXPECT_EQ(result.status, any ? 2 : 1) << span;
        EXPECT_EQ(result.signalled, any);
        // However many samples a step writes, the event count ends at 1 and does not add up.
        EXPECT_EQ(Object(handles[1])->available_count, expected[0] != 0 ? 1 : 0);
        EXPECT_EQ(Object(handles[2])->available_count, expected[0] != 0 ? 1 : 0);
        EXPECT_EQ(Object(handles[3])->available_count, expected[1] != 0 ? 1 : 0);
        EXPECT_EQ(Object(handles[4])->available_count, expected[2] != 0 ? 1 : 0);
        EXPECT_EQ(Object(handles[5])->available_count, 0);  // the debug pad is never signalled
    }
}

TEST_F(HidFixture, TenPeriodJumpWritesTenSamplesAtTheirDueTicksAndSignalsOnce) {
    const std::array<std::uint32_t, 6> handles = OpenMappedBlock();
    HidState input;
    ASSERT_EQ(host->AdvanceHidToCurrentTick(Memory(), input).pad_samples, 1u);  // tick 0, slot 0
    input.buttons = 0x2;
    // The five extra ticks are too few for another sample. They show that samples carry their due
    // tick and not the time of the call.
    host->AdvanceSystemTicks(10 * kPadPeriod + 5);
    const std::uint64_t batches = host->HidRuntimeProfile().event_batches_signaled;

    // A waiter on the first pad event is woken by the batch (the event is one-shot: taken again).
    Object(handles[1])->available_count = 0;
    const std::uint32_t thread = BlockThreadOn(handles[1]);

    const auto result = host->AdvanceHidToCurrentTick(Memory(), input);
    EXPECT_EQ(result.pad_samples, 10u);
    EXPECT_EQ(host->HidRuntimeProfile().event_batches_signaled, batches + 1);
    EXPECT_TRUE(host->SynchronizationWaiters().empty());
    EXPECT_EQ(process->ThreadStatus(thread), kReady);
    // The woken thread used up the first event's signal, while the second had no waiter and keeps
    // its own.
    EXPECT_EQ(Object(handles[1])->available_count, 0);
    EXPECT_EQ(Object(handles[2])->available_count, 1);
    EXPECT_EQ(host->HidRuntimeProfile().last_sample_tick, 10 * kPadPeriod);
    // With the sample at tick 0 there are eleven. The one at 8 * kPadPeriod returns to slot 0, and
    // the two after it fill slots 1 and 2, which is why the index reads 2 at the end.
    EXPECT_EQ(ReadValue<std::uint64_t>(kHidBlock + 0x00), 8 * kPadPeriod);  // slot 0 of the 9th sample
    EXPECT_EQ(ReadValue<std::uint64_t>(kHidBlock + 0x08), 0u);
    // Slots 1 and 2 were written twice; the press shows only in the overwritten first sample.
    for (std::uint32_t slot = 0; slot < 8; ++slot) {
        EXPECT_EQ(ReadValue<std::uint32_t>(kHidBlock + 0x28 + 16 * slot), 0x2u) << slot;
        EXPECT_EQ(ReadValue<std::uint32_t>(kHidBlock + 0x28 + 16 * slot + 4), 0u) << slot;
    }
    EXPECT_EQ(ReadValue<std::uint32_t>(kHidBlock + 0x10), 2u);
}

// A long catch-up leaves the block exactly as writing every sample in turn would, in bounded work.
TEST_F(HidFixture, LongCatchUpEqualsSampleBySampleWriting) {
    HidState before;
    before.buttons = 0x10;
    before.accelerometer = {0.25f, -1.0f, 0.5f};
    HidState after;
    after.buttons = 0x21;
    after.circle_pad_x = 100;
    after.touch_down = true;
    after.accelerometer = {-0.5f, 0.75f, 0.0f};
    after.gyroscope = {10.0f, -20.0f, 30.0f};
    const std::uint64_t jump = 1000 * kPadPeriod + 777;

    const auto run = [&](bool stepwise) {
        // Each run starts a fresh host, so the second run inherits no block contents, schedule or
        // counters from the first.
        Start(DefaultConfig());
        session = OpenSession("hid:USER");
        OpenMappedBlock();
        Enable(0x00110000);
        Enable(0x00130000);
        host->AdvanceSystemTicks(3 * kPadPeriod);
        EXPECT_EQ(host->AdvanceHidToCurrentTick(Memory(), before).status, 2);
        if (stepwise) {
            const std::uint64_t end = host->SystemTicks() + jump;
            while (host->SystemTicks() < end) {
                // Steps of 100000 ticks are far shorter than the shortest period, so a call has at
                // most one sample of each kind to write. The last step is cut to end on the same
                // tick as the single jump.
                host->AdvanceSystemTicks(std::min<std::uint64_t>(100000, end - host->SystemTicks()));
                EXPECT_NE(host->AdvanceHidToCurrentTick(Memory(), after).status, 3);
            }
        } else {
            host->AdvanceSystemTicks(jump);
            const auto result = host->AdvanceHidToCurrentTick(Memory(), after);
            EXPECT_EQ(result.pad_samples, 1000u);
            // The jump is 1145777777 ticks, which holds 444 full accelerometer periods.
            EXPECT_EQ(result.accelerometer_samples, jump / kAccelerometerPeriod);
        }
        NativeA32CtrHidRuntimeProfile profile = host->HidRuntimeProfile();
        // The one field that has to differ: the jump signals a single batch, the stepped run many.
        // It is cleared so the rest of the profile can be compared whole.
        profile.event_batches_signaled = 0;
        return std::make_pair(Block(), profile);
    };
    const auto caught_up = run(false);
    const auto stepped = run(true);
    EXPECT_EQ(caught_up.first, stepped.first);
    EXPECT_TRUE(caught_up.second == stepped.second);
}

TEST_F(HidFixture, ClockJumpNearTheEndOfTimeIsBounded) {
    OpenMappedBlock();
    Enable(0x00130000);
    HidState input;
    host->AdvanceHidToCurrentTick(Memory(), input);
    host->AdvanceSystemTicks(std::numeric_limits<std::uint64_t>::max());
    const auto result = host->AdvanceHidToCurrentTick(Memory(), input);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.pad_samples, 0xFFFFFFFFu);  // saturated; the profile keeps the exact count
    const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    EXPECT_EQ(host->HidRuntimeProfile().samples_written, 1 + max / kPadPeriod);
    EXPECT_EQ(host->HidRuntimeProfile().gyroscope_samples_written, 1 + max / kGyroscopePeriod);
    // The sample after this one would be due beyond the largest 64-bit tick, so the schedule
    // cannot be carried on by adding a period.
    EXPECT_EQ(host->HidRuntimeProfile().last_sample_tick, (max / kPadPeriod) * kPadPeriod);
    // The schedule ran out of range: one sample per call from now on.
    EXPECT_EQ(host->AdvanceHidToCurrentTick(Memory(), input).pad_samples, 1u);
    EXPECT_EQ(host->HidRuntimeProfile().last_sample_tick, max);
}

TEST_F(HidFixture, AccelerometerRestartsAndGyroscopeResumesAfterDisable) {
    OpenMappedBlock();
    Enable(0x00110000);
    Enable(0x00130000);
    HidState input;
    host->AdvanceHidToCurrentTick(Memory(), input);
    Enable(0x00120000);
    Enable(0x00140000);
    host->AdvanceSystemTicks(10 * kGyroscopePeriod);
    // The pad has no enable command here and goes on sampling, so this call uses up the pad
    // samples that are due. That is why the next call, at the same tick, reports none.
    auto result = host->AdvanceHidToCurrentTick(Memory(), input);
    EXPECT_EQ(result.accelerometer_samples, 0u);
    EXPECT_EQ(result.gyroscope_samples, 0u);
    Enable(0x00110000);
    Enable(0x00130000);
    // No time has passed since the last call. Ten gyroscope periods also span ten accelerometer
    // periods, yet the accelerometer writes a single sample because its schedule starts afresh.
    result = host->AdvanceHidToCurrentTick(Memory(), input);
    EXPECT_EQ(result.accelerometer_samples, 1u);  // restarted at the current tick
    EXPECT_EQ(result.gyroscope_samples, 10u);     // every sample missed meanwhile
    EXPECT_EQ(result.pad_samples, 0u);
}

TEST_F(HidFixture, FailedWriteReportsStatus3AndRetriesTheSameTick) {
    const std::array<std::uint32_t, 6> handles = OpenMappedBlock();
    HidState input;
    host->AdvanceSystemTicks(500);
    // Only the host's record of the address is changed, so the scheduler takes the block as mapped
    // and fails when it writes.
    Object(handles[0])->mapped_address = 0x30000000;  // nothing mapped there
    const auto failed = host->AdvanceHidToCurrentTick(Memory(), input);
    EXPECT_EQ(failed.status, 3);
    EXPECT_EQ(failed.pad_samples, 0u);
    EXPECT_EQ(host->HidRuntimeProfile().samples_written, 0u);
    Object(handles[0])->mapped_address = kHidBlock;
    host->AdvanceSystemTicks(kPadPeriod);
    const auto retried = host->AdvanceHidToCurrentTick(Memory(), input);
    // The failed sample kept its due tick of 500. One period later both it and the next are due,
    // and slot 0 carries the stamp 500 as if the failure had not happened.
    EXPECT_EQ(retried.pad_samples, 2u);
    EXPECT_EQ(ReadValue<std::uint64_t>(kHidBlock), 500u);
}

}  // namespace
}  // namespace host_test
