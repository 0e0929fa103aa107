// Synchronisation and arbiter waiters: the wake pass, arbiter signals and per-thread removal.
//
// Only a thread the process reports as waiting can be woken: a registration left behind by a thread
// that went on running (a guest function call that gave up its wait) must neither have its registers
// written nor consume a signal.

#include <algorithm>
#include <limits>

#include "tavro_native/host/native_a32_ctr_host_services.h"

namespace TavroNativeGame {
namespace {

// Index of the waiter whose thread has the lowest priority value among the candidates; ties go to
// the earliest. Threads whose priority is unknown are never chosen.
template <typename Candidates, typename PriorityOf>
std::optional<std::size_t> PickMostUrgent(const Candidates& candidates, PriorityOf priority_of) {
    // The strict comparison below keeps the earliest on a tie: priorities unknown, 30, 20, 20 give
    // index 2. An empty list, or one with only unknown priorities, gives no result.
    std::optional<std::size_t> best;
    std::uint32_t best_priority = 0;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const std::optional<std::uint32_t> priority = priority_of(candidates[i]);
        if (priority.has_value() && (!best.has_value() || *priority < best_priority)) {
            best = i;
            best_priority = *priority;
        }
    }
    return best;
}

}  // namespace

// Wakes one thread per round and then scans again, because acquiring an object can make it unready
// for the other waiters. Each round either removes one waiter or ends the pass, so the loop
// finishes once nobody can be woken.
void NativeA32CtrHostServices::WakeSynchronizationWaiters() {
    struct Candidate {
        // Position in synchronization_waiters_. It is good only until that list changes, which is
        // why the candidates are rebuilt in every round.
        std::size_t waiter;
        std::uint32_t index;  // first ready object for wait-any, 0 for wait-all
        std::optional<std::uint32_t> priority;
    };
    std::vector<Candidate> candidates;
    for (;;) {
        candidates.clear();
        bool orphan_removed = false;
        for (std::size_t i = 0; i < synchronization_waiters_.size() && !orphan_removed; ++i) {
            const NativeA32CtrSynchronizationWaiter& waiter = synchronization_waiters_[i];
            // A null object is never ready, so a wait-all that holds one cannot complete and the
            // acquire loops below do not dereference null. With an empty object list, wait-all is
            // satisfied at once and wait-any never is.
            const auto ready = [&](const std::shared_ptr<NativeA32CtrKernelObject>& object) {
                return object != nullptr && ObjectReady(*object, waiter.thread_id, waiter.process);
            };
            if (GuestThreadStatus(waiter.process, waiter.thread_id) ==
                static_cast<std::uint8_t>(NativeA32ThreadStatus::kNone)) {
                // Its thread no longer exists: nobody is resumed, yet the waiter still takes what it
                // waited for and goes.
                const auto first = std::find_if(waiter.objects.begin(), waiter.objects.end(), ready);
                // Kept as a number because the waiter is moved out of the list before its object
                // is acquired, and the reference is of no use after that.
                const auto index = static_cast<std::size_t>(first - waiter.objects.begin());
                const bool satisfied = waiter.wait_all ? std::all_of(waiter.objects.begin(), waiter.objects.end(), ready)
                                                       : first != waiter.objects.end();
                // An orphan that is not yet satisfied stays registered and is tried again in later
                // passes.
                if (satisfied) {
                    const NativeA32CtrSynchronizationWaiter orphan = std::move(synchronization_waiters_[i]);
                    synchronization_waiters_.erase(synchronization_waiters_.begin() + static_cast<std::ptrdiff_t>(i));
                    if (orphan.wait_all) {
                        for (const std::shared_ptr<NativeA32CtrKernelObject>& object : orphan.objects) {
                            AcquireKernelObject(*object, orphan.thread_id);
                        }
                    } else {
                        AcquireKernelObject(*orphan.objects[index], orphan.thread_id);
                    }
                    // The erase shifted the positions and the acquire may have changed what is
                    // ready, so the candidates gathered so far are dropped and the scan starts
                    // over.
                    orphan_removed = true;
                }
                continue;
            }
            // The thread exists but is not blocked: its entry stays in the list and takes nothing.
            if (!GuestThreadWaiting(waiter.process, waiter.thread_id)) {
                continue;
            }
            if (waiter.wait_all) {
                // Nothing is acquired until all objects are ready together, so a partly satisfied
                // wait-all holds none of them back from other waiters.
                if (std::all_of(waiter.objects.begin(), waiter.objects.end(), ready)) {
                    candidates.push_back({i, 0, GuestThreadPriority(waiter.process, waiter.thread_id)});
                }
            } else {
                const auto first = std::find_if(waiter.objects.begin(), waiter.objects.end(), ready);
                if (first != waiter.objects.end()) {
                    candidates.push_back({i, static_cast<std::uint32_t>(first - waiter.objects.begin()),
                                          GuestThreadPriority(waiter.process, waiter.thread_id)});
                }
            }
        }
        if (orphan_removed) {
            continue;
        }
        const std::optional<std::size_t> picked =
            PickMostUrgent(candidates, [](const Candidate& c) { return c.priority; });
        // Also ends the pass when candidates remain but none has a known priority;
        // WakeArbiterWaiters instead falls back to the earliest.
        if (!picked.has_value()) {
            return;
        }
        const Candidate chosen = candidates[*picked];
        // Taken out of the list before the acquire and the resume, so the same wait cannot be
        // chosen twice. The moved copy's shared pointers keep the objects alive meanwhile.
        NativeA32CtrSynchronizationWaiter waiter = std::move(synchronization_waiters_[chosen.waiter]);
        synchronization_waiters_.erase(synchronization_waiters_.begin() +
                                       static_cast<std::ptrdiff_t>(chosen.waiter));
        if (waiter.wait_all) {
            for (const std::shared_ptr<NativeA32CtrKernelObject>& object : waiter.objects) {
                AcquireKernelObject(*object, waiter.thread_id);
            }
        } else {
            AcquireKernelObject(*waiter.objects[chosen.index], waiter.thread_id);
        }
        // Passes 0 and the index of the object that ended the wait: a wait-any on three objects of
        // which only the second is ready passes 1. A wait-all passes 0 as its index.
        ResumeGuestThread(waiter.process, waiter.thread_id, 0u, chosen.index);
    }
}

