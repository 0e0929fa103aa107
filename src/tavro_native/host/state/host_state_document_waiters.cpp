// Host state document: waiters of every kind, the handle counters, the fallback record, the heap
// cursor, the system clock and the DSP audio-frame clock the core keeps.

#include "tavro_native/guest/process/native_a32_process.h"
#include <nlohmann/json.hpp>

#include "tavro_native/host/state/host_state_document.h"

namespace TavroNativeGame {

using nlohmann::json;

namespace {

// Upper end of the generations ReadCoreScalars accepts, which run from 1 to 32767.
constexpr std::uint16_t kMaxHandleGeneration = 32767;
// An exclusive bound: reasons 0 to 4 are accepted.
constexpr std::uint32_t kFallbackReasonCount = 5;

// Threads must exist in `process` before the waiters are read, as an id without a thread state
// rejects the whole document.
std::uint32_t WaiterThread(const json& record, const NativeA32Process& process, const char* message) {
    const auto thread = HostUnsigned<std::uint32_t>(record, "thread_id");
    if (process.ThreadState(thread) == nullptr) {
        RejectHostState(message);
    }
    return thread;
}

}  // namespace

// Has to run on the same table before WriteWaiters, where Reference throws for an object that was
// not collected. Sleep waiters are not visited because their records refer to no kernel object.
// Waiters of vanished threads are still collected here, so their objects take ids even though the
// waiters are not written.
void HostStateDocument::CollectWaiters(const Services& services, CapturedKernelObjects& objects) {
    for (const NativeA32CtrArbiterWaiter& waiter : services.arbiter_waiters_) {
        // Collect ignores a null arbiter, which is then written as reference 0 and read back as
        // null.
        objects.Collect(waiter.arbiter);
    }
    for (const NativeA32CtrSynchronizationWaiter& waiter : services.synchronization_waiters_) {
        for (const std::shared_ptr<HostKernelObject>& object : waiter.objects) {
            objects.Collect(object);
        }
    }
}

void HostStateDocument::WriteWaiters(const Services& services, const CapturedKernelObjects& objects,
                                     json& document) {
    // A waiter whose thread no longer exists can never be resumed and would make the document
    // unrestorable: it is left out.
    const auto gone = [](const auto& waiter) {
        // A generic lambda, so one test serves all three waiter types. It asks the waiter's own
        // process; that pointer is not written, and ReadWaiters puts in the process it is given.
        return Services::GuestThreadStatus(waiter.process, waiter.thread_id) ==
               static_cast<std::uint8_t>(NativeA32ThreadStatus::kNone);
    };
    json arbiter = json::array();
    for (const NativeA32CtrArbiterWaiter& waiter : services.arbiter_waiters_) {
        if (gone(waiter)) {
            continue;
        }
        // Each inner pair starts with a string, so nlohmann builds an object from the list, not an
        // array of arrays.
        arbiter.push_back({{"arbiter", objects.Reference(waiter.arbiter)},
                           {"thread_id", waiter.thread_id},
                           {"address", waiter.address}});
    }
    json synchronization = json::array();
    for (const NativeA32CtrSynchronizationWaiter& waiter : services.synchronization_waiters_) {
        if (gone(waiter)) {
            continue;
        }
        // References keep the order of the waiter's list, and ReadWaiters appends them in that
        // order, so every object returns to its old position.
        json references = json::array();
        for (const std::shared_ptr<HostKernelObject>& object : waiter.objects) {
            references.push_back(objects.Reference(object));
        }
        synchronization.push_back(
            {{"objects", std::move(references)}, {"thread_id", waiter.thread_id}, {"wait_all", waiter.wait_all}});
    }
    json sleep = json::array();
    for (const NativeA32CtrSleepWaiter& waiter : services.sleep_waiters_) {
        if (gone(waiter)) {
            continue;
        }
        sleep.push_back({{"thread_id", waiter.thread_id}, {"wake_tick", waiter.wake_tick}});
    }
    // The keys are written even when a list is empty, since ReadWaiters goes through HostArray,
    // which throws on a missing key.
    document["arbiter_waiters"] = std::move(arbiter);
    document["synchronization_waiters"] = std::move(synchronization);
    document["sleep_waiters"] = std::move(sleep);
}

// ReadCoreScalars requires every key written here, so a key added or renamed on one side must
// change on the other too.
void HostStateDocument::WriteCoreScalars(const Services& services, json& document) {
    document["next_slot"] = services.next_slot_;
    document["next_generation"] = services.next_generation_;
    document["fallback_pc"] = services.fallback_pc_;
    document["fallback_reason"] = services.fallback_reason_;
    document["fallback_raw_operation"] = services.fallback_raw_operation_;
    document["linear_heap_cursor"] = services.linear_heap_cursor_;
    document["allocation_index"] = services.allocation_index_;
    document["system_ticks"] = services.system_ticks_;
}

// Appends to the lists in `fresh` without clearing them. A rejected record leaves by exception
// with the earlier ones already stored, so `fresh` is fit for use only after a normal return.
void HostStateDocument::ReadWaiters(const json& document, Services& fresh, const RestoredKernelObjects& objects,
                                    NativeA32Process& process) {
    for (const json& record : HostArray(document, "arbiter_waiters")) {
        NativeA32CtrArbiterWaiter waiter;
        waiter.thread_id = WaiterThread(record, process, "arbiter waiter thread is invalid");
        // Resolve, not ResolveRequired: an arbiter reference of 0 is accepted and gives a null
        // arbiter.
        waiter.arbiter = objects.Resolve(record.at("arbiter"));
        waiter.address = HostUnsigned<std::uint32_t>(record, "address");
        // Only the address is stored, so the process must outlive the restored waiters.
        waiter.process = &process;
        fresh.arbiter_waiters_.push_back(std::move(waiter));
    }
    for (const json& record : HostArray(document, "synchronization_waiters")) {
        NativeA32CtrSynchronizationWaiter waiter;
        const auto thread = HostUnsigned<std::uint32_t>(record, "thread_id");
        waiter.wait_all = HostBool(record, "wait_all");
        if (process.ThreadState(thread) == nullptr) {
            RejectHostState("synchronization waiter thread is invalid");
        }
        waiter.thread_id = thread;
        for (const json& reference : HostArray(record, "objects")) {
            // Here 0 is not accepted: one null reference rejects the document. An empty list
            // passes, as there is nothing to resolve.
            waiter.objects.push_back(objects.ResolveRequired(reference, "synchronization waiter object is invalid"));
        }
        waiter.process = &process;
        fresh.synchronization_waiters_.push_back(std::move(waiter));
    }
    for (const json& record : HostArray(document, "sleep_waiters")) {
        NativeA32CtrSleepWaiter waiter;
        waiter.thread_id = WaiterThread(record, process, "sleep waiter thread is invalid");
        waiter.wake_tick = HostUnsigned<std::uint64_t>(record, "wake_tick");
        waiter.process = &process;
        fresh.sleep_waiters_.push_back(waiter);
    }
}

void HostStateDocument::ReadCoreScalars(const json& document, Services& fresh) {
    fresh.next_slot_ = HostUnsigned<std::uint16_t>(document, "next_slot");
    // Read wide and checked before the narrowing cast. Otherwise 65537 would turn into generation
    // 1, which looks valid.
    const auto generation = HostUnsigned<std::uint64_t>(document, "next_generation");
    if (generation == 0 || generation > kMaxHandleGeneration) {
        RejectHostState("handle generation is invalid");
    }
    fresh.next_generation_ = static_cast<std::uint16_t>(generation);
    fresh.fallback_pc_ = HostUnsigned<std::uint32_t>(document, "fallback_pc");
    // Checked at full width for the same reason: cast to eight bits first, 256 would pass as
    // reason 0.
    const auto reason = HostUnsigned<std::uint32_t>(document, "fallback_reason");
    if (reason >= kFallbackReasonCount) {
        RejectHostState("fallback reason is invalid");
    }
    fresh.fallback_reason_ = static_cast<std::uint8_t>(reason);
    fresh.fallback_raw_operation_ = HostUnsigned<std::uint32_t>(document, "fallback_raw_operation");
    fresh.linear_heap_cursor_ = HostUnsigned<std::uint32_t>(document, "linear_heap_cursor");
    fresh.allocation_index_ = HostUnsigned<std::uint32_t>(document, "allocation_index");
    fresh.system_ticks_ = HostUnsigned<std::uint64_t>(document, "system_ticks");
}

// The three values describe one clock and are written and read together. ReadDspFrameClock
// requires all of them and has no fallback.
void HostStateDocument::WriteDspFrameClock(const Services& services, json& document) {
    document["dsp_audio_running"] = services.dsp_audio_running_;
    document["next_dsp_audio_frame_tick"] = services.next_dsp_audio_frame_tick_;
    document["pending_dsp_audio_frames"] = services.pending_dsp_audio_frames_;
}

void HostStateDocument::ReadDspFrameClock(const json& document, Services& fresh) {
    fresh.dsp_audio_running_ = HostBool(document, "dsp_audio_running");
    fresh.next_dsp_audio_frame_tick_ = HostUnsigned<std::uint64_t>(document, "next_dsp_audio_frame_tick");
    fresh.pending_dsp_audio_frames_ = HostUnsigned<std::uint32_t>(document, "pending_dsp_audio_frames");
}

}  // namespace TavroNativeGame
