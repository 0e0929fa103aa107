/*
 * Wraps the title's weather routine so that rain count, positions and splashes can be altered
 * while it runs, driven by phase: 0 idle, 1 and 2 waiting for the two surface probes, 3 inside the
 * routine. Begin snapshots the registers and samples the play state, NextQuery and StepQuery run
 * the probes for each pending query, and CallWeather enters the routine with a replaced count
 * byte. During phase 3, Enqueue edits or drops single instances and SplashGate decides a branch.
 * The return hook restores the count byte and goes back to phase 0. Later steps rely on the input,
 * evaluation, scratch and savedState set by Begin.
 */
#include "tavro_native/hooks/topscreen_rain_adapter.h"

#include <array>
#include <bit>
#include <stdexcept>

#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/hooks/topscreen_hook_continuation.h"

namespace TavroNativeGame {

namespace {

constexpr std::uint32_t kWeatherSite = 0x2E2CC0;
constexpr std::uint32_t kWeatherReturn = 0x2E2CD0;
constexpr std::uint32_t kEmitEntry = 0x371F1C;
constexpr std::uint32_t kSplashBranch = 0x463ADC;
constexpr std::uint32_t kStreakReturn = 0x4638C8;
constexpr std::uint32_t kSplashReturn = 0x463CB4;
constexpr std::uint32_t kGateBelow = 0x463AF0;
constexpr std::uint32_t kGateOther = 0x463CDC;
constexpr std::uint32_t kFloorProbe = 0x358410;
constexpr std::uint32_t kSecondProbe = 0x35E8A0;
constexpr std::uint32_t kWeatherRoutine = 0x463544;
constexpr std::uint32_t kNearSplashWord = 0x58795C;
constexpr std::uint32_t kCountOffset = 0x326F;
constexpr std::uint32_t kCollisionOffset = 0xA98;
constexpr std::uint32_t kGateFloorBits = 0xF149F2CA;  // -1.0e30f

constexpr std::array<std::uint32_t, 4> kRainHooks = {kWeatherSite, kWeatherReturn, kEmitEntry, kSplashBranch};
// The adapter branches straight to the streak and splash returns and to the two gate targets. The
// probes come back to the weather site and the routine to the weather return, through the link
// register.
constexpr std::array<std::uint32_t, 7> kRainResumes = {kWeatherSite, kWeatherReturn, kEmitEntry, kStreakReturn,
                                                   kSplashReturn, kGateBelow,     kGateOther};
constexpr std::array<std::uint32_t, 3> kRainCalls = {kFloorProbe, kSecondProbe, kWeatherRoutine};

// Throws instead of wrapping, so a corrupt base such as 0xFFFFFFFC plus 8 cannot turn into the low
// address 4.
std::uint32_t At(std::uint32_t base, std::uint32_t offset) {
    std::uint32_t sum = 0;
    if (__builtin_add_overflow(base, offset, &sum)) throw std::runtime_error("rain guest address overflow");
    return sum;
}

// T picks the access width, and the message of the exception names that width. A failed read
// throws, so callers need not test the value.
template <typename T>
T Read(const NativeA32Memory& memory, std::uint32_t base, std::uint32_t offset) {
    T value{};
    if (!memory.ReadFast(At(base, offset), &value, nullptr)) {
        throw std::runtime_error(sizeof(T) == 1   ? "rain byte read failed"
                                 : sizeof(T) == 2 ? "rain halfword read failed"
                                                  : "rain word read failed");
    }
    return value;
}

// Reads the word and reinterprets its bits, with no numeric conversion.
float ReadFloat(const NativeA32Memory& memory, std::uint32_t base, std::uint32_t offset) {
    return std::bit_cast<float>(Read<std::uint32_t>(memory, base, offset));
}

// Takes a finished address; callers that add an offset do so through At or prove beforehand that
// the sum cannot wrap.
void WriteByte(NativeA32Memory& memory, std::uint32_t address, std::uint8_t value) {
    if (!memory.WriteFast(address, value, nullptr)) throw std::runtime_error("rain byte write failed");
}

void WriteWord(NativeA32Memory& memory, std::uint32_t address, std::uint32_t value) {
    if (!memory.WriteFast(address, value, nullptr)) throw std::runtime_error("rain word write failed");
}

// Row-major 3x4 [m00 m01 m02 tx; m10 m11 m12 ty; m20 m21 m22 tz] <-> position and basis by columns.
TopScreenRainInstance FromMatrix(const std::array<std::uint32_t, 12>& words) {
    TopScreenRainInstance instance;
    const auto f = [&](int i) { return std::bit_cast<float>(words[i]); };
    instance.position = {f(3), f(7), f(11)};
    // The basis is stored column by column, so basis[1] is word 4 (m10) and basis[3] is word 1
    // (m01).
    instance.basis = {f(0), f(4), f(8), f(1), f(5), f(9), f(2), f(6), f(10)};
    return instance;
}

// The exact inverse of FromMatrix: basis[1] goes back to word 4. An instance that was not changed
// yields its old words, which Enqueue uses to skip writes.
std::array<std::uint32_t, 12> ToMatrix(const TopScreenRainInstance& instance) {
    const auto& b = instance.basis;
    const auto& p = instance.position;
    const std::array<float, 12> values = {b[0], b[3], b[6], p[0], b[1], b[4], b[7], p[1], b[2], b[5], b[8], p[2]};
    std::array<std::uint32_t, 12> words{};
    for (int i = 0; i < 12; ++i) words[i] = std::bit_cast<std::uint32_t>(values[i]);
    return words;
}

}  // namespace

std::span<const std::uint32_t> TopScreenRainAdapter::HookPcs() { return kRainHooks; }
std::span<const std::uint32_t> TopScreenRainAdapter::ResumePcs() { return kRainResumes; }
std::span<const std::uint32_t> TopScreenRainAdapter::NativeCallPcs() { return kRainCalls; }

// The low byte switches the feature on and the upper half is the density, so 0x00960001 means
// enabled at 150 percent. The runtime gets the new values at the next Begin, not in the middle of
// a sequence.
void TopScreenRainAdapter::SetConfig(std::uint32_t word) {
    configWord_ = word;
    config.enabled = static_cast<std::uint8_t>((word & 0xFF) != 0 ? 1 : 0);
    config.densityPercent = static_cast<std::uint16_t>(word >> 16);
}

// Reseeding makes the splash random sequence start over from the same point. The configuration and
// the draw and drop counters are kept.
void TopScreenRainAdapter::Reset() {
    runtime.Reset();
    randomState = kTopScreenRainSeed;
    phase = 0;
    lastNativeCount = 0;
    lastCount = 0;
}

// Repeats the conditions Execute acts on, so the two must be changed together.
bool TopScreenRainAdapter::ShouldObserve(std::uint32_t pc) const {
    switch (pc) {
        case kWeatherSite:
            // A probe in flight returns to this address, so it has to be observed even if the
            // configuration has been switched off meanwhile.
            if (phase == 1 || phase == 2) return true;
            // Disabled with a density of 100 percent is the neutral setting, for which no sequence
            // is started.
            return phase == 0 && (config.enabled != 0 || config.densityPercent != 100);
        case kWeatherReturn: return phase == 3;
        case kEmitEntry: return phase == 3 && (evaluation.rain3d || evaluation.spreadScale > 1.0f);
        case kSplashBranch: return phase == 3 && evaluation.rain3d;
        default: return false;
    }
}

bool TopScreenRainAdapter::Execute(std::uint32_t pc, GuestState& state, ExecutionResult* result,
                                   std::uint32_t* blocks) {
    switch (pc) {
        case kWeatherSite:
            // One address serves both as the start of a sequence and as the return point of the
            // probes; phase tells the two apart.
            if (phase == 1 || phase == 2) return StepQuery(state, result, blocks);
            if (phase == 0 && (config.enabled != 0 || config.densityPercent != 100)) {
                return Begin(state, result, blocks);
            }
            return false;
        case kWeatherReturn:
            if (phase == 3) {
                // Puts back the count that CallWeather replaced, so the changed value lasts no
                // longer than the weather routine.
                WriteByte(*memory_, At(input.playState, kCountOffset), input.nativeCount);
                phase = 0;
            }
            return false;
        case kEmitEntry:
            if (phase == 3 && (evaluation.rain3d || evaluation.spreadScale > 1.0f)) {
                return Enqueue(state, result, blocks);
            }
            return false;
        case kSplashBranch:
            if (phase == 3 && evaluation.rain3d) return SplashGate(state, result, blocks);
            return false;
        default:
            return false;
    }
}

// Collects what the evaluation and the queries need in one sample. Null guest pointers are tested
// before use and give defaults, while a read that fails throws.
TopScreenRainInput TopScreenRainAdapter::ReadInput(std::uint32_t playState) const {
    const NativeA32Memory& m = *memory_;
    TopScreenRainInput in;
    in.playState = playState;
    in.collisionKey = Read<std::uint32_t>(m, playState, kCollisionOffset);
    in.frameKey = Read<std::uint32_t>(m, playState, 0x5BF4);
    in.valid = 1;
    in.nativeCount = Read<std::uint8_t>(m, playState, kCountOffset);
    const std::uint32_t gate = Read<std::uint32_t>(m, playState, 0xA54);
    // Without a gate object the default 0x0100 splits into gateLow 0 and gateHigh 1.
    const std::uint16_t gateWord = gate != 0 ? Read<std::uint16_t>(m, gate, 0x194) : 0x0100;
    in.gateLow = static_cast<std::uint8_t>(gateWord);
    in.gateHigh = static_cast<std::uint8_t>(gateWord >> 8);
    in.suppress = Read<std::uint8_t>(m, playState, 0x3270);
    in.gateFactor = ReadFloat(m, playState, 0x7F44);
    // The flag separates a capacity of 0 from a missing object.
    if (const std::uint32_t a = Read<std::uint32_t>(m, playState, 0x3378); a != 0) {
        in.capacityA = static_cast<std::int32_t>(Read<std::uint32_t>(m, a, 0x1F8));
        in.hasCapacityA = true;
    }
    if (const std::uint32_t b = Read<std::uint32_t>(m, playState, 0x3380); b != 0) {
        in.capacityB = static_cast<std::int32_t>(Read<std::uint32_t>(m, b, 0x1F8));
        in.hasCapacityB = true;
    }
    for (std::uint32_t i = 0; i < 3; ++i) {
        // The two vectors are adjacent: the eye takes 0x1B8 to 0x1C0 and the focus 0x1C4 to 0x1CC.
        in.cameraEye[i] = ReadFloat(m, playState, 0x1B8 + 4 * i);
        in.cameraFocus[i] = ReadFloat(m, playState, 0x1C4 + 4 * i);
    }
    const std::uint32_t player = Read<std::uint32_t>(m, playState, 0x20AC);
    in.playerHeight = player != 0 ? ReadFloat(m, player, 0x2C) : 0.0f;
    in.nearSplash = Read<std::uint32_t>(m, kNearSplashWord, 0) == 0;
    return in;
}

// Argument registers and phase must be set before this. The stack pointer becomes scratch, so a
// probe's pushes go below the query data, and the link register brings the probe back to the
// weather site, where Execute hands it to StepQuery.
bool TopScreenRainAdapter::GuestCall(std::uint32_t routine, GuestState& state, ExecutionResult* result,
                                     std::uint32_t* blocks) {
    state.r[kTopScreenHookSp] = scratch;
    state.r[kTopScreenHookLr] = kWeatherSite;
    SetTopScreenHookBranch(state, routine, kWeatherSite, result, blocks);
    return true;
}

bool TopScreenRainAdapter::Begin(GuestState& state, ExecutionResult* result, std::uint32_t* blocks) {
    runtime.SetConfig(config);
    // At the weather site r4 holds the play state address.
    const TopScreenRainInput sample = ReadInput(state.r[4]);
    const TopScreenRainEvaluation evaluated = EvaluateTopScreenRain(runtime.config, sample);
    // Leaves before the snapshot and the phase are touched, so the adapter stays idle for this
    // arrival.
    if (!evaluated.hookNeeded) return false;
    // From 0x48 upward the subtraction below cannot wrap: 0x48 less 64 leaves 8. A lower stack
    // pointer is handed to the check as 0.
    RequireTopScreenHookCallerStack(*memory_, state.r[kTopScreenHookSp] >= 0x48 ? state.r[kTopScreenHookSp] : 0, 64,
                                    "rain native query has no caller stack");
    savedState = state;
    // Aligns down to 8 and reserves 64 bytes: 0x1004 becomes 0x1000 and then 0xFC0. Offsets 0 to 8
    // hold the query position, and 0xC to 0x18 the four words the probes are given for output.
    scratch = (state.r[kTopScreenHookSp] & ~7u) - 64;
    input = sample;
    evaluation = evaluated;
    lastNativeCount = input.nativeCount;
    lastCount = evaluation.count;
    // Flat rain needs no surface data, so NextQuery then goes straight to the weather routine.
    if (evaluation.rain3d) (void)runtime.PrepareQueries(input);
    return NextQuery(state, result, blocks);
}

// Starts the first pending query, or enters the weather routine when none is left. StepQuery comes
// back here after each result, so the queue is worked off one guest round trip at a time.
bool TopScreenRainAdapter::NextQuery(GuestState& state, ExecutionResult* result, std::uint32_t* blocks) {
    const std::span<const TopScreenRainQuery> pending = runtime.PendingQueries();
    if (!evaluation.rain3d || pending.empty()) return CallWeather(state, result, blocks);
    const TopScreenRainQuery& q = pending.front();
    WriteWord(*memory_, scratch + 0, std::bit_cast<std::uint32_t>(q.x));
    WriteWord(*memory_, scratch + 4, std::bit_cast<std::uint32_t>(q.y));
    WriteWord(*memory_, scratch + 8, std::bit_cast<std::uint32_t>(q.z));
    // Clears the four output words so that a result of the previous query cannot be taken for a
    // new one.
    for (std::uint32_t offset = 0xC; offset <= 0x18; offset += 4) WriteWord(*memory_, scratch + offset, 0);
    const std::uint32_t collision = At(input.playState, kCollisionOffset);
    // Each probe starts from the snapshot, because the one before it may have changed registers.
    state = savedState;
    state.r[0] = collision;
    state.r[1] = scratch + 0xC;
    state.r[2] = scratch + 0x10;
    state.r[3] = scratch;
    phase = 1;
    ++queries;
    return GuestCall(kFloorProbe, state, result, blocks);
}

bool TopScreenRainAdapter::StepQuery(GuestState& state, ExecutionResult* result, std::uint32_t* blocks) {
    try {
        // Confirms that this arrival is the return of the probe: it must have the scratch stack
        // pointer and the thread that began the sequence. Otherwise the registers read below would
        // belong to some other caller.
        if (state.r[kTopScreenHookSp] != scratch || state.thread_pointer != savedState.thread_pointer) {
            throw std::runtime_error("rain query re-entry caller does not match");
        }
        if (phase == 1) {
            surface = TopScreenRainSurface{};
            surface.floorHeight = -32000.0f;
            surface.floorNormal = {0, 1, 0};
            const float height = std::bit_cast<float>(state.vfp[0]);
            const std::uint32_t polygon = Read<std::uint32_t>(*memory_, scratch, 0xC);
            // A hit needs both a polygon and a height above -32000. With a null polygon the normal
            // keeps its upward default.
            surface.floorHit = polygon != 0 && height > -32000.0f;
            surface.floorHeight = height;
            if (polygon != 0) {
                for (std::uint32_t i = 0; i < 3; ++i) {
                    const std::uint16_t component = Read<std::uint16_t>(*memory_, polygon, 0xA + 2 * i);
                    // The cast to a signed halfword comes first, so 0x8001 becomes -32767 and not
                    // 32769. The components are stored unscaled.
                    surface.floorNormal[i] = static_cast<std::int16_t>(component);
                }
            }
            // Read back as raw words because the vfp registers hold bit patterns.
            const std::uint32_t x = Read<std::uint32_t>(*memory_, scratch, 0);
            const std::uint32_t z = Read<std::uint32_t>(*memory_, scratch, 8);
            const std::uint32_t collision = At(input.playState, kCollisionOffset);
            state = savedState;
            state.r[0] = input.playState;
            state.r[1] = collision;
            state.r[2] = scratch + 0x14;
            state.r[3] = scratch + 0x18;
            state.vfp[0] = x;
            state.vfp[1] = z;
            phase = 2;
            return GuestCall(kSecondProbe, state, result, blocks);
        }
        // Phase 2: r0 tells whether the second probe hit, and its height is in the scratch word at
        // 0x14. The floor half of surface is still there from phase 1.
        surface.secondHit = state.r[0] != 0;
        surface.secondHeight = ReadFloat(*memory_, scratch, 0x14);
        if (!runtime.CompleteQuery(surface)) throw std::runtime_error("rain query result was rejected");
        return NextQuery(state, result, blocks);
    } catch (...) {
        // The probe's registers are not the title's: leave with the ones the frame's sequence began from.
        state = savedState;
        // Back to idle, so the next arrival at the site is not taken for a probe's return.
        phase = 0;
        throw;
    }
}

// Enters the weather routine with the snapshot registers, whether or not any queries ran.
bool TopScreenRainAdapter::CallWeather(GuestState& state, ExecutionResult* result, std::uint32_t* blocks) {
    const std::uint32_t sp = savedState.r[kTopScreenHookSp];
    const std::uint32_t r4 = savedState.r[4];
    const std::uint32_t argument = Read<std::uint32_t>(*memory_, sp, 0x1EC);
    const std::uint32_t block = At(r4, 0x188);
    const std::uint32_t countByte = At(input.playState, kCountOffset);
    ++draws;
    if (evaluation.rain3d) ++surfaceDraws;
    // The routine reads its count from guest memory, so the evaluated value is put there;
    // input.nativeCount keeps the title's own value for the return hook.
    WriteByte(*memory_, countByte, evaluation.count);
    state = savedState;
    state.r[2] = argument;
    state.r[1] = block;
    state.r[0] = r4;
    // The return address lies 16 bytes after the site, so the title's code between the two is
    // passed over. That is why r0 to r2 are loaded here.
    state.r[kTopScreenHookLr] = kWeatherReturn;
    phase = 3;
    SetTopScreenHookBranch(state, kWeatherRoutine, kWeatherSite, result, blocks);
    return true;
}

bool TopScreenRainAdapter::Enqueue(GuestState& state, ExecutionResult* result, std::uint32_t* blocks) {
    const std::uint32_t caller = state.r[kTopScreenHookLr];
    // The link register tells which emitter is calling. Calls from anywhere else are left
    // untouched.
    const bool streak = caller == kStreakReturn;
    if (!streak && caller != kSplashReturn) return false;
    // The overflow check on the last word, at offset 44, comes first so that the plain additions
    // in the write loop cannot wrap.
    const std::uint32_t matrix = state.r[2];
    (void)At(matrix, 44);
    std::array<std::uint32_t, 12> words{};
    for (std::uint32_t i = 0; i < 12; ++i) words[i] = Read<std::uint32_t>(*memory_, matrix, 4 * i);
    TopScreenRainInstance instance = FromMatrix(words);
    const bool keep = streak ? runtime.TransformStreak(input, instance)
                             : runtime.TransformSplash(input, instance, randomState);
    if (!keep) {
        ++(streak ? streaksDropped : splashesDropped);
        // Goes directly back to the emitter, so the body of the emit routine is skipped and this
        // instance is never added.
        SetTopScreenHookBranch(state, caller, kEmitEntry, result, blocks);
        return true;
    }
    ++(streak ? streaksKept : splashesKept);
    const std::array<std::uint32_t, 12> out = ToMatrix(instance);
    for (std::uint32_t i = 0; i < 12; ++i) {
        // Compares bit patterns and writes just the words that changed. For a pure move these are
        // at most words 3, 7 and 11.
        if (out[i] != words[i]) WriteWord(*memory_, matrix + 4 * i, out[i]);
    }
    return false;
}

// Does a floating-point compare of -1.0e30 with the value at r4 + 0x34 and takes the branch
// itself. A value of 0 is above the floor, giving flags 8 and the first target; a NaN fails all
// three tests, keeps 3 and goes to the other.
bool TopScreenRainAdapter::SplashGate(GuestState& state, ExecutionResult* result, std::uint32_t* blocks) {
    const std::uint32_t bits = Read<std::uint32_t>(*memory_, state.r[4], 0x34);
    const float v = std::bit_cast<float>(bits);
    const float floor = std::bit_cast<float>(kGateFloorBits);
    std::uint32_t nzcv = 0x3;  // unordered
    if (floor < v) {
        nzcv = 0x8;
    } else if (floor == v) {
        nzcv = 0x6;
    } else if (floor > v) {
        nzcv = 0x2;
    }
    // Registers and flags are left as after a real compare, so code at either target can still use
    // them. The masks replace the top four bits and keep the rest: 8 becomes 0x80000000.
    state.vfp[0] = kGateFloorBits;
    state.vfp[1] = bits;
    state.cpsr = (state.cpsr & 0x0FFFFFFFu) | (nzcv << 28);
    state.fpscr = (state.fpscr & 0x0FFFFFFFu) | (nzcv << 28);
    SetTopScreenHookBranch(state, floor < v ? kGateBelow : kGateOther, kSplashBranch, result, blocks);
    return true;
}

}  // namespace TavroNativeGame
