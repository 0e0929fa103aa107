// Roll dash: the per-frame decision after the title's dash query, the turn and move speed sites, and
// the cross-fade that blends the outgoing animation's pose whenever the animation in use switches.

#include <algorithm>
#include <iostream>
#include <stdexcept>
#include <string>

#include "tavro_native/hooks/topscreen_gameplay_guest.h"
#include "tavro_native/hooks/topscreen_gameplay_runtime.h"
#include "tavro_native/hooks/topscreen_hook_continuation.h"

namespace TavroNativeGame {
namespace {

using namespace gameplay_guest;

constexpr std::uint32_t kGaitSkip = 0x12966C;
constexpr std::uint32_t kGaitResume = 0x129680;
constexpr std::uint32_t kDashState = 0x1E1B54;
constexpr std::uint32_t kDashQuery = 0x37577C;
constexpr std::uint32_t kTurn = 0x251B40;
constexpr std::uint32_t kTurnNear = 0x251B80;
constexpr std::uint32_t kTurnFar = 0x251B64;
constexpr std::uint32_t kMove = 0x251D34;
constexpr std::uint32_t kMoveReturn = 0x251D4C;
constexpr std::uint32_t kMovementStep = 0x35FB14;
constexpr std::uint32_t kRollSite = 0x2BE8B0;
constexpr std::uint32_t kRollResume = 0x2BE8BC;
constexpr std::uint32_t kAnimationUpdate = 0x2DD8B0;
constexpr std::uint32_t kTaskRoutine = 0x324154;
constexpr std::uint32_t kFrameDecode = 0x2BD9EC;
constexpr std::uint32_t kPoseBlend = 0x2C3814;

constexpr std::uint32_t kQueryAllowed = 0x58799C;
constexpr std::uint32_t kChildWord = 0x58795C;
constexpr std::uint32_t kStartWords = 0x53A7C0;
constexpr std::uint32_t kSwapRecord = 0x51B2F4;
constexpr std::uint32_t kBlendBuffer = 0x6210000;
constexpr std::uint32_t kBlendBufferSize = 0x1000;
// Bits 27, 23, 21 and 13 of the player's word at 0x1710; one of them set is enough to end the
// dash.
constexpr std::uint32_t kStopFlags = 0x08A02000;

constexpr const char* kCannotSwap = "TopScreen roll dash cannot swap its animation";
constexpr const char* kCannotReadTurn = "TopScreen roll dash cannot read the turn";
constexpr const char* kCannotMove = "TopScreen roll dash cannot move the player";
constexpr const char* kCannotPassDecode = "TopScreen roll dash cannot pass the frame decode";

// r14 = returnTo, continue at routine; as every hook call, the result names the continuation.
bool CallRoutine(HookGuestState& state, std::uint32_t routine, std::uint32_t returnTo, std::uint32_t,
                 tavro::recomp::a32::ExecutionResult* result, std::uint32_t* blocks) {
    // When returnTo is a hooked address, the guest routine comes back into the hook that called
    // it, and that hook's phase field tells it which step is next.
    state.r[kTopScreenHookLr] = returnTo;
    SetTopScreenHookBranch(state, routine, returnTo, result, blocks);
    return true;
}

// Speed factor for the first frames of a dash; UpdateDashState drops to 1.18 afterwards.
float StartScale(bool child, std::uint8_t selector) {
    if (child) return 1.35f;
    return selector == 1 ? 1.25f : 1.425f;
}

}  // namespace

// Runs twice in a frame that asks the title's query. The first pass saves the registers and calls
// the query with lr set to this same site; the second finds phase 1, takes the answer and restores
// the registers, so the title's code goes on as if no call had been made. Both paths that return
// false have updated the dash first.
bool TopScreenGameplayRuntime::DashStateEntry(GuestState& state, ExecutionResult* result, std::uint32_t* blocks) {
    if (dashQueryPhase == 1) {
        // The answer has to be taken before the restore overwrites r0. Zero means the dash is
        // permitted.
        const bool permitted = state.r[0] == 0;
        state = dashQuerySaved;
        dashQueryPhase = 0;
        ++dashQueries;
        UpdateDashState(permitted);
        return false;
    }
    const std::uint32_t play = Read32(kTopScreenGameplayPlayStateWord);
    // play is tested first, so a null word never becomes the base of the reads behind it.
    bool query = play != 0 && config_.roll_dash && ReadEquals<std::uint8_t>(*memory_, play + 0x100, 3) &&
                 ReadEquals<std::uint8_t>(*memory_, play + 0x101, 2) && Read32(play + 0x20AC) != 0;
    if (query) {
        std::uint16_t allowed = 0;
        query = memory_->ReadFast(kQueryAllowed, &allowed, nullptr) && allowed != 0 && (Read32(play + 0x14) & 1u) != 0;
    }
    if (!query) {
        // A frame without a query still needs the update: it ends a running dash, resets the
        // scales and puts a swapped animation id back, also when the option was switched off in
        // the middle of a dash.
        UpdateDashState(false);
        return false;
    }
    dashQuerySaved = state;
    dashQueryPhase = 1;
    state.r[0] = play;
    return CallRoutine(state, kDashQuery, kDashState, kDashState, result, blocks);
}

// Decides the dash for this frame and leaves the outcome in fields the other hooks read: the two
// scales for the speed and roll sites, and activeSource, childRow and answerEnabled for the
// animation query. The scales start at 1.0, so a frame without a dash changes no speed.
void TopScreenGameplayRuntime::UpdateDashState(bool permitted) {
    dashSpeedScale = 1.0f;
    dashAnimRate = 1.0f;
    const std::uint32_t play = Read32(kTopScreenGameplayPlayStateWord);
    std::uint32_t source = 0;
    bool child = false;
    std::uint32_t player = 0;
    // The player and the animation source are looked up even when the dash is not permitted,
    // because the archive restore and activeSource below depend on them.
    if (play != 0 && ReadEquals<std::uint8_t>(*memory_, play + 0x100, 3)) player = Read32(play + 0x20AC);
    if (player != 0) {
        if (config_.roll_dash) EnsureJorvExtRegion();
        const std::uint32_t candidate = Read32(player + 0x258);
        if (candidate != 0) {
            const std::uint32_t index = Read32(candidate + 0x20);
            // An index of 0xFFFFFFFF means there is no entry. Otherwise entries are 16 bytes
            // apart, so index 3 reads the table at +48, and the source qualifies if the word there
            // is 0x246 (582).
            if (index != 0xFFFFFFFFu && Read32(Read32(candidate + 0xC) + 16u * index) == kStandardArchiveCount) {
                child = Read32(kChildWord) != 0;
                source = candidate;
            }
        }
    }
    const bool ready = source != 0 && regionReady && image.has_value();

    bool answer = false;
    if (!permitted) {
        dashActive = false;
    } else {
        const auto form = ReadOrThrow<std::uint8_t>(*memory_, player + 0x1B3, "TopScreen roll dash cannot read the player");
        bool started = false;
        // A dash starts when the player's current word equals the start word of the form. The test
        // form <= 5 comes first and keeps the read inside six words; form 2 reads kStartWords + 8.
        // Once started, dashActive holds over later frames without this match.
        if (form <= 5 && Read32(player + 0x284) == Read32(kStartWords + 4u * form)) {
            dashActive = true;
            started = true;
        }
        // Tested after the start, so a stop flag also cancels a dash that began in this same
        // frame.
        if (dashActive && (Read32(player + 0x1710) & kStopFlags) != 0) dashActive = false;
        if (dashActive) {
            std::uint8_t selector = 0;
            if (!memory_->ReadFast(player + 0x1A7, &selector, nullptr)) selector = 0;
            const bool childNow = Read32(kChildWord) != 0;
            if (ready) {
                // With the extra animations ready, the rate is 1.0 or lower and the query may be
                // answered; answer is set nowhere else, so answerEnabled implies a usable source
                // and image.
                dashAnimRate = childNow ? 1.0f : (selector == 1 ? 0.685f : 0.8f);
                answer = true;
            } else {
                dashAnimRate = 1.425f;  // the title's own animations, played faster
            }
            // The frame that matches the start word keeps a speed scale of 1.0; the boost begins
            // on a later frame.
            if (!started) {
                std::uint16_t bits = 0;
                if (!memory_->ReadFast(player + 0x90, &bits, nullptr)) bits = 0;
                // While bit 0 is set the count is held at 0 with the start scale. After it clears,
                // counts 0 and 1 still give the start scale and 2 onwards gives 1.18: with
                // selector 1 and no child, 1.25, 1.25, 1.18. An unreadable halfword counts as a
                // clear bit.
                if ((bits & 1u) != 0) {
                    dashFrameCount = 0;
                    dashSpeedScale = StartScale(childNow, selector);
                } else if (dashFrameCount == 255) {
                    dashSpeedScale = 1.18f;
                } else {
                    const std::uint8_t n = dashFrameCount;
                    dashFrameCount = static_cast<std::uint8_t>(n + 1);
                    dashSpeedScale = n >= 2 ? 1.18f : StartScale(childNow, selector);
                }
            }
            ++dashFrames;
        }
    }

    const std::uint32_t record = Read32(kSwapRecord);
    if (record != 0) {
        std::uint16_t swap = 0;
        if (!memory_->ReadFast(record + 0x60, &swap, nullptr)) swap = 0;
        if (dashActive) {
            if (swap == 0x1B2) {
                if (!memory_->Write16(record + 0x60, 0x1C9)) throw std::runtime_error(kCannotSwap);
                // Remembers that the 0x1C9 in the record was written here, so one that the title
                // stored itself is not turned into 0x1B2 later.
                dashIdSwapped = true;
            }
        } else if (dashIdSwapped) {
            // The id is put back if the record still holds 0x1C9; if the title has stored another
            // id since, that one stays and just the flag is cleared.
            if (swap == 0x1C9 && !memory_->Write16(record + 0x60, 0x1B2)) throw std::runtime_error(kCannotSwap);
            dashIdSwapped = false;
        }
    }
    // Runs before the new source is published. With source 0 the restore stays pending and is
    // tried again on the next update.
    if (restorePending) RestoreJorvArchive(source);
    activeSource = ready ? source : 0;
    childRow = child ? 1 : 0;
    answerEnabled = answer;
}

// Handles three sites. Returning true means the title's block has been replaced and the guest
// continues elsewhere; returning false changes nothing. The gait site depends on dashActive, the
// other two on the speed scale, which can still be 1.0 during an active dash.
bool TopScreenGameplayRuntime::DashSpeedSite(std::uint32_t pc, GuestState& state, ExecutionResult* result,
                                             std::uint32_t* blocks) {
    if (pc == kGaitSkip) {
        if (!dashActive) return false;
        SetTopScreenHookBranch(state, kGaitResume, pc, result, blocks);
        return true;
    }
    // UpdateDashState assigns the literal 1.0f when no boost applies, so an exact comparison is
    // enough.
    if (dashSpeedScale == 1.0f) return false;
    if (pc == kTurn) {
        const auto target = ReadOrThrow<std::uint16_t>(*memory_, state.r[7] + 0x20, kCannotReadTurn);
        const auto current = ReadOrThrow<std::uint16_t>(*memory_, state.r[4] + 0x36, kCannotReadTurn);
        const float speed = ReadFloatOrThrow(*memory_, state.r[6] + 0x21C, kCannotRead) * dashSpeedScale;
        // The subtraction wraps at 16 bits to give the short way round: current 0x0100 and target
        // 0xFF00 differ by 0x0200 (512), not by -65024. The magnitude is taken as an int, so
        // -32768 becomes 32768 without overflow.
        const int difference = static_cast<std::int16_t>(static_cast<std::uint16_t>(current - target));
        const auto distance = static_cast<std::uint32_t>(difference < 0 ? -difference : difference);
        // The registers of the replaced block are filled by hand: r9 gets the target sign-extended
        // to 32 bits, s23 the scaled speed and r0 the turn distance.
        state.r[9] = static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int16_t>(target)));
        state.vfp[23] = FloatBits(speed);
        state.r[0] = distance;
        // The skipped block ends in `cmp r0, #0x6000`; the code after it branches on those flags.
        state.cpsr = CompareFlags(state.cpsr, distance, 0x6000);
        ++dashSpeedApplications;
        // 0x6000 of a full turn of 0x10000 is 135 degrees; exactly 0x6000 still takes the near
        // path.
        SetTopScreenHookBranch(state, distance <= 0x6000 ? kTurnNear : kTurnFar, pc, result, blocks);
        return true;
    }
    if (pc != kMove) return false;
    const float speed = ReadFloatOrThrow(*memory_, state.r[6] + 0x21C, kCannotRead) * dashSpeedScale;
    const auto target = ReadOrThrow<std::uint16_t>(*memory_, state.r[7] + 0x20, kCannotMove);
    // The target goes straight into the halfword that the turn site reads as the current angle, so
    // the actor faces it at once instead of turning in steps.
    if (!memory_->Write32(state.r[4] + 0x6C, FloatBits(speed)) || !memory_->Write16(state.r[4] + 0x36, target)) {
        throw std::runtime_error(kCannotMove);
    }
    state.vfp[0] = FloatBits(speed);
    state.r[0] = state.r[4];
    ++dashSpeedApplications;
    // The step returns to kMoveReturn, beyond this site, so no phase has to be kept for it.
    return CallRoutine(state, kMovementStep, kMoveReturn, pc, result, blocks);
}

