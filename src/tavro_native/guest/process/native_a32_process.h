#pragma once

// The one guest process of a run: guest memory, the primary and secondary guest threads with their
// TLS slots, the cooperative scheduler, the run loop, synchronous guest function calls and the
// process state document. Guest threads are records, never host threads; everything runs on the
// host's main thread and nothing here locks.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <deque>
#include <memory>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "tavro_native/guest/a32/packed_op.h"
#include "tavro_native/guest/guest_state.h"
#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/guest/native_a32_host_services.h"

namespace TavroNativeGame {

struct NativeA32PrimaryThreadConfig {
    std::uint32_t entrypoint = 0;
    std::uint32_t stack_base_address = 0;
    std::uint64_t stack_size = 0;
    std::uint32_t tls_base_address = 0;
    std::uint64_t tls_size = 0;
    std::uint32_t thread_pointer = 0;  // 0: the TLS base
    std::uint32_t argument0 = 0;
    std::uint32_t initial_cpsr = 0;
    std::uint32_t initial_fpscr = 0;
    std::uint32_t priority = 0;
};

struct NativeA32ThreadConfig {
    std::uint32_t entrypoint = 0;
    std::uint32_t argument = 0;
    std::uint32_t stack_top = 0;
    std::uint32_t initial_cpsr = 0;
    std::uint32_t initial_fpscr = 0;
    std::uint32_t priority = 0;
};

// Host steady-clock nanoseconds; only counted while timing is enabled.
struct NativeA32ProcessTimingStats {
    std::uint64_t process_run_calls = 0;
    std::uint64_t dispatch_calls = 0;
    std::uint64_t dispatch_nanoseconds = 0;
    std::uint64_t svc_calls = 0;
    std::uint64_t svc_nanoseconds = 0;
    std::array<std::uint64_t, 256> svc_calls_by_immediate{};
    std::array<std::uint64_t, 256> svc_nanoseconds_by_immediate{};
    std::uint64_t fallback_calls = 0;
    std::uint64_t fallback_nanoseconds = 0;
};

class NativeA32Process {
public:
    struct SecondaryThread {
        std::uint32_t id = 0;
        std::uint32_t priority = 0;
        std::uint32_t entry_address = 0;
        std::uint32_t argument = 0;
        tavro::recomp::a32::GuestState state{};
        std::uint8_t status = 0;
    };

    static constexpr std::uint64_t kTlsSlotSize = 0x200;
    static constexpr std::uint64_t kTlsPageSize = 0x1000;
    // Step cap while the primary thread waits and only less urgent threads are ready.
    static constexpr std::uint32_t kBackgroundBlockBudget = 10000;

    // Neither reference is owned; both must outlive the process.
    NativeA32Process(const tavro::recomp::a32::Registry& registry, NativeA32HostServices& host_services);
    NativeA32Process(const NativeA32Process&) = delete;
    NativeA32Process& operator=(const NativeA32Process&) = delete;
    ~NativeA32Process();

    NativeA32Memory& Memory() { return memory_; }
    const NativeA32Memory& Memory() const { return memory_; }

    // --- Threads ---
    // Only until the primary thread exists.
    bool MapRegion(const NativeA32MemoryRegionConfig& config, std::string* error);
    bool CreatePrimaryThread(const NativeA32PrimaryThreadConfig& config, std::string* error);
    // The new thread's id (1, 2, ...), ready, or none with the reason in error.
    std::optional<std::uint32_t> CreateThread(const NativeA32ThreadConfig& config, std::string* error);
    // Makes a waiting thread ready, optionally at a new pc.
    bool ResumeThread(std::uint32_t id, std::optional<std::uint32_t> pc, std::string* error);
    bool ResumePrimaryThread(std::optional<std::uint32_t> pc, std::string* error);