// Wakes threads waiting on this same arbiter object and address, most urgent first. A negative
// count wakes all of them and zero wakes none; count 2 with priorities 40, 20 and 30 wakes 20,
// then 30.
void NativeA32CtrHostServices::WakeArbiterWaiters(const NativeA32CtrKernelObject& arbiter, std::uint32_t address,
                                                  std::int32_t count) {
    std::vector<std::size_t> collected;
    for (std::size_t i = 0; i < arbiter_waiters_.size(); ++i) {
        const NativeA32CtrArbiterWaiter& waiter = arbiter_waiters_[i];
        if (waiter.arbiter.get() == &arbiter && waiter.address == address &&
            GuestThreadWaiting(waiter.process, waiter.thread_id)) {
            collected.push_back(i);
        }
    }
    std::size_t to_wake = count < 0 ? collected.size()
                                    : std::min(collected.size(), static_cast<std::size_t>(count));
    // The erasing is put off until after the loop, because collected holds positions in
    // arbiter_waiters_ that an earlier erase would shift.
    std::vector<std::size_t> woken;
    while (to_wake-- > 0) {
        std::optional<std::size_t> picked = PickMostUrgent(collected, [this](std::size_t i) {
            return GuestThreadPriority(arbiter_waiters_[i].process, arbiter_waiters_[i].thread_id);
        });
        // This is a position in collected, not in arbiter_waiters_, so it needs one more lookup to
        // reach the waiter.
        const std::size_t position = picked.value_or(0);  // unknown priorities: the earliest
        const NativeA32CtrArbiterWaiter& waiter = arbiter_waiters_[collected[position]];
        ResumeGuestThread(waiter.process, waiter.thread_id, 0u, std::nullopt);
        woken.push_back(collected[position]);
        collected.erase(collected.begin() + static_cast<std::ptrdiff_t>(position));
    }
    std::sort(woken.begin(), woken.end());
    // Erases from the highest position down: with 2 and 5 woken, removing 5 first leaves 2 in
    // place, while the other order would move 5 to 4.
    for (auto it = woken.rbegin(); it != woken.rend(); ++it) {
        arbiter_waiters_.erase(arbiter_waiters_.begin() + static_cast<std::ptrdiff_t>(*it));
    }
}

// Drops the registration of a blocking call whose wait is given up, choosing the list by call
// number; other calls change nothing. No thread is resumed and no object is acquired.
void NativeA32CtrHostServices::AbandonSynchronousWait(std::uint32_t svc, const NativeA32HostResult&,
                                                      NativeA32HostContext& context) {
    // Searches from the back and removes a single entry, so older registrations of the same thread
    // stay.
    const auto erase_newest = [&](auto& waiters) {
        for (auto it = waiters.end(); it != waiters.begin();) {
            // Steps back before reading, since end() is not an element; an empty list never enters
            // the loop.
            --it;
            if (it->process == context.process && it->thread_id == context.thread) {
                waiters.erase(it);
                return;
            }
        }
    };
    if (svc == 0x25) {
        erase_newest(synchronization_waiters_);
    } else if (svc == 0x22) {
        erase_newest(arbiter_waiters_);
    } else if (svc == 0x0A) {
        RemoveSleepWaiters(context.process, context.thread);  // at most one per thread
    }
}

}  // namespace TavroNativeGame
