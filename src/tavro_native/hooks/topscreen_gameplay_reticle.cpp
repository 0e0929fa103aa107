// Aiming reticle: a line cast along a steady aim through the title's own line test, the hit stored
// where the title draws its reticle, the reticle sized by distance, and a targeted object tinted once.

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "tavro_native/hooks/topscreen_gameplay_guest.h"
#include "tavro_native/hooks/topscreen_gameplay_runtime.h"
#include "tavro_native/hooks/topscreen_hook_continuation.h"

namespace TavroNativeGame {
namespace {

using namespace gameplay_guest;

constexpr std::uint32_t kEntry = 0x47B144;
constexpr std::uint32_t kScaleResume = 0x47B8BC;
constexpr std::uint32_t kLineCast = 0x369F9C;
constexpr std::uint32_t kTargetQuery = 0x372F0C;
constexpr std::uint32_t kTint = 0x372D94;
constexpr std::uint32_t kDrawStep = 0x3721E0;
constexpr std::uint32_t kSineTable = 0x4DF42C;
constexpr std::uint32_t kBaseScale = 0x50C920;
// Stack space below the caller's aligned sp for the line cast: stacked arguments at the bottom,
// then the start point at -0x198, the end at -0x118 and the hit at -0x98.
constexpr std::uint32_t kFrameSize = 0x220;
constexpr float kCastLength = 6000.0f;

constexpr const char* kCannotWritePlay = "TopScreen aiming reticle cannot write the play state";

bool Call(HookGuestState& state, std::uint32_t routine, std::uint32_t returnTo, HookExecutionResult* result,
          std::uint32_t* blocks) {
    state.r[kTopScreenHookLr] = returnTo;
    SetTopScreenHookBranch(state, routine, returnTo, result, blocks);
    return true;
}

int Magnitude16(std::uint32_t a, std::uint32_t b) {
    // Distance between two 16-bit angles the short way round: 0x0010 and 0xFFF0 are 0x20 apart.
    const int difference = static_cast<std::int16_t>(static_cast<std::uint16_t>(a - b));
    return difference < 0 ? -difference : difference;
}

bool IsAimingAction(std::uint8_t held) { return held == 8 || held == 9 || held == 10 || held == 11 || held == 15; }

void WriteChecked(NativeA32Memory& memory, std::uint32_t address, std::uint32_t value) {
    if (!memory.Write32(address, value)) throw std::runtime_error(kCannotWritePlay);
}

}  // namespace

// Interpolates in a table of 256 entries of 16 bytes, each holding sine, cosine, sine step and
// cosine step. The high byte of the angle picks the entry and the low byte the fraction: 0x4080
// takes entry 0x40 plus half its step. The mask wraps negative angles, so -1 uses entry 0xFF.
float NativeTrigonometry(const NativeA32Memory& memory, int angle, bool cosine) {
    constexpr const char* kCannotReadTable = "TopScreen cannot read the native sine table";
    const auto k = static_cast<std::uint32_t>((angle >> 8) & 0xFF);
    const auto f = static_cast<float>(angle & 0xFF);
    const std::uint32_t entry = kSineTable + 16u * k;
    const float value = ReadFloatOrThrow(memory, entry + (cosine ? 4u : 0u), kCannotReadTable);
    const float step = ReadFloatOrThrow(memory, entry + (cosine ? 12u : 8u), kCannotReadTable);
    return f * 0.00390625f * step + value;
}

void TopScreenGameplayRuntime::ReticleFinish(std::uint32_t play) {
    WriteChecked(*memory_, play + 0x213C, FloatBits(120.0f));
    if (!memory_->Write16(play + 0x2144, 375)) throw std::runtime_error(kCannotWritePlay);
    // The byte counter grows by 2 per call and wraps at 256; its low seven bits are what the play
    // state receives.
    reticleFinishCounter = static_cast<std::uint8_t>(reticleFinishCounter + 2);
    if (!memory_->Write8(play + 0x2149, reticleFinishCounter & 0x7F)) throw std::runtime_error(kCannotWritePlay);
}

// Drives a chain of guest calls that each return to this site. Phase 0 checks the aim and issues
// the line cast, phase 1 stores the hit and may query the target, phase 2 prepares the tint, and
// phase 3 moves on to the next material. The registers are restored after each call, so a return
// of false lets the title continue with its own.
bool TopScreenGameplayRuntime::ReticleEntry(GuestState& state, ExecutionResult* result, std::uint32_t* blocks) {
    const std::uint32_t play = Read32(kTopScreenGameplayPlayStateWord);
    switch (reticlePhase) {
        case 1: {
            // The result has to be read before the restore replaces r0.
            const std::uint32_t hit = state.r[0];
            state = reticleSaved;
            reticlePhase = 0;
            if (hit == 0) return false;
            ++reticleHits;
            // The restored sp gives the same e as when the cast was issued. The hit point lies
            // below that sp, so it is read before another guest call can reuse the stack.
            const std::uint32_t e = state.r[kTopScreenHookSp] & ~7u;
            const float point[3] = {ReadFloatOrThrow(*memory_, e - 0x98, kCannotRead),
                                    ReadFloatOrThrow(*memory_, e - 0x94, kCannotRead),
                                    ReadFloatOrThrow(*memory_, e - 0x90, kCannotRead)};
            for (std::uint32_t i = 0; i < 3; ++i) WriteChecked(*memory_, play + 0x2104 + 4 * i, FloatBits(point[i]));
            const float dx = point[0] - reticleStart[0];
            const float dy = point[1] - reticleStart[1];
            const float dz = point[2] - reticleStart[2];
            // The factor is 1/700, so a hit 700 units away gives size 1. The reticle stops
            // shrinking below 175 units and stops growing at 1120; the value at 0x2224 follows up
            // to 2100.
            const float d = std::sqrt(dx * dx + dy * dy + dz * dz) * 0.0014285714f;
            reticleScale = std::clamp(d, 0.25f, 1.6f);
            WriteChecked(*memory_, play + 0x2224, FloatBits(std::clamp(d, 0.25f, 3.0f)));
            const std::uint32_t target = Read32(play + 0x2218);
            // ReticleNextMaterial stores 2 at 0x221C when it is done, so the same target is not
            // tinted again while that value stands.
            if (target == 0 || Read32(play + 0x221C) == 2) {
                ReticleFinish(play);
                return false;
            }
            reticleSaved = state;
            reticlePhase = 2;
            state.r[0] = target;
            state.r[1] = 41;
            return Call(state, kTargetQuery, kEntry, result, blocks);
        }
        case 2: {
            const std::uint32_t record = state.r[0];
            state = reticleSaved;
            reticlePhase = 0;
            const std::uint32_t colours = record != 0 ? Read32(record) : 0;
            if (colours == 0) {
                ReticleFinish(play);
                return false;
            }
            for (const std::uint32_t offset : {0x6Cu, 0x7Cu, 0x8Cu}) memory_->Write32(colours + offset, FloatBits(1.0f));
            for (const std::uint32_t offset : {0xACu, 0xBCu, 0xCCu, 0xECu, 0xFCu, 0x10Cu}) {
                memory_->Write32(colours + offset, FloatBits(0.05f));
            }
            // Kept in fields, because the loop over the materials is left and entered again for
            // each tint call.
            reticleTarget = record;
            reticleEntryIndex = 0;
            return ReticleNextMaterial(state, result, blocks);
        }
        case 3:
            state = reticleSaved;
            reticlePhase = 0;
            return ReticleNextMaterial(state, result, blocks);
        default:
            break;
    }

    // Back to 1.0 on each fresh entry, so ReticleScaleBlock steps aside unless this frame's cast
    // hits something.
    reticleScale = 1.0f;
    reticleFrame = static_cast<std::uint8_t>(reticleFrame + 1);
    if (play == 0 || !config_.aiming_reticle || !ReadEquals<std::uint8_t>(*memory_, play + 0x100, 3) ||
        !ReadEquals<std::uint8_t>(*memory_, play + 0x101, 2) || Read32(play + 0x2134) != 0) {
        return false;
    }
    const std::uint32_t player = Read32(play + 0x20AC);
    if (player == 0) return false;
    std::uint8_t held = 0;
    if (!memory_->ReadFast(player + 0x1A9, &held, nullptr) || !IsAimingAction(held)) return false;
    if ((Read32(player + 0x1710) & 0x800000u) != 0) return false;
    const std::uint32_t view = Read32(player + 0x1224);
    if (view == 0 || !ReadEquals<std::uint16_t>(*memory_, view, 22)) return false;
    std::uint16_t playerYaw = 0;
    std::uint16_t viewYaw = 0;
    std::uint16_t aimPitch = 0;
    if (!memory_->ReadFast(player + 0x4A, &playerYaw, nullptr) || !memory_->ReadFast(view + 0x36, &viewYaw, nullptr) ||
        !memory_->ReadFast(player + 0x48, &aimPitch, nullptr)) {
        return false;
    }
    // A view turned 0x1800 (33.75 degrees) or more away from the player is not followed; the
    // player's own yaw is used instead.
    const std::uint16_t yaw = Magnitude16(viewYaw, playerYaw) >= 0x1800 ? playerYaw : viewYaw;

    // Steady aim: the cast runs from the fifth consecutive sample of one view on.
    if (reticleCamera == view && reticleLastFrame == static_cast<std::uint8_t>(reticleFrame - 1)) {
        // A turn of 0x300 (about 4.2 degrees) or more between samples starts the count again.
        if (Magnitude16(yaw, reticleLastYaw) >= 0x300) {
            reticleStableFrames = 0;
            reticleLastYaw = yaw;
            reticleLastFrame = reticleFrame;
            return false;
        }
        // The first sample resets the count, the next three find n at 0, 1 and 2 and return, and
        // the fifth finds 3 and casts. The limit of 250 keeps the byte from wrapping, which would
        // interrupt a long aim.
        const std::uint8_t n = reticleStableFrames;
        if (n < 250) reticleStableFrames = static_cast<std::uint8_t>(n + 1);
        reticleLastYaw = yaw;
        reticleLastFrame = reticleFrame;
        if (n < 3) return false;
    } else {
        reticleCamera = view;
        reticleStableFrames = 0;
        reticleLastYaw = yaw;
        reticleLastFrame = reticleFrame;
        return false;
    }

    const std::uint32_t sp = state.r[kTopScreenHookSp];
    const std::uint32_t e = sp & ~7u;
    // The size test comes first, so that e - kFrameSize cannot wrap below zero. The whole frame
    // must be writable before a word is stored in it.
    if (sp < kFrameSize || !memory_->IsWritable(e - kFrameSize, kFrameSize)) {
        throw std::runtime_error("TopScreen aiming reticle has no caller stack");
    }
    const std::uint32_t f = e - kFrameSize;
    const int pitch = static_cast<std::int16_t>(static_cast<std::uint16_t>(aimPitch - 0x82));
    const float cp = NativeTrigonometry(*memory_, pitch, true);
    for (std::uint32_t i = 0; i < 3; ++i) reticleStart[i] = ReadFloatOrThrow(*memory_, view + 0x28 + 4 * i, kCannotRead);
    // The horizontal parts shrink with the cosine of the pitch, so the line stays 6000 units long
    // however steep the aim is. A positive pitch lowers the end point.
    const float end[3] = {
        NativeTrigonometry(*memory_, yaw, false) * cp * kCastLength + reticleStart[0],
        reticleStart[1] - NativeTrigonometry(*memory_, pitch, false) * kCastLength,
        NativeTrigonometry(*memory_, yaw, true) * cp * kCastLength + reticleStart[2],
    };
    // r0 to r3 carry the first four arguments, so these words are the stacked ones; the first and
    // last are addresses inside this frame.
    const std::uint32_t frame[6] = {e - 0x1DC, 1, 1, 1, 0, e - 0x1D8};
    for (std::uint32_t i = 0; i < 6; ++i) WriteChecked(*memory_, f + 4 * i, frame[i]);
    for (std::uint32_t i = 0; i < 3; ++i) {
        WriteChecked(*memory_, e - 0x198 + 4 * i, FloatBits(reticleStart[i]));
        WriteChecked(*memory_, e - 0x118 + 4 * i, FloatBits(end[i]));
    }
    reticleSaved = state;
    reticlePhase = 1;
    ++reticleCasts;
    state.r[0] = play + 0xA98;
    state.r[1] = e - 0x198;
    state.r[2] = e - 0x118;
    state.r[3] = e - 0x98;
    // Lowered after the registers were saved, so phase 1 gets the caller's stack pointer back with
    // the rest.
    state.r[kTopScreenHookSp] = f;
    return Call(state, kLineCast, kEntry, result, blocks);
}

// Tints one material per call: it finds the next filled entry, calls the tint routine and leaves;
// phase 3 of ReticleEntry comes back here. When the 24 positions are used up it marks the target
// as done and finishes the reticle.
bool TopScreenGameplayRuntime::ReticleNextMaterial(GuestState& state, ExecutionResult* result, std::uint32_t* blocks) {
    const std::uint32_t play = Read32(kTopScreenGameplayPlayStateWord);
    while (reticleEntryIndex <= 23) {
        // Advanced before the call, so the re-entry starts at the next element. Index 5 is element
        // 2 of the second list, which begins 52 bytes after the first.
        const std::uint32_t i = reticleEntryIndex++;
        // The two lists are visited alternately, element by element.
        const std::uint32_t entry = Read32(play + 0x21AC + 52 * (i & 1) + 4 * (i >> 1));
        if (entry == 0) continue;
        const std::uint32_t material = Read32(entry + 0xC);
        reticleSaved = state;
        reticlePhase = 3;
        state.r[0] = material;
        state.r[1] = reticleTarget;
        return Call(state, kTint, kEntry, result, blocks);
    }
    if (!memory_->Write8(play + 0x2146, 2)) throw std::runtime_error(kCannotWritePlay);
    WriteChecked(*memory_, play + 0x221C, 2);
    ReticleFinish(play);
    return false;
}

// Does the title's scaling block itself with reticleScale as an extra factor, then calls the draw
// step, which returns beyond the block. At scale 1.0 the title's own block runs.
bool TopScreenGameplayRuntime::ReticleScaleBlock(GuestState& state, ExecutionResult* result, std::uint32_t* blocks) {
    if (!config_.aiming_reticle || reticleScale == 1.0f) return false;
    const float f = ReadFloatOrThrow(*memory_, state.r[6] + 0x12C, kCannotRead) *
                    ReadFloatOrThrow(*memory_, state.r[4] + 0x50, kCannotRead);
    const std::uint32_t sp = state.r[kTopScreenHookSp];
    state.r[7] = state.r[6] + 4 * state.r[5];
    state.r[1] = sp + 0x90;
    state.r[0] = FloatBits(f);
    // The replaced block compares the bits of f with 1.0 and picks s20 when they are less.
    state.cpsr = CompareFlags(state.cpsr, state.r[0], 0x3F800000);
    // N different from V is ARM's signed less-than. An f of 0.5 has the bits 0x3F000000, below
    // 0x3F800000, so s20 is used; a negative f also counts as less.
    const bool less = ((state.cpsr >> 31) & 1u) != ((state.cpsr >> 28) & 1u);
    const float value = less ? BitsFloat(state.vfp[20]) : f;
    const float h = value * ReadFloatOrThrow(*memory_, kBaseScale, kCannotRead) * reticleScale;
    // These are eight of the nine scaled elements, in rows 16 bytes apart; the fourth word of each
    // row is not touched. The ninth, at 0xB8, is handled separately because s0 and s1 must end up
    // with its new and old values.
    for (const std::uint32_t offset : {0x90u, 0xA0u, 0xB0u, 0x94u, 0xA4u, 0xB4u, 0x98u, 0xA8u}) {
        memory_->Write32(sp + offset, FloatBits(ReadFloatOrThrow(*memory_, sp + offset, kCannotRead) * h));
    }
    const float m = ReadFloatOrThrow(*memory_, sp + 0xB8, kCannotRead);
    memory_->Write32(sp + 0xB8, FloatBits(h * m));
    state.vfp[0] = FloatBits(h * m);
    state.vfp[1] = FloatBits(m);
    memory_->Write8(Read32(state.r[7] + 0xB4) + 0xAC, static_cast<std::uint8_t>(state.r[10]));
    state.r[0] = Read32(state.r[7] + 0xB4);
    return Call(state, kDrawStep, kScaleResume, result, blocks);
}

}  // namespace TavroNativeGame