    std::uint64_t ThreadCount() const;
    tavro::recomp::a32::GuestState* ThreadState(std::uint32_t id);
    const tavro::recomp::a32::GuestState* ThreadState(std::uint32_t id) const;
    tavro::recomp::a32::GuestState& PrimaryThreadState() { return primary_state_; }
    const tavro::recomp::a32::GuestState& PrimaryThreadState() const { return primary_state_; }
    // A NativeA32ThreadStatus value; 0 for an unknown id.
    std::uint8_t ThreadStatus(std::uint32_t id) const;
    std::uint8_t PrimaryThreadStatus() const { return primary_status_; }
    std::optional<std::uint32_t> ThreadPriority(std::uint32_t id) const;
    std::optional<std::uint32_t> ThreadEntryAddress(std::uint32_t id) const;
    std::optional<std::uint32_t> ThreadArgument(std::uint32_t id) const;
    // The thread that runs or ran last (0 = primary).
    std::uint32_t CurrentThreadId() const { return current_thread_id_; }
    // Throw std::out_of_range when the current id names no thread.
    tavro::recomp::a32::GuestState& CurrentThreadState();
    std::uint8_t CurrentThreadStatus() const;
    const std::deque<SecondaryThread>& SecondaryThreads() const { return secondary_threads_; }

    // --- Scheduling ---
    bool HasReadyThread() const;
    // The primary waits and no ready or running secondary thread is as urgent as it.
    bool OnlyBackgroundThreadsReady() const;
    std::uint32_t DispatchBlockBudget(std::uint32_t budget) const;
    // Smallest priority value first; ties to the primary, then to the thread created first.
    bool SelectReadyThread();
    bool AllThreadsTerminated() const;

    // --- Callbacks ---
    // An empty list with a function: the callback sees every block entry.
    void SetBlockEntryCallback(NativeA32BlockEntryCallback callback, void* user,
                               std::span<const std::uint32_t> entries);
    void SetNativeFunctionCallback(NativeA32NativeFunctionCallback callback, void* user,
                                   std::span<const std::uint32_t> entries);
    void SetNativeBlockCallback(NativeA32NativeBlockCallback callback, void* user);

    // --- Timing ---
    // Clears every counter either way.
    void SetTimingEnabled(bool enabled);
    bool TimingEnabled() const { return timing_enabled_; }
    NativeA32ProcessTimingStats TimingStats() const { return timing_; }

    // --- Run loop ---
    // At most `rounds` host transitions, each dispatch step at most `budget` blocks.
    NativeA32ProcessRunResult Run(std::uint32_t budget, std::uint32_t rounds);
    NativeA32ProcessRunResult ApplyHostResult(const NativeA32HostResult& answer,
                                              const tavro::recomp::a32::ExecutionResult& exit, std::uint32_t pc,
                                              std::uint32_t rounds);
    NativeA32ProcessRunResult Fault(const tavro::recomp::a32::ExecutionResult& exit, std::uint32_t rounds,
                                    std::string message);
    // One dispatch step: the native-block callback first, then compiled code.
    tavro::recomp::a32::ExecutionResult DispatchWholeAotProduct(
        tavro::recomp::a32::GuestState& state, NativeA32Memory& memory, std::uint32_t budget,
        NativeA32BlockEntryCallback block_entry, void* block_entry_user, const std::uint32_t* entries,
        std::uint64_t entry_count, std::optional<std::uint32_t> stop_address,
        NativeA32NativeBlockCallback native_block, void* native_block_user);
    // Fallback callback for a block executor; `user` is the process (or null).
    static tavro::recomp::a32::ExecutionResult DispatchFallback(tavro::recomp::a32::FallbackReason reason,
                                                                std::uint32_t pc,
                                                                const tavro::recomp::a32::PackedOp& op,
                                                                tavro::recomp::a32::GuestState& state,
                                                                tavro::recomp::a32::MemoryBus& bus, void* user);

    // --- Guest function calls ---
    // Runs on a copy of the primary registers with up to four arguments in r0-r3; returns at
    // `return_address`, which must lie outside guest code.
    bool InvokeFunction(std::uint32_t entry, std::span<const std::uint32_t> args, std::uint32_t return_address,
                        std::string* error, std::uint32_t budget, std::uint32_t limit);
    bool InvokeFunctionWithResult(std::uint32_t entry, std::span<const std::uint32_t> args,
                                  std::uint32_t return_address, std::uint32_t* result, std::string* error,
                                  std::uint32_t budget, std::uint32_t limit);
    bool InvokeFunctionWithState(std::uint32_t entry, tavro::recomp::a32::GuestState& state,
                                 std::uint32_t return_address, std::string* error, std::uint32_t budget,
                                 std::uint32_t limit);
    bool InvokeSvcWithState(std::uint32_t svc, tavro::recomp::a32::GuestState& state, std::string* error);

