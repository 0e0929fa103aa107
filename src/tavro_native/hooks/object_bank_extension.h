#pragma once

// The enlarged object bank: 20 extra object slots (indices 19 to 38) in a guest region of their own,
// answered at the title's object code addresses. Slot addressing, lookups, capacity guards and room
// marking are answered at once; loads, the room sweep, play-end cancel and free, slot replacement and
// deferred release run as guest-call sequences through the title's own routines, one call per arrival.
// Failures throw std::runtime_error with a message naming the object bank.

#include <cstdint>
#include <span>
#include <string>

#include "tavro_native/guest/guest_state.h"

namespace TavroNativeGame {

class NativeA32Memory;

class ObjectBankExtension {
public:
    using GuestState = tavro::recomp::a32::GuestState;
    using ExecutionResult = tavro::recomp::a32::ExecutionResult;

    enum class Operation : std::uint8_t {
        None = 0,
        Load,
        RoomSweep,
        FreeAll,
        CancelLoading,
        ReplaceRecord,
        ReleaseQueued,
    };
    enum class Call : std::uint8_t { None = 0, Spawn, FinishRequest, Free, Cancel };

    static constexpr std::uint32_t kRegionBase = 0x6200000;
    static constexpr std::uint32_t kQueueBase = 0x6201000;
    static constexpr std::uint32_t kRegionSize = 0x1000;
    static constexpr std::uint32_t kRegionMagic = 0x424F5654;  // "TVOB"
    static constexpr std::uint32_t kQueueMagic = 0x51445654;   // "TVDQ"
    static constexpr std::uint32_t kExtraSlots = 20;
    static constexpr std::uint32_t kStackReserve = 32;

    explicit ObjectBankExtension(NativeA32Memory& memory) : memory_(&memory) {}

    static std::span<const std::uint32_t> HookPcs();
    static std::span<const std::uint32_t> ResumePcs();
    static std::span<const std::uint32_t> NativeCallPcs();
    static std::span<const std::uint32_t> LookupSites();

    bool Execute(std::uint32_t pc, GuestState& state, ExecutionResult* result, std::uint32_t* blocksExecuted);
    // A binary search of the hook table, then field tests and at most two guest byte reads.
    bool ShouldObserve(std::uint32_t pc) const;
    bool Pending() const { return operation != Operation::None; }
    void SetEnabled(bool on) { enabled = on; }
    bool Enabled() const { return enabled; }
    // After a savestate load: drops a sequence in flight and zeroes the statistics; guest memory is untouched.
    void Reset();

    // Guest access; each throws its own message on failure.
    std::uint8_t Read8(std::uint32_t address) const;
    std::uint16_t Read16(std::uint32_t address) const;
    std::uint32_t Read32(std::uint32_t address) const;
    void Write8(std::uint32_t address, std::uint8_t value);
    void Write16(std::uint32_t address, std::uint16_t value);
    void Write32(std::uint32_t address, std::uint32_t value);
    static std::uint32_t Add(std::uint32_t a, std::uint32_t b);
    static std::uint32_t Extra(std::uint32_t k);
    std::uint32_t Play() const;

    bool HasRegion() const;
    bool HasReleaseQueue() const;
    bool EnsureRegion(std::string* error);
    bool EnsureReleaseQueue(std::string* error);
    std::uint8_t Count() const;
    std::uint8_t QueuedReleases() const;
    std::uint32_t FindExtra(std::uint32_t id);
    std::uint32_t FindSlot(std::uint32_t id);
    void MarkRoom(std::uint32_t play);
    bool PrepareSweep();

    // Sequences.
    void Begin(Operation op, const GuestState& state);
    bool Step(GuestState& state, ExecutionResult* result, std::uint32_t* blocks);
    bool NextFree(GuestState& state, ExecutionResult* result, std::uint32_t* blocks);
    bool Finish(GuestState& state, ExecutionResult* result, std::uint32_t* blocks);
    bool NextCancel(GuestState& state, ExecutionResult* result, std::uint32_t* blocks);
    std::uint32_t CancelRecord(std::uint32_t i) const;
    void ClearRecord(std::uint32_t rec);
    bool RecordReleased(GuestState& state, ExecutionResult* result, std::uint32_t* blocks);
    bool NextRelease(GuestState& state, ExecutionResult* result, std::uint32_t* blocks);
    bool RoomReplace(GuestState& state, ExecutionResult* result, std::uint32_t* blocks);

    bool enabled = false;  // until the scene presentation update
    Operation operation = Operation::None;
    Call call = Call::None;
    std::uint32_t index = 0;
    std::uint32_t releaseArg = 0;
    GuestState saved{};
    // Statistics (run summary keys "object_bank_<name>").
    std::uint64_t lookups = 0;
    std::uint64_t extraHits = 0;
    std::uint64_t loads = 0;
    std::uint64_t loadFailures = 0;
    std::uint64_t frees = 0;
    std::uint64_t roomMarks = 0;
    std::uint64_t sweeps = 0;
    std::uint64_t nativeCalls = 0;
    std::uint64_t loadingCancels = 0;
    std::uint64_t deferredQueued = 0;
    std::uint64_t deferredReleases = 0;

private:
    bool Dispatch(std::uint32_t pc, GuestState& state, ExecutionResult* result, std::uint32_t* blocks);
    bool SlotAddress(std::uint32_t pc, GuestState& state, ExecutionResult* result, std::uint32_t* blocks);
    bool SpawnGuard(GuestState& state, ExecutionResult* result, std::uint32_t* blocks);
    bool SpawnWithoutBuffer(GuestState& state, ExecutionResult* result, std::uint32_t* blocks);
    bool ModelSlot(GuestState& state, ExecutionResult* result, std::uint32_t* blocks);
    bool Load(std::uint32_t id, GuestState& state, ExecutionResult* result, std::uint32_t* blocks);
    bool IdFallback(GuestState& state, ExecutionResult* result, std::uint32_t* blocks);
    bool IsLoaded(std::uint32_t pc, GuestState& state, ExecutionResult* result, std::uint32_t* blocks);
    bool RoomMarkSite(GuestState& state, ExecutionResult* result, std::uint32_t* blocks);
    bool RoomObjectExit(GuestState& state, ExecutionResult* result, std::uint32_t* blocks);
    bool RoomSweep(GuestState& state, ExecutionResult* result, std::uint32_t* blocks);
    bool PlayEnd(GuestState& state, ExecutionResult* result, std::uint32_t* blocks);
    bool DeferredRelease(GuestState& state, ExecutionResult* result, std::uint32_t* blocks);
    bool Issue(Call c, std::uint32_t argument, std::uint32_t routine, GuestState& state, ExecutionResult* result,
               std::uint32_t* blocks);
    void EndSequence(GuestState& state);
    void RequireRegion();
    bool RegionPresent(std::uint32_t base, std::uint32_t magic) const;
    bool EnsurePresent(std::uint32_t base, std::uint32_t magic, const char* name, std::string* error);

    NativeA32Memory* memory_;
};

}  // namespace TavroNativeGame
