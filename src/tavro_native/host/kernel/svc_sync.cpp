// Supervisor calls on synchronisation objects: mutexes, events, address arbiters, handle closing
// and WaitSynchronizationN.

#include <algorithm>

#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/host/kernel/request_text.h"
#include "tavro_native/host/kernel/svc_arguments.h"
#include "tavro_native/host/native_a32_ctr_host_services.h"

namespace TavroNativeGame {
namespace {

constexpr std::uint32_t kMaxWaitHandles = 64;
constexpr std::uint32_t kArbitrationSignal = 0;
constexpr std::uint32_t kArbitrationTypeCount = 5;

}  // namespace

// Undoes one lock taken through AcquireKernelObject. Only the owning thread may do so; a free
// mutex or another thread's mutex leaves the call unserved.
NativeA32HostResult NativeA32CtrHostServices::HandleReleaseMutex(GuestState& state, NativeA32HostContext& context,
                                                                 NativeA32CtrSvcEvent event) {
    const NativeA32CtrHandleRecord* record = LookupHandle(state.r[0]);
    if (record == nullptr || record->object == nullptr || !record->object->type.starts_with("mutex:")) {
        return Unserved(std::move(event));
    }
    NativeA32CtrKernelObject& mutex = *record->object;
    if (!mutex.owner_thread_id.has_value() || *mutex.owner_thread_id != context.thread || mutex.recursion_count == 0) {
        return Unserved(std::move(event));
    }
    --mutex.recursion_count;
    // After two acquisitions the first release lowers the count from 2 to 1 and keeps the owner;
    // the second frees the mutex. Owner and count must be reset before the waiters are woken,
    // because readiness is judged from them.
    if (mutex.recursion_count == 0) {
        mutex.owner_thread_id.reset();
        mutex.available_count = 1;
        WakeSynchronizationWaiters();
    }
    state.r[0] = 0;
    return Served(std::move(event));
}

// Creates an event that is not yet signalled, as its count starts at 0. An unknown reset type or a
// used-up event limit is refused before anything is created.
NativeA32HostResult NativeA32CtrHostServices::HandleCreateEvent(GuestState& state, NativeA32CtrSvcEvent event) {
    const std::uint32_t reset_type = state.r[1];
    if (reset_type > 2 || config_.current_values[kResourceEvent] >= config_.limit_values[kResourceEvent]) {
        return Unserved(std::move(event));
    }
    event.detail = reset_type;
    auto object = std::make_shared<NativeA32CtrKernelObject>();
    object->type = "event:guest";
    object->reset_type = reset_type;
    state.r[0] = 0;
    state.r[1] = CreateHandle(std::move(object));
    ++config_.current_values[kResourceEvent];
    return Served(std::move(event));
}

NativeA32HostResult NativeA32CtrHostServices::HandleSignalOrClearEvent(GuestState& state, bool signal,
                                                                       NativeA32CtrSvcEvent event) {
    const NativeA32CtrHandleRecord* record = LookupHandle(state.r[0]);
    if (record == nullptr || record->object == nullptr || record->object->type.size() < 6 ||
        !record->object->type.starts_with("event:")) {
        return Unserved(std::move(event));
    }
    // The count acts as a flag, not a tally: two signals in a row still leave 1. Clearing makes
    // nothing ready, so it wakes no one.
    record->object->available_count = signal ? 1 : 0;
    if (signal) {
        WakeSynchronizationWaiters();
    }
    state.r[0] = 0;
    return Served(std::move(event));
}

NativeA32HostResult NativeA32CtrHostServices::HandleCreateAddressArbiter(GuestState& state,
                                                                         NativeA32CtrSvcEvent event) {
    state.r[0] = 0;
    // HandleArbitrateAddress compares this text exactly, so both places must use the same
    // spelling.
    state.r[1] = CreateHandle("address_arbiter");
    ++config_.current_values[kResourceAddressArbiter];
    return Served(std::move(event));
}

// Type 0 wakes threads waiting on the address. The other types compare the guest word with a value
// and queue the calling thread only while the word is below it.
NativeA32HostResult NativeA32CtrHostServices::HandleArbitrateAddress(GuestState& state, NativeA32Memory& memory,
                                                                     NativeA32HostContext& context,
                                                                     NativeA32CtrSvcEvent event) {
    const std::uint32_t address = state.r[1];
    const std::uint32_t type = state.r[2];
    const auto value = static_cast<std::int32_t>(state.r[3]);
    // Added before the checks, so an unserved call also shows its arguments.
    event.name += ":address=0x" + LowerHex8(address) + ":type=" + std::to_string(type) +
                  ":value=" + std::to_string(value);
    event.detail = type;
    const NativeA32CtrHandleRecord* record = LookupHandle(state.r[0]);
    if (record == nullptr || record->object == nullptr || record->object->type != "address_arbiter" ||
        type >= kArbitrationTypeCount || !memory.IsMapped(address, 4)) {
        return Unserved(std::move(event));
    }
    // Copies the shared_ptr because record points into the handle table. A queued waiter thereby
    // keeps the arbiter alive even if its handle is closed.
    std::shared_ptr<NativeA32CtrKernelObject> arbiter = record->object;
    if (type == kArbitrationSignal) {
        WakeArbiterWaiters(*arbiter, address, value);
        state.r[0] = 0;
        return Served(std::move(event));
    }
    std::uint32_t word = 0;
    if (!memory.Read32(address, &word)) {
        return Unserved(std::move(event));
    }
    const auto current = static_cast<std::int32_t>(word);
    // A signed comparison in which equality is enough: with value 1, a word of 1 returns at once
    // and a word of 0 goes on to wait.
    if (current >= value) {
        state.r[0] = 0;
        return Served(std::move(event));
    }
    // Types 2 and 4 lower the word before waiting, and types 3 and 4 take a time-out. The write
    // comes before the time-out test, so a type 4 poll on 0 leaves -1 in memory and still reports
    // a time-out.
    const bool decrement = type == 2 || type == 4;
    // Unsigned: the guest word may be INT32_MIN, and the decrement wraps as the guest's would.
    if (decrement && !memory.Write32(address, word - 1u)) {
        return Unserved(std::move(event));
    }
    const bool timed = type == 3 || type == 4;
    if (timed && SignedRegisterPair(state.r[4], state.r[5]) == 0) {
        state.r[0] = kCtrWaitTimeoutResult;  // a poll that found the word not yet released
        return Served(std::move(event));
    }
    // r0 is not written on this path, since the call has no result until the wait ends.
    arbiter_waiters_.push_back({std::move(arbiter), context.process, context.thread, address});
    return Served(std::move(event), kHostActionWait);
}

NativeA32HostResult NativeA32CtrHostServices::HandleCloseHandle(GuestState& state, NativeA32CtrSvcEvent event) {
    if (!CloseHandle(state.r[0])) {
        return Unserved(std::move(event));
    }
    state.r[0] = 0;
    return Served(std::move(event));
}

// First resolves every handle, then tests readiness, and only then acquires, so a bad handle
// anywhere in the list leaves all objects untouched. If nothing can be taken, a zero time-out
// returns at once and any other value queues the thread.
NativeA32HostResult NativeA32CtrHostServices::HandleWaitSynchronizationN(GuestState& state, NativeA32Memory& memory,
                                                                         NativeA32HostContext& context,
                                                                         NativeA32CtrSvcEvent event) {
    const std::uint32_t array = state.r[1];
    const std::uint32_t count = state.r[2];
    const bool wait_all = state.r[3] != 0;
    // A count of 0 is accepted: waiting for all of nothing succeeds at once, while waiting for any
    // goes on to the time-out test.
    if (count > kMaxWaitHandles) {
        return Unserved(std::move(event));
    }
    std::vector<std::shared_ptr<NativeA32CtrKernelObject>> objects;
    objects.reserve(count);
    std::string suffix = wait_all ? ":all" : ":any";
    for (std::uint32_t k = 0; k < count; ++k) {
        // Computed in 64 bits so that an array near the top of the address space fails the bound
        // check instead of wrapping to low addresses.
        const std::uint64_t slot = static_cast<std::uint64_t>(array) + 4ull * k;
        std::uint32_t handle = 0;
        if (slot + 4 > NativeA32Memory::kAddressSpaceEnd || !memory.Read32(static_cast<std::uint32_t>(slot), &handle)) {
            return Unserved(std::move(event));
        }
        const NativeA32CtrHandleRecord* record = LookupHandle(handle);
        if (record == nullptr || record->object == nullptr) {
            return Unserved(std::move(event));
        }
        if (k == 0) {
            event.detail = handle;
        }
        // Builds text such as ":any:0x00020007=event:guest", with further handles after commas. It
        // joins the event name only once all handles have been resolved.
        suffix += (k == 0 ? ":0x" : ",0x") + LowerHex8(handle) + "=" + record->object->type;
        // Sharing ownership keeps the object alive for a queued waiter even if the guest closes
        // the handle meanwhile.
        objects.push_back(record->object);
    }
    event.name += suffix;
    const auto ready = [&](const std::shared_ptr<NativeA32CtrKernelObject>& object) {
        return ObjectReady(*object, context.thread, context.process);
    };
    if (wait_all) {
        // All objects are tested before the first is taken, so a thread never holds part of the
        // set. A one-shot event listed twice passes both tests; the first acquisition clears it
        // and the second changes nothing.
        if (std::all_of(objects.begin(), objects.end(), ready)) {
            for (const std::shared_ptr<NativeA32CtrKernelObject>& object : objects) {
                AcquireKernelObject(*object, context.thread);
            }
            state.r[0] = 0;
            return Served(std::move(event));
        }
    } else {
        // The lowest ready index wins and is the only object acquired. If the second and third
        // handles are ready, r1 becomes 1.
        const auto first = std::find_if(objects.begin(), objects.end(), ready);
        if (first != objects.end()) {
            AcquireKernelObject(**first, context.thread);
            state.r[0] = 0;
            state.r[1] = static_cast<std::uint32_t>(first - objects.begin());
            return Served(std::move(event));
        }
    }
    // The time-out is split between r0 (low word) and r4 (high word), so r0 must still hold the
    // guest's value here; the paths above that overwrite it have returned.
    if (SignedRegisterPair(state.r[0], state.r[4]) == 0) {
        state.r[0] = kCtrWaitTimeoutResult;  // a poll: nothing was ready
        return Served(std::move(event));
    }
    // Keeps the handle order and the all-or-any choice, which the wake-up needs to judge the same
    // condition later.
    synchronization_waiters_.push_back({std::move(objects), context.process, context.thread, wait_all});
    return Served(std::move(event), kHostActionWait);
}

}  // namespace TavroNativeGame