// Makes the title's animation update call itself, with a scaled speed, and follows it with a
// cross-fade when the player's animation has just switched between the title's version and the
// extra one. A fade needs further guest calls, which return to this site and are carried on by
// DashRollStep.
bool TopScreenGameplayRuntime::DashRollSite(GuestState& state, ExecutionResult* result, std::uint32_t* blocks) {
    // Comes before the option check, so a chain of calls already begun is finished even if the
    // option is turned off meanwhile.
    if (rollStepPhase != 0) return DashRollStep(state, result, blocks);
    if (!config_.roll_dash) return false;
    const std::uint32_t actor = state.r[4];
    const std::uint32_t index = state.r[8];
    const std::uint32_t play = state.r[9];
    float speed = BitsFloat(state.vfp[0]) * dashAnimRate;
    if (dashAnimRate != 1.0f) ++dashSpeedApplications;
    const std::uint32_t source = Read32(actor + 0x258);
    const std::uint32_t player = Read32(play + 0x20AC);

    auto update = [&](std::uint8_t phase, std::uint32_t returnTo) {
        // Saved before the argument registers change, since DashRollStep takes the player, play,
        // stack pointer and thread from here. Phase 0 returns past the site and ends the work;
        // phase 1 returns to the site to blend.
        rollSaved = state;
        state.r[0] = actor;
        state.r[1] = play;
        state.vfp[0] = FloatBits(speed);
        rollStepPhase = phase;
        return CallRoutine(state, kAnimationUpdate, returnTo, kRollSite, result, blocks);
    };
    if (source == 0 || actor != player) return update(0, kRollResume);

    const std::uint32_t frame = Read32(play + 0x5BF4);
    std::uint32_t count = 0;
    std::uint32_t titleHandle = 0;
    const std::uint32_t entry = Read32(source + 0x20);
    if (entry != 0xFFFFFFFFu) {
        count = Read32(Read32(source + 0xC) + 16u * entry);
        // An index outside the table leaves the handle at 0, which makes phase 1 drop the blend.
        if (index < count) titleHandle = Read32(Read32(source + 0x50) + 4u * index);  // by animation number
    }
    std::uint32_t cell = 0;
    bool answered = false;
    const int slot = TopScreenJorvExtSlotOf(index);
    const std::uint32_t row = childRow != 0 ? 1 : 0;
    if (source == activeSource && count == kStandardArchiveCount && image && slot >= 0 &&
        image->available[row][slot]) {
        // Each row takes 64 bytes, sixteen cells of four, so row 1 slot 2 lies 72 bytes into the
        // cells. JorvCsabQuery computes the same address.
        cell = kTopScreenJorvExtBase + kTopScreenJorvExtHandleCells + 64u * row + 4u * static_cast<std::uint32_t>(slot);
        answered = answerEnabled;
    }

    // The fade applies to one animation of one source in directly following frames, where nothing
    // but the origin of its data changed. A new animation, a new source or a skipped frame drops
    // the fade.
    const bool consecutive = frame == blendLastFrame + 1 && source == blendLastSource && index == blendLastIndex;
    if (consecutive && answered != blendLastAnswer) {
        // A switch during a running fade turns it round without a jump: with 0.25 of the old pose
        // left, the new fade starts at 0.75. From rest, 0 becomes 1.
        blendWeight = 1.0f - blendWeight;
        blendFromAnswer = blendLastAnswer;
        // Ratio of the outgoing speed to the new one, held between 0.5 and 2. A speed near zero
        // takes 1 instead, which avoids the division.
        blendRate = speed <= 0.0001f ? 1.0f : std::clamp(blendLastSpeed / speed, 0.5f, 2.0f);
        ++dashBlends;
    }
    blendLastFrame = frame;
    blendLastSource = source;
    blendLastIndex = index;
    blendLastAnswer = answered;
    if (!consecutive) {
        blendWeight = 0.0f;
    } else if (blendWeight > 0.0f) {
        float rate = 1.0f;
        const std::uint32_t record = Read32(kSwapRecord);
        if (record != 0) {
            const auto frames = ReadOrThrow<std::uint16_t>(*memory_, record + 0x110,
                                                           "TopScreen roll dash cannot read the update rate");
            // A value of 2 gives rate 1, so the weight falls by one sixth per update and a full
            // fade lasts about six; a value of 3 takes off a quarter each time.
            rate = 0.5f * static_cast<float>(static_cast<std::int16_t>(frames));
        }
        float w = rate * -0.16666667f + blendWeight;
        if (w > 0.0f) {
            // Eases the speed along with the pose. With blendRate 1.25 and w 0.8 the factor is
            // 1.2; it nears 1 as w falls to 0.
            speed = speed * ((blendRate - 1.0f) * w + 1.0f);
        } else {
            w = 0.0f;
        }
        blendWeight = w;
    }
    // Stores the eased speed, so that a later switch takes its ratio from the speed last played.
    blendLastSpeed = speed;
    // The blend needs the outgoing animation, so the choice follows blendFromAnswer and not the
    // current answer. Both candidates are addresses of a cell that holds the data pointer.
    blendSource = blendFromAnswer ? cell : titleHandle;
    return blendWeight > 0.0f ? update(1, kRollSite) : update(0, kRollResume);
}

