#pragma once

// Register file and step outcome of guest execution. Both records cross into the separately built
// title code module, so their layouts are binary and pinned below.

#include <cstddef>
#include <cstdint>

namespace tavro::recomp::a32 {

struct GuestState {
    std::uint32_t r[16]{};             // r13 stack pointer, r14 link, r15 next instruction
    std::uint32_t cpsr = 0;            // N Z C V = bits 31..28, Q 27, GE 16..19, mode 0..4
    std::uint32_t fpscr = 0;
    std::uint32_t thread_pointer = 0;  // guest TLS slot; the IPC command buffer lies at +0x80
    std::uint32_t vfp[32]{};           // s0..s31 raw bits; d0..d15 overlay them in pairs
    std::uint32_t exclusive_address = 0;
    std::uint64_t exclusive_token = 0;
    std::uint8_t exclusive_size = 0;   // 0..8 are valid
    std::uint8_t exclusive_valid = 0;
    std::uint8_t padding[6]{};         // never read

    // Bytes that carry state; the padding is excluded so hashes never depend on it.
    static constexpr std::size_t kHashedBytes = 218;
};

static_assert(sizeof(GuestState) == 224);
static_assert(offsetof(GuestState, r) == 0);
static_assert(offsetof(GuestState, cpsr) == 64);
static_assert(offsetof(GuestState, fpscr) == 68);
static_assert(offsetof(GuestState, thread_pointer) == 72);
static_assert(offsetof(GuestState, vfp) == 76);
static_assert(offsetof(GuestState, exclusive_address) == 204);
static_assert(offsetof(GuestState, exclusive_token) == 208);
static_assert(offsetof(GuestState, exclusive_size) == 216);
static_assert(offsetof(GuestState, exclusive_valid) == 217);

// Why a guest operation could not run natively.
enum class FallbackReason : std::uint8_t {
    kNone = 0,
    kCoreIntegerUnsupported = 1,
    kVfpUnsupported = 2,
    kNoNativeImplementation = 3,
    kNoBlock = 4,
};

// Values of ExecutionResult::kind.
inline constexpr std::uint8_t kExitFellThrough = 0;
inline constexpr std::uint8_t kExitBranch = 1;
inline constexpr std::uint8_t kExitSupervisorCall = 2;
inline constexpr std::uint8_t kExitWait = 3;
inline constexpr std::uint8_t kExitMemoryFault = 4;
inline constexpr std::uint8_t kExitBudgetExhausted = 5;
inline constexpr std::uint8_t kExitNoCompiledCode = 6;
inline constexpr std::uint8_t kExitCoreError = 7;
inline constexpr std::uint8_t kExitUnsupported = 8;

// Detail of "no compiled code" and of "compiled code switched off" ("WAOT").
inline constexpr std::uint32_t kNoCompiledCodeDetail = 0x57414F54;

struct ExecutionResult {
    std::uint8_t kind = 0;
    std::uint32_t pc = 0;
    FallbackReason reason = FallbackReason::kNone;  // kinds 6 to 8 only
    std::uint32_t detail = 0;
};

static_assert(sizeof(ExecutionResult) == 16);
static_assert(offsetof(ExecutionResult, kind) == 0);
static_assert(offsetof(ExecutionResult, pc) == 4);
static_assert(offsetof(ExecutionResult, reason) == 8);
static_assert(offsetof(ExecutionResult, detail) == 12);

}  // namespace tavro::recomp::a32
