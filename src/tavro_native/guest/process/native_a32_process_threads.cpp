/*
 * Creates guest threads, looks them up, wakes them and stores the callbacks used while guest code
 * runs. Setup has a fixed order enforced through primary_status_: map regions, create the primary
 * thread, then add secondary ones. Id 0 means the primary thread, kept in its own members, and id
 * n means entry n - 1 of secondary_threads_, so records must keep their positions. Created and
 * resumed threads become Ready and then wait to be selected.
 */
#include <algorithm>

#include "tavro_native/guest/process/native_a32_process.h"
#include "tavro_native/guest/process/thread_status.h"
#include "tavro_native/guest/sorted_unique.h"

namespace TavroNativeGame {

using tavro::recomp::a32::GuestState;

namespace {

bool Fail(std::string* error, const char* message) {
    if (error != nullptr) {
        *error = message;
    }
    return false;
}

// Tests a single byte, so it shows only that the address itself lies in executable memory, not
// that a whole instruction does.
bool EntryExecutable(const NativeA32Memory& memory, std::uint32_t address) {
    return memory.IsExecutable(address, 1);
}

}  // namespace

NativeA32Process::NativeA32Process(const tavro::recomp::a32::Registry& registry, NativeA32HostServices& host_services)
    : registry_(registry), host_services_(host_services) {
    ClearPendingHostResult();
}

NativeA32Process::~NativeA32Process() = default;

bool NativeA32Process::MapRegion(const NativeA32MemoryRegionConfig& config, std::string* error) {
    if (primary_status_ != kThreadStatusNone) {
        return Fail(error, "guest regions cannot change after thread creation");
    }
    return memory_.MapRegion(config, error);
}

bool NativeA32Process::CreatePrimaryThread(const NativeA32PrimaryThreadConfig& config, std::string* error) {
    if (primary_status_ != kThreadStatusNone) {
        return Fail(error, "native A32 primary thread already exists");
    }
    if (config.entrypoint == 0 || !EntryExecutable(memory_, config.entrypoint)) {
        return Fail(error, "native A32 entrypoint is not executable");
    }
    // The sums are made in 64 bits so that they cannot wrap: base 0xFFFFF000 with size 0x2000
    // gives 0x100001000, which the range check catches, where 32 bits would give 0x1000.
    const std::uint64_t stack_end = static_cast<std::uint64_t>(config.stack_base_address) + config.stack_size;
    const std::uint64_t tls_end = static_cast<std::uint64_t>(config.tls_base_address) + config.tls_size;
    if (config.stack_size == 0 || config.tls_size == 0 || stack_end > NativeA32Memory::kAddressSpaceEnd ||
        tls_end > NativeA32Memory::kAddressSpaceEnd) {
        return Fail(error, "native A32 stack or TLS range is invalid");
    }
    // Both ranges exclude their end, so neighbours are allowed: a stack from 0x1000 to 0x3000 and
    // TLS starting at 0x3000 do not overlap.
    if (config.stack_base_address < tls_end && config.tls_base_address < stack_end) {
        return Fail(error, "native A32 stack and TLS ranges overlap");
    }
    // The range check above lets a stack end exactly at the end of the address space. It is
    // refused here because the initial r13 is that end address, which a 32-bit register cannot
    // hold.
    if (stack_end >= NativeA32Memory::kAddressSpaceEnd) {
        return Fail(error, "native A32 stack top is not representable");
    }
    // Both regions appear together or not at all.
    NativeA32Memory staged = memory_;
    NativeA32MemoryRegionConfig stack{"primary_stack", config.stack_base_address, config.stack_size, true, false, {}};
    NativeA32MemoryRegionConfig tls{"primary_tls", config.tls_base_address, config.tls_size, true, false, {}};
    if (!staged.MapRegion(stack, error) || !staged.MapRegion(tls, error)) {
        return false;
    }
    memory_ = std::move(staged);

    primary_state_ = GuestState{};
    primary_state_.r[0] = config.argument0;
    // The stack pointer starts at the end of the region, rounded down to the 8-byte alignment of
    // the ARM calling convention: 0x1000C becomes 0x10008.
    primary_state_.r[13] = static_cast<std::uint32_t>(stack_end & ~std::uint64_t{7});
    primary_state_.r[15] = config.entrypoint;
    primary_state_.cpsr = config.initial_cpsr;
    primary_state_.fpscr = config.initial_fpscr;
    // A thread pointer of 0 in the config means that none was chosen, and the start of the TLS
    // region is used.
    primary_state_.thread_pointer = config.thread_pointer != 0 ? config.thread_pointer : config.tls_base_address;
    primary_priority_ = config.priority;
    primary_entry_address_ = config.entrypoint;
    primary_argument_ = config.argument0;
    tls_base_address_ = config.tls_base_address;
    tls_size_ = config.tls_size;
    // The first slot is kept for the primary thread, so secondary threads get theirs from the
    // second slot on.
    next_tls_offset_ = kTlsSlotSize;
    primary_status_ = kThreadStatusReady;
    return true;
}

// The checks and the slot lookup come before the record is stored, so a refused request adds no
// thread. The new id is returned, or nullopt with the reason in error.
std::optional<std::uint32_t> NativeA32Process::CreateThread(const NativeA32ThreadConfig& config, std::string* error) {
    if (primary_status_ == kThreadStatusNone) {
        Fail(error, "native A32 primary thread does not exist");
        return std::nullopt;
    }
    if (config.entrypoint == 0 || !EntryExecutable(memory_, config.entrypoint)) {
        Fail(error, "native A32 thread entrypoint is not executable");
        return std::nullopt;
    }
    // stack_top is the address just past the stack, so the 8 bytes below it are tested. The first
    // comparison keeps the subtraction from wrapping: 4 - 8 would become 0xFFFFFFFC.
    if (config.stack_top < 8 || !memory_.IsWritable(config.stack_top - 8, 8)) {
        Fail(error, "native A32 thread stack top is not writable");
        return std::nullopt;
    }
    const std::optional<std::uint32_t> slot = AllocateTlsSlot(error);
    if (!slot) {
        return std::nullopt;
    }
    SecondaryThread thread;
    // The id follows from the position the record is about to take, so it must be computed before
    // push_back.
    thread.id = static_cast<std::uint32_t>(secondary_threads_.size() + 1);
    thread.priority = config.priority;
    thread.entry_address = config.entrypoint;
    thread.argument = config.argument;
    thread.state.r[0] = config.argument;
    thread.state.r[13] = config.stack_top & ~std::uint32_t{7};
    thread.state.r[15] = config.entrypoint;
    thread.state.cpsr = config.initial_cpsr;
    thread.state.fpscr = config.initial_fpscr;
    thread.state.thread_pointer = *slot;
    thread.status = kThreadStatusReady;
    secondary_threads_.push_back(thread);
    // Moving the offset claims the slot. It happens only once the thread is stored, so the early
    // returns above do not reach it.
    next_tls_offset_ += kTlsSlotSize;
    return thread.id;
}

// Makes a Waiting thread Ready; any other status is refused. Without pc the thread goes on from
// the r15 it already has.
bool NativeA32Process::ResumeThread(std::uint32_t id, std::optional<std::uint32_t> pc, std::string* error) {
    GuestState* state = ThreadState(id);
    if (state == nullptr) {
        return Fail(error, "native A32 thread does not exist");
    }
    // ThreadState has accepted the id, so the index is in range. The reference lets the assignment
    // at the end reach the stored record.
    std::uint8_t& status = id == 0 ? primary_status_ : secondary_threads_[id - 1].status;
    if (status != kThreadStatusWaiting) {
        return Fail(error, "native A32 thread is not waiting");
    }
    if (pc) {
        // Checked before r15 is written, so a refused address leaves the thread Waiting with its
        // old PC.
        if (!EntryExecutable(memory_, *pc)) {
            return Fail(error, "native A32 resume PC is not executable");
        }
        state->r[15] = *pc;
    }
    status = kThreadStatusReady;
    return true;
}

bool NativeA32Process::ResumePrimaryThread(std::optional<std::uint32_t> pc, std::string* error) {
    return ResumeThread(0, pc, error);
}

// Counts records whatever their status, so exited threads are included.
std::uint64_t NativeA32Process::ThreadCount() const {
    return primary_status_ == kThreadStatusNone ? 0 : 1 + secondary_threads_.size();
}

// Reuses the const lookup. Casting const away is valid because this overload runs only on a
// non-const process.
GuestState* NativeA32Process::ThreadState(std::uint32_t id) {
    return const_cast<GuestState*>(static_cast<const NativeA32Process*>(this)->ThreadState(id));
}

const GuestState* NativeA32Process::ThreadState(std::uint32_t id) const {
    if (id == 0) {
        return primary_status_ == kThreadStatusNone ? nullptr : &primary_state_;
    }
    return id <= secondary_threads_.size() ? &secondary_threads_[id - 1].state : nullptr;
}

// An unknown id gives None, the same answer as for a primary thread that has not been created.
std::uint8_t NativeA32Process::ThreadStatus(std::uint32_t id) const {
    if (id == 0) {
        return primary_status_;
    }
    return id <= secondary_threads_.size() ? secondary_threads_[id - 1].status : kThreadStatusNone;
}

// nullopt marks a thread that does not exist, which a plain 0 could not, since 0 can be a real
// priority.
std::optional<std::uint32_t> NativeA32Process::ThreadPriority(std::uint32_t id) const {
    if (id == 0) {
        return primary_status_ == kThreadStatusNone ? std::nullopt : std::optional(primary_priority_);
    }
    return id <= secondary_threads_.size() ? std::optional(secondary_threads_[id - 1].priority) : std::nullopt;
}

std::optional<std::uint32_t> NativeA32Process::ThreadEntryAddress(std::uint32_t id) const {
    if (id == 0) {
        return primary_status_ == kThreadStatusNone ? std::nullopt : std::optional(primary_entry_address_);
    }
    return id <= secondary_threads_.size() ? std::optional(secondary_threads_[id - 1].entry_address)
                                           : std::nullopt;
}

std::optional<std::uint32_t> NativeA32Process::ThreadArgument(std::uint32_t id) const {
    if (id == 0) {
        return primary_status_ == kThreadStatusNone ? std::nullopt : std::optional(primary_argument_);
    }
    return id <= secondary_threads_.size() ? std::optional(secondary_threads_[id - 1].argument) : std::nullopt;
}

// at() throws std::out_of_range if the current id has no record. Id 0 returns the primary
// registers even before that thread is created.
GuestState& NativeA32Process::CurrentThreadState() {
    if (current_thread_id_ == 0) {
        return primary_state_;
    }
    return secondary_threads_.at(current_thread_id_ - 1).state;
}

std::uint8_t NativeA32Process::CurrentThreadStatus() const {
    if (current_thread_id_ == 0) {
        return primary_status_;
    }
    return secondary_threads_.at(current_thread_id_ - 1).status;
}

// Returns a reference so that callers such as SelectReadyThread can change the status in place.
std::uint8_t& NativeA32Process::CurrentStatusRef() {
    if (current_thread_id_ == 0) {
        return primary_status_;
    }
    return secondary_threads_.at(current_thread_id_ - 1).status;
}

// The entries are copied, so the caller's array may go away after the call, while user is kept as
// a bare pointer. A null callback clears both.
void NativeA32Process::SetBlockEntryCallback(NativeA32BlockEntryCallback callback, void* user,
                                             std::span<const std::uint32_t> entries) {
    block_entry_callback_ = callback;
    block_entry_user_ = nullptr;
    block_entries_.clear();
    if (callback != nullptr) {
        block_entry_user_ = user;
        block_entries_ = SortedUnique({entries.begin(), entries.end()});
    }
}

void NativeA32Process::SetNativeFunctionCallback(NativeA32NativeFunctionCallback callback, void* user,
                                                 std::span<const std::uint32_t> entries) {
    native_function_callback_ = callback;
    native_function_user_ = nullptr;
    native_function_entries_.clear();
    if (callback != nullptr) {
        native_function_user_ = user;
        native_function_entries_ = SortedUnique({entries.begin(), entries.end()});
    }
}

void NativeA32Process::SetNativeBlockCallback(NativeA32NativeBlockCallback callback, void* user) {
    native_block_callback_ = callback;
    if (callback != nullptr) {
        native_block_user_ = user;
    }
}

}  // namespace TavroNativeGame