// Carries on after each guest call of the fade. Phase 1 follows the animation update and calls the
// task routine, phase 2 decodes the outgoing pose into the blend buffer, phase 3 calls the task
// routine again, and phase 4, the default case, blends that pose into the player's and leaves for
// kRollResume.
bool TopScreenGameplayRuntime::DashRollStep(GuestState& state, ExecutionResult* result, std::uint32_t* blocks) {
    const std::uint32_t player = rollSaved.r[4];
    const std::uint32_t play = rollSaved.r[9];
    const std::uint32_t savedSp = rollSaved.r[kTopScreenHookSp];
    // Phase 2 lowers the stack by 32 bytes for the decode, so phase 3 must find it there. Another
    // stack or thread arriving in the middle of the chain would work with the wrong saved
    // registers, hence the throw.
    const std::uint32_t expectedSp = rollStepPhase == 3 ? savedSp - 32 : savedSp;
    if (state.r[kTopScreenHookSp] != expectedSp || state.thread_pointer != rollSaved.thread_pointer) {
        throw std::runtime_error("TopScreen roll dash re-entry caller does not match");
    }
    const auto limbs =
        ReadOrThrow<std::uint8_t>(*memory_, player + 0x2C8, "TopScreen roll dash cannot read Jorv's skeleton");
    switch (rollStepPhase) {
        case 1: {
            // blendSource is tested before it is read through. When one of these conditions holds,
            // the weight is cleared as well, so the following frames do not take up the same fade;
            // the animation update has already run, so the guest can simply resume.
            const bool ends = blendSource == 0 || Read32(blendSource) == 0 || limbs > 25 ||
                              Read32(play + 0x3414) > 40 || !EnsureDashBlendRegion();
            if (ends) {
                blendWeight = 0.0f;
                rollStepPhase = 0;
                SetTopScreenHookBranch(state, kRollResume, kRollSite, result, blocks);
                return true;
            }
            state.r[0] = play + 0x3410;
            state.r[1] = player + 0x254;
            rollStepPhase = 2;
            return CallRoutine(state, kTaskRoutine, kRollSite, kRollSite, result, blocks);
        }
        case 2: {
            // r0 is the task routine's result and must be kept now, because the decode below takes
            // it as its first argument.
            blendTask = state.r[0];
            const std::uint32_t data = Read32(blendSource);
            const std::uint32_t k = Read32(data + 0x14);
            const std::uint32_t frames = Read32(data + k + 0x10);
            const float factor = ReadFloatOrThrow(*memory_, player + 0x2254, kCannotRead);
            // 0.03448276 is 1/29: a count of 28 gives 29/29 = 1, which is then multiplied by the
            // player's factor.
            const float frameValue =
                (static_cast<float>(static_cast<std::int32_t>(frames)) + 1.0f) * 0.03448276f * factor;
            const auto extra = ReadOrThrow<std::uint8_t>(*memory_, player + 0x2D5, kCannotPassDecode);
            const std::uint32_t decodeArgument = Read32(player + 0x27C);
            // The first four arguments travel in r0 to r3 and the rest on the stack, here three
            // words. Taking 32 bytes keeps the 8-byte stack alignment of the ARM calling
            // convention.
            const std::uint32_t s = savedSp - 32;
            if (!memory_->Write32(s, kBlendBuffer) || !memory_->Write32(s + 4, extra) || !memory_->Write32(s + 8, 0)) {
                throw std::runtime_error(kCannotPassDecode);
            }
            state.r[kTopScreenHookSp] = s;
            state.r[0] = blendTask;
            state.r[1] = decodeArgument;
            state.r[2] = blendSource;
            state.r[3] = limbs;
            state.vfp[0] = FloatBits(frameValue);
            rollStepPhase = 3;
            return CallRoutine(state, kFrameDecode, kRollSite, kRollSite, result, blocks);
        }
        case 3:
            // Takes back the 32 bytes of the decode call before the next routine runs on this
            // stack.
            state.r[kTopScreenHookSp] = savedSp;
            state.r[0] = play + 0x3410;
            state.r[1] = player + 0x254;
            rollStepPhase = 4;
            return CallRoutine(state, kTaskRoutine, kRollSite, kRollSite, result, blocks);
        default: {
            const std::uint32_t poses = Read32(player + 0x2CC);
            state.r[1] = limbs;
            state.r[2] = poses;
            state.r[3] = kBlendBuffer;
            // r0 is left as the second task call returned it and becomes the first argument of the
            // blend. r2 is the player's current pose, r3 the outgoing one, and s0 the weight.
            state.vfp[0] = FloatBits(blendWeight);
            ++dashBlendPoses;
            rollStepPhase = 0;
            return CallRoutine(state, kPoseBlend, kRollResume, kRollSite, result, blocks);
        }
    }
}

// Maps the buffer on first use and finds it present afterwards. A failed mapping is reported once
// and remembered, and from then on phase 1 drops each fade.
bool TopScreenGameplayRuntime::EnsureDashBlendRegion() {
    if (memory_->IsWritable(kBlendBuffer, kBlendBufferSize) && !memory_->IsExecutable(kBlendBuffer, kBlendBufferSize)) {
        return true;
    }
    if (blendRegionFailed) return false;
    NativeA32MemoryRegionConfig config;
    config.name = "topscreen_dash_blend";
    config.base = kBlendBuffer;
    config.size = kBlendBufferSize;
    config.writable = true;
    config.executable = false;
    std::string error;
    if (memory_->MapRegion(config, &error)) return true;
    std::cerr << "TopScreen roll dash cannot map its blend buffer: " << error << '\n';
    blendRegionFailed = true;
    return false;
}

}  // namespace TavroNativeGame
