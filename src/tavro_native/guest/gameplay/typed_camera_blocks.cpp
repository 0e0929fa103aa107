// Per-frame camera timer blocks: the camera-mode frame count-downs, the special-5 timer, the
// water-distortion timer and the floor-miss and interface-delay counters.

#include <array>
#include <bit>
#include <cstdint>

#include "tavro_native/guest/a32/vfp_single.h"
#include "tavro_native/guest/gameplay/camera_rules.h"
#include "tavro_native/guest/gameplay/typed_gameplay_blocks.h"

namespace TavroNativeGame {

using tavro::recomp::a32::ExecutionResult;
using tavro::recomp::a32::GuestState;

namespace {

// Describes one place where the title counts down a camera-mode timer: the entry and exit
// addresses, the register holding the base, a second register that must equal the base plus
// checkOffset, and the timer's offset from the base. The two last flags tighten the check on the
// loaded value.
struct CameraModeCountdownSite {
    std::uint32_t pc;
    std::uint32_t continuation;
    std::uint8_t baseRegister;
    std::uint8_t checkRegister;
    std::uint16_t checkOffset;
    std::uint16_t counterOffset;
    std::uint8_t signedCompare;
    std::uint8_t requireNonZero;
};
// Two words, two bytes, two halfwords and two bytes add up to 16, so the layout has no padding.
static_assert(sizeof(CameraModeCountdownSite) == 16);

// In the first row r4 is the base, r5 must be r4 + 0x20 and the timer is at r4 + 0x3A. Eleven rows
// continue 8 bytes after their entry; 0x23A340 jumps back to 0x23A2BC instead. The entry addresses
// must stay distinct, because the search takes a site by address alone.
constexpr std::array<CameraModeCountdownSite, 12> kCameraModeCountdownSites = {{
    {0x2029C4, 0x2029CC, 4, 5, 0x20, 0x3A, 0, 0},
    {0x2033E4, 0x2033EC, 4, 5, 0x24, 0x30, 0, 0},
    {0x234E38, 0x234E40, 4, 5, 0x30, 0x4A, 0, 0},
    {0x235508, 0x235510, 4, 6, 0x1C, 0x1C, 0, 0},
    {0x236CB8, 0x236CC0, 4, 5, 0x34, 0x4A, 0, 0},
    {0x2378FC, 0x237904, 6, 4, 0x30, 0x4C, 0, 0},
    {0x23A268, 0x23A270, 4, 5, 0x24, 0x4C, 1, 1},
    {0x23A340, 0x23A2BC, 4, 5, 0x24, 0x4E, 0, 0},
    {0x23A45C, 0x23A464, 4, 5, 0x24, 0x3E, 0, 0},
    {0x23D3FC, 0x23D404, 4, 5, 0x1C, 0x24, 0, 0},
    {0x25CB84, 0x25CB8C, 4, 5, 0x24, 0x2C, 0, 0},
    {0x275F28, 0x275F30, 4, 5, 0x28, 0x40, 0, 0},
}};

constexpr std::uint32_t kFloorMissCounter = 0x516F38;
constexpr std::uint32_t kInterfaceDelay = 0x516EC4;
constexpr std::uint32_t kCameraGlobals = 0x516E9C;

std::uint8_t ExecuteCameraModeFrameCountdownBlock(std::uint32_t pc, Piece& piece, ExecutionResult* result,
                                                  const TavroTypedGameplayContext& context) {
    const CameraModeCountdownSite* site = nullptr;
    for (const CameraModeCountdownSite& s : kCameraModeCountdownSites) {
        if (s.pc == pc) {
            site = &s;
        }
    }
    GuestState& r = piece.regs;
    if (site == nullptr || context.time == nullptr) {
        return kBlockDecline;
    }
    // Which registers matter depends on the site, so both are looked up through the table. The
    // second register confirms that the base really is the structure this site works on.
    const std::uint32_t base = r.r[site->baseRegister];
    std::uint16_t raw = 0;
    if (base == 0 || r.r[site->checkRegister] != base + site->checkOffset) {
        return kBlockDecline;
    }
    if (!piece.Read<std::uint16_t>(base, site->counterOffset, &raw)) {
        return kBlockReadFailure;
    }
    // r0 must already hold the timer as the title loaded it. A stored 0xFFFF therefore has to
    // appear as 0xFFFFFFFF at a signed site and as 0x0000FFFF at an unsigned one.
    const std::uint32_t loaded = site->signedCompare != 0
                                     ? SignExtend16(raw)
                                     : raw;
    // A site that requires a non-zero timer also checks that Z is clear, so the flags and the
    // value have to agree before the block is taken.
    if (loaded != r.r[0] || (site->requireNonZero != 0 && (raw == 0 || (r.cpsr & kCpsrZ) != 0))) {
        return kBlockDecline;
    }
    const auto step = tavro::gameplay::AdvanceCameraModeFrameCountdown(static_cast<std::int16_t>(raw), *context.time);
    // On an advance, r0 drops by one along with the stored timer, so a loaded 5 leaves as 4. On a
    // hold both keep the loaded value.
    if (step.advanced) {
        piece.Write16(base, site->counterOffset, step.timer);
        r.r[0] -= 1;
    }
    const std::uint8_t code = FinishBlock(piece, result, pc, site->continuation);
    if (code == kBlockDone) {
        auto& s = TypedGameplayStatsStorage();
        ++s.camera_calls;
        CountTimedBlock(*context.time, s.camera_mode_frame_countdown_block_calls,
                        s.camera_mode_frame_countdown_logical_advances, s.camera_mode_frame_countdown_intermediate_holds);
    }
    return code;
}

std::uint8_t ExecuteCameraSpecial5TimerBlock(std::uint32_t pc, Piece& piece, ExecutionResult* result,
                                             const TavroTypedGameplayContext& context) {
    GuestState& r = piece.regs;
    const std::uint32_t camera = r.r[4];
    // r7 must be the address of the timer itself, at camera + 0x1C, and r2 must be zero.
    if (context.time == nullptr || camera == 0 || r.r[7] != camera + 0x1C || r.r[2] != 0) {
        return kBlockDecline;
    }
    std::int16_t timer = 0;
    if (!piece.Read<std::int16_t>(camera, 0x1C, &timer)) {
        return kBlockReadFailure;
    }
    const auto loaded = static_cast<std::uint32_t>(static_cast<std::int32_t>(timer));
    // N, Z and C must be what comparing the timer with 0 would give; V is masked out on both
    // sides. A timer of 3, for example, needs N and Z clear and C set.
    if (loaded != r.r[0] || (r.cpsr & kCpsrFlagsMask & ~kCpsrV) != (CompareFlags(loaded, 0) & ~kCpsrV)) {
        return kBlockDecline;
    }
    const auto step = tavro::gameplay::AdvanceCameraSpecial5Timer(timer, *context.time);
    // The store is decided by comparing the 16-bit patterns, so a step that leaves the timer
    // unchanged writes nothing.
    if (step.timer != static_cast<std::uint16_t>(timer)) {
        piece.Write16(camera, 0x1C, step.timer);
    }
    // Kind 2 is the step on which the timer runs out and has its own continuation; the other kinds
    // share 0x25B80C.
    const std::uint8_t code = FinishBlock(piece, result, pc, step.kind == 2 ? 0x25B6DC : 0x25B80C);
    if (code == kBlockDone) {
        auto& s = TypedGameplayStatsStorage();
        ++s.camera_calls;
        ++s.camera_special5_timer_block_calls;
        // The order decides the count: kind 3 is counted as terminal even between title frames,
        // and the hold test comes before the two kinds of decrement.
        if (step.kind == 3) {
            ++s.camera_special5_timer_terminal_continues;
        } else if (!context.time->nativeFrameCrossed) {
            ++s.camera_special5_timer_intermediate_holds;
        } else if (step.kind == 2) {
            ++s.camera_special5_timer_zero_transitions;
        } else {
            ++s.camera_special5_timer_logical_decrements;
        }
    }
    return code;
}

std::uint8_t ExecuteCameraWaterDistortionTimerAdvanceBlock(std::uint32_t pc, Piece& piece, ExecutionResult* result,
                                                           const TavroTypedGameplayContext& context) {
    GuestState& r = piece.regs;
    const std::uint32_t camera = r.r[5];
    // Three registers must agree on one camera: r5 is its base, and r4 and r6 point 0x100 and
    // 0x168 into it.
    if (context.time == nullptr || camera == 0 || r.r[4] != camera + 0x100 || r.r[6] != camera + 0x168) {
        return kBlockDecline;
    }
    std::int16_t timer = 0;
    if (!piece.Read<std::int16_t>(camera, 0x198, &timer)) {
        return kBlockReadFailure;
    }
    // This block covers a running timer; zero or a negative value is declined before r0 or memory
    // changes.
    if (timer <= 0) {
        return kBlockDecline;
    }
    const auto step = tavro::gameplay::AdvanceCameraWaterDistortionTimer(timer, *context.time);
    if (step.advanced) {
        piece.Write16(camera, 0x198, step.timer);
    }
    // r0 receives the timer after the step, or the held one, sign-extended from 16 bits.
    r.r[0] = SignExtend16(step.timer);
    const std::uint8_t code = FinishBlock(piece, result, pc, 0x2D0A94);
    if (code == kBlockDone) {
        auto& s = TypedGameplayStatsStorage();
        ++s.camera_calls;
        CountTimedBlock(*context.time, s.camera_water_distortion_timer_block_calls,
                        s.camera_water_distortion_timer_logical_advances,
                        s.camera_water_distortion_timer_intermediate_holds);
    }
    return code;
}

// The floor-miss counter and the interface delay share the camera's register context.
std::uint8_t CameraGlobalCounter(std::uint32_t pc, Piece& piece, ExecutionResult* result,
                                 const TavroTypedGameplayContext& context, bool delay) {
    // One body serves both counters. The delay argument selects the address, the rule, the
    // continuation and the statistics, and adds conditions on r8 and r1 that the floor-miss
    // counter does not have.
    GuestState& r = piece.regs;
    const std::uint32_t camera = r.r[4];
    if (context.time == nullptr || camera == 0 || r.r[5] != camera + 0x100 || r.r[7] != kCameraGlobals ||
        (delay && r.r[8] != 12800)) {
        return kBlockDecline;
    }
    const std::uint32_t address = delay ? kInterfaceDelay : kFloorMissCounter;
    std::uint32_t value = 0;
    if (!piece.Read<std::uint32_t>(address, 0, &value)) {
        return kBlockReadFailure;
    }
    // The interface delay must be non-zero and already loaded in r1. The floor-miss counter has no
    // such limit, so it can start from 0.
    if (delay && (value == 0 || value != r.r[1])) {
        return kBlockDecline;
    }
    const auto step = delay ? tavro::gameplay::AdvanceCameraInterfaceDelay(value, *context.time)
                            : tavro::gameplay::AdvanceCameraFloorMissCounter(value, *context.time);
    if (step.advanced) {
        piece.Write32(address, 0, step.counter);
    }
    const std::uint8_t code = FinishBlock(piece, result, pc, delay ? 0x2D89D8 : 0x2D86FC);
    if (code == kBlockDone) {
        auto& s = TypedGameplayStatsStorage();
        ++s.camera_calls;
        if (delay) {
            CountTimedBlock(*context.time, s.camera_interface_delay_block_calls,
                            s.camera_interface_delay_logical_advances, s.camera_interface_delay_intermediate_holds);
        } else {
            CountTimedBlock(*context.time, s.camera_floor_miss_counter_block_calls,
                            s.camera_floor_miss_counter_logical_advances,
                            s.camera_floor_miss_counter_intermediate_holds);
        }
    }
    return code;
}

// This and the next function fix the delay argument, which gives each counter a handler with the
// signature the lookup returns.
std::uint8_t ExecuteCameraFloorMissCounterAdvanceBlock(std::uint32_t pc, Piece& piece, ExecutionResult* result,
                                                       const TavroTypedGameplayContext& context) {
    return CameraGlobalCounter(pc, piece, result, context, false);
}

std::uint8_t ExecuteCameraInterfaceDelayAdvanceBlock(std::uint32_t pc, Piece& piece, ExecutionResult* result,
                                                     const TavroTypedGameplayContext& context) {
    return CameraGlobalCounter(pc, piece, result, context, true);
}

// A failed water-distortion sample: counted as such besides the dispatcher's fallback.
std::uint8_t SampleFailure(std::uint8_t code) {
    ++TypedGameplayStatsStorage().camera_water_distortion_sample_failures;
    return code;
}

// Between title frames the three sample sites see the timer continuously (counting down through
// the frame) instead of holding the whole number.
std::uint8_t ExecuteCameraWaterDistortionSampleBlock(std::uint32_t pc, Piece& piece, ExecutionResult* result,
                                                     const TavroTypedGameplayContext& context) {
    using namespace tavro::recomp::a32;
    GuestState& r = piece.regs;
    if (context.time == nullptr) {
        return SampleFailure(kBlockDecline);
    }
    // When a title frame has been crossed, the whole timer is the right sample, so the block steps
    // aside without counting a failure. This comes before the register checks.
    if (context.time->nativeFrameCrossed) {
        return kBlockUncounted;
    }
    const std::uint32_t camera = r.r[4];
    if (camera == 0 || r.r[5] != camera + 0x100) {
        return SampleFailure(kBlockDecline);
    }
    std::int16_t timer = 0;
    if (!piece.Read<std::int16_t>(camera, 0x198, &timer)) {
        return SampleFailure(kBlockReadFailure);
    }
    if (timer <= 0) {
        return SampleFailure(kBlockDecline);
    }
    const float x = tavro::gameplay::SampleCameraWaterDistortionTimer(timer, *context.time);
    // If the continuous value equals the stored timer there is nothing to replace, and the block
    // steps aside here too.
    if (x == static_cast<float>(timer)) {
        return kBlockUncounted;
    }
    // The old s16 is kept because the first two sites overwrite s16 with a product and then copy
    // its former value into several other registers.
    const std::uint32_t xBits = std::bit_cast<std::uint32_t>(x);
    const std::uint32_t oldS16 = r.vfp[16];
    auto& s = TypedGameplayStatsStorage();
    std::uint64_t* siteCounter = nullptr;
    if (pc == 0x2D8E70) {
        float k0 = 0.0f;
        float k1 = 0.0f;
        // This site needs bit 2 of r1 set. The next one needs bit 3 set and bit 2 clear, so an r1
        // of 0xC is accepted here and declined there.
        if ((r.r[1] & 4u) == 0) {
            return SampleFailure(kBlockDecline);
        }
        if (!piece.ReadFinite(0x2D8FA0, 0, &k0) || !piece.ReadFinite(0x2D8FA4, 0, &k1)) {
            return SampleFailure(kBlockReadFailure);
        }
        // r0 still gets the whole timer; the fractional value goes to s2 and into the product in
        // s16.
        r.r[0] = SignExtend16(timer);
        piece.SetS(0, k0);
        piece.SetS(1, k1);
        r.vfp[2] = xBits;
        // The product uses s1 as set two lines earlier, so the constants must be in place first.
        r.vfp[16] = GuestVfp(r, VfpBinary32Multiply(xBits, r.vfp[1], r.fpscr));
        // s18 takes the old s19 before the loop replaces s19 with the old s16.
        r.vfp[18] = r.vfp[19];
        for (int n = 19; n <= 22; ++n) {
            r.vfp[n] = oldS16;
        }
        r.vfp[26] = oldS16;
        siteCounter = &s.camera_water_distortion_flag4_samples;
    } else if (pc == 0x2D8FB4) {
        float w[7] = {};
        if ((r.r[1] & 0xCu) != 8u) {
            return SampleFailure(kBlockDecline);
        }
        // The seven constants are consecutive words from 0x2D9370 to 0x2D9388. They are all read
        // before any register changes, so a failed read leaves the registers alone.
        for (std::uint32_t i = 0; i < 7; ++i) {
            if (!piece.ReadFinite(0x2D9370 + 4 * i, 0, &w[i])) {
                return SampleFailure(kBlockReadFailure);
            }
        }
        r.r[0] = SignExtend16(timer);
        // The constants do not go to registers in memory order: the second lands in s0, the last
        // in s1 and the first in s26. s25 is left as it was.
        piece.SetS(0, w[1]);
        piece.SetS(1, w[6]);
        r.vfp[2] = xBits;
        r.vfp[16] = GuestVfp(r, VfpBinary32Multiply(xBits, r.vfp[1], r.fpscr));
        piece.SetS(18, w[3]);
        piece.SetS(19, w[4]);
        for (int n = 20; n <= 22; ++n) {
            r.vfp[n] = oldS16;
        }
        piece.SetS(23, w[2]);
        piece.SetS(24, w[5]);
        piece.SetS(26, w[0]);
        siteCounter = &s.camera_water_distortion_flag8_samples;
    } else {
        // The old s1 is a factor of s24 and the integer in s2 is the source of the other factor,
        // so both are taken before s1 and s2 are replaced.
        const std::uint32_t oldS1 = r.vfp[1];
        const std::uint32_t g = GuestVfp(r, VfpBinary32FromSigned(r.vfp[2], r.fpscr));
        const std::uint32_t l = GuestVfp(r, VfpBinary32FromSigned(r.r[0], r.fpscr));
        // Here r0 holds the divisor, so the whole timer goes to r1 instead. With x at 9.5 and r0
        // at 20, s16 becomes 0.475.
        r.r[1] = SignExtend16(timer);
        r.vfp[1] = xBits;
        r.vfp[2] = l;
        r.vfp[16] = GuestVfp(r, VfpBinary32Divide(xBits, l, r.fpscr));
        r.vfp[24] = GuestVfp(r, VfpBinary32Multiply(g, oldS1, r.fpscr));
        siteCounter = &s.camera_water_distortion_custom_samples;
    }
    // All three sites rejoin the title at 0x2D9140. An outcome other than done is also counted as
    // a failed sample, and the site's own counter moves after success.
    const std::uint8_t code = FinishBlock(piece, result, pc, 0x2D9140);
    if (code != kBlockDone) {
        return SampleFailure(code);
    }
    ++s.camera_calls;
    ++s.camera_water_distortion_fractional_samples;
    ++*siteCounter;
    return code;
}

}  // namespace

TypedBlockRoutine CameraBlockFor(std::uint32_t pc) {
    // The countdown sites are found through the same table their handler uses, so a new row is
    // dispatched without a new case in the switch.
    for (const CameraModeCountdownSite& site : kCameraModeCountdownSites) {
        if (site.pc == pc) {
            return ExecuteCameraModeFrameCountdownBlock;
        }
    }
    switch (pc) {
        case 0x25B6C8:
            return ExecuteCameraSpecial5TimerBlock;
        case 0x2D0A80:
            return ExecuteCameraWaterDistortionTimerAdvanceBlock;
        case 0x2D86F0:
            return ExecuteCameraFloorMissCounterAdvanceBlock;
        case 0x2D89D0:
            return ExecuteCameraInterfaceDelayAdvanceBlock;
        // The three sample sites share a handler that picks its register setup by address;
        // 0x2D9120 is the one that falls to its last branch.
        case 0x2D8E70:
        case 0x2D8FB4:
        case 0x2D9120:
            return ExecuteCameraWaterDistortionSampleBlock;
        default:
            return nullptr;
    }
}

}  // namespace TavroNativeGame