    // --- State document ---
    // Throws std::runtime_error when a deferred memory write cannot be produced.
    nlohmann::json CaptureState() const;
    // The same with the guest memory images left out, as NativeA32Memory::CaptureState(images) does.
    nlohmann::json CaptureState(std::vector<std::span<const std::uint8_t>>& memoryImages) const;
    // All or nothing; callbacks and references stay; timing statistics are cleared.
    bool RestoreState(const nlohmann::json& document, std::string* error);

    // What a restore replaced, held so that a caller whose later steps fail can put the process
    // back as it was: the guest memory is moved here whole, where a captured document would copy it.
    class Replaced {
    public:
        Replaced();
        ~Replaced();
        Replaced(const Replaced&) = delete;
        Replaced& operator=(const Replaced&) = delete;
        bool Holds() const { return held_ != nullptr; }

    private:
        friend class NativeA32Process;
        struct Held;
        std::unique_ptr<Held> held_;
    };
    // RestoreState that, on success, keeps what it replaced in `replaced` (dropping what it held).
    bool RestoreState(const nlohmann::json& document, std::string* error, Replaced& replaced);
    // The same, the guest memory taking the document's memory images (and `image`, when its stand-in
    // is one of them) instead of copying them; the document is left unspecified.
    bool RestoreState(nlohmann::json&& document, std::string* error, Replaced& replaced,
                      RegionImage* image = nullptr);
    // Puts back what `replaced` holds, as RestoreState of a capture taken before that restore would,
    // and empties it; nothing when it holds nothing.
    void PutBack(Replaced& replaced);
    std::uint64_t StateFingerprint() const;

private:
    struct PendingHostResult {
        bool active = false;
        NativeA32HostResult result{kHostActionFault, std::nullopt, 0, {}};
        tavro::recomp::a32::ExecutionResult exit{};
    };
    std::uint8_t& CurrentStatusRef();
    // Maps a TLS page when the area is full, zero-fills the next slot and returns its address.
    std::optional<std::uint32_t> AllocateTlsSlot(std::string* error);
    void ClearPendingHostResult();
    bool Restore(const nlohmann::json& document, std::string* error, Replaced* replaced, bool takeImages,
                 RegionImage* image);
    nlohmann::json Capture(nlohmann::json memory) const;
    NativeA32HostContext HostContext() { return NativeA32HostContext{this, current_thread_id_}; }
    // Clock reads live in one place; each counts only while timing is enabled.
    NativeA32HostResult TimedHandleSvc(std::uint32_t svc, tavro::recomp::a32::GuestState& state);
    NativeA32HostResult TimedHandleFallback(tavro::recomp::a32::FallbackReason reason, std::uint32_t pc,
                                            const tavro::recomp::a32::PackedOp& op,
                                            tavro::recomp::a32::GuestState& state);
    tavro::recomp::a32::ExecutionResult TimedDispatch(tavro::recomp::a32::GuestState& state, std::uint32_t budget);

    const tavro::recomp::a32::Registry& registry_;
    NativeA32HostServices& host_services_;
    NativeA32Memory memory_;
    tavro::recomp::a32::GuestState primary_state_{};
    std::uint8_t primary_status_ = 0;
    std::uint32_t primary_priority_ = 0;
    std::uint32_t primary_entry_address_ = 0;
    std::uint32_t primary_argument_ = 0;
    std::uint32_t current_thread_id_ = 0;
    std::uint32_t tls_base_address_ = 0;
    std::uint64_t tls_size_ = 0;
    std::uint64_t next_tls_offset_ = 0;
    // A deque: a host call may create a thread while the current thread's registers are in use.
    std::deque<SecondaryThread> secondary_threads_;
    PendingHostResult pending_;
    NativeA32BlockEntryCallback block_entry_callback_ = nullptr;
    void* block_entry_user_ = nullptr;
    std::vector<std::uint32_t> block_entries_;
    NativeA32NativeFunctionCallback native_function_callback_ = nullptr;
    void* native_function_user_ = nullptr;
    std::vector<std::uint32_t> native_function_entries_;
    NativeA32NativeBlockCallback native_block_callback_ = nullptr;
    void* native_block_user_ = nullptr;
    bool timing_enabled_ = false;
    NativeA32ProcessTimingStats timing_;
};

}  // namespace TavroNativeGame
