/*
 * Records guest events either in one growing list or, when full history is off, in three bounded
 * rings for recent, filesystem and IPC events. An event can sit in several rings at once, and its
 * sequence number identifies the copies. Before the recent ring overwrites a thread's newest
 * event, push_back moves that event to a slot of its own. Events() then merges rings and slots,
 * sorts by sequence and drops the duplicates, rebuilding its cache only after a new event has
 * arrived.
 */
#include "tavro_native/host/kernel/native_a32_ctr_svc_event_history.h"

#include <algorithm>
#include <utility>

namespace TavroNativeGame {
namespace {

constexpr std::uint32_t kSendSyncRequest = 0x32;

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// Matches the text anywhere in the name, so suffixes added by handlers do not matter.
bool IsFilesystemEvent(const NativeA32CtrSvcEvent& event) {
    return Contains(event.name, "fs:USER") || Contains(event.name, "file:romfs") ||
           Contains(event.name, "file:savedata");
}

// High-frequency reads and cache flushes would crowd the IPC ring out.
bool IsIpcSummaryEvent(const NativeA32CtrSvcEvent& event) {
    return event.immediate == kSendSyncRequest && !Contains(event.name, "file:romfs:Read") &&
           !Contains(event.name, "gsp::Gpu:FlushDataCache");
}

}  // namespace

// Appends until the ring is full, then overwrites the oldest entry and moves start on. With N =
// 32, the 33rd entry lands in slot 0 and start becomes 1, leaving entry 2 as the oldest.
template <std::size_t N>
void NativeA32CtrSvcEventHistory::Ring<N>::Put(RecordedEvent entry) {
    if (count == N) {
        slots[start] = std::move(entry);
        start = (start + 1) % N;
    } else {
        slots[(start + count) % N] = std::move(entry);
        ++count;
    }
}

NativeA32CtrSvcEventHistory::NativeA32CtrSvcEventHistory(bool retain_full_history, bool count_ipc_names,
                                                         std::uint64_t thread_capacity)
    : retain_full_history_(retain_full_history), count_ipc_names_(count_ipc_names) {
    // The cap limits only the memory reserved up front; EnsureThreadSlot still grows the tables
    // for larger thread ids.
    const std::size_t threads = static_cast<std::size_t>(std::min<std::uint64_t>(thread_capacity, 1024));
    last_sequence_by_thread_.reserve(threads);
    evicted_last_event_.reserve(threads);
    // 224 is the three ring capacities together, 32 + 64 + 128, with room for one saved event per
    // thread on top.
    scratch_.reserve(threads + 224);
    events_cache_.reserve(threads + 224);
}

// Both tables are indexed by thread id and must keep the same length. A last sequence of 0 means
// the thread has recorded nothing, as numbering starts at 1.
void NativeA32CtrSvcEventHistory::EnsureThreadSlot(std::uint32_t thread) {
    const std::size_t needed = static_cast<std::size_t>(thread) + 1;
    if (last_sequence_by_thread_.size() < needed) {
        last_sequence_by_thread_.resize(needed, 0);
        evicted_last_event_.resize(needed);
    }
}

void NativeA32CtrSvcEventHistory::push_back(NativeA32CtrSvcEvent event) {
    ++total_;
    const std::uint64_t sequence = total_;
    if (count_ipc_names_ && event.immediate == kSendSyncRequest) {
        ++ipc_name_counts_[event.name];
    }
    if (retain_full_history_) {
        full_list_.push_back(std::move(event));
        dirty_ = true;
        return;
    }
    // The filesystem and IPC rings take copies because the event itself is moved into the recent
    // ring at the end.
    if (IsFilesystemEvent(event)) {
        filesystem_.Put({sequence, event});
    }
    if (IsIpcSummaryEvent(event)) {
        ipc_.Put({sequence, event});
    }
    const std::uint32_t thread = event.thread_id;
    EnsureThreadSlot(thread);
    if (recent_.Full()) {
        // Keep a thread's newest event alive when it is about to fall out of the recent ring.
        RecordedEvent& oldest = recent_.Oldest();
        const std::uint32_t owner = oldest.event.thread_id;
        // If thread 2 recorded event 5 and thread 1 events 6 to 36, event 37 from thread 1 pushes
        // out 5, which is saved as thread 2's newest. An entry of the recording thread needs no
        // saving, because the new event replaces it.
        if (owner != thread && owner < last_sequence_by_thread_.size() &&
            last_sequence_by_thread_[owner] == oldest.sequence) {
            evicted_last_event_[owner] = std::move(oldest);
        }
    }
    last_sequence_by_thread_[thread] = sequence;
    // The thread's newest event is now in the recent ring, so the saved older one is dropped.
    evicted_last_event_[thread].reset();
    recent_.Put({sequence, std::move(event)});
    dirty_ = true;
}

const NativeA32CtrSvcEvent* NativeA32CtrSvcEventHistory::Last() const {
    if (retain_full_history_) {
        return full_list_.empty() ? nullptr : &full_list_.back();
    }
    return recent_.count == 0 ? nullptr : &recent_.Newest().event;
}

const std::vector<NativeA32CtrSvcEvent>& NativeA32CtrSvcEventHistory::Events() const {
    if (retain_full_history_) {
        return full_list_;
    }
    if (!dirty_) {
        return events_cache_;
    }
    // These pointers lead into the rings and saved slots, which push_back changes, so they are
    // gathered afresh for each rebuild.
    scratch_.clear();
    const auto collect = [this](const RecordedEvent& entry) { scratch_.push_back(&entry); };
    recent_.ForEach(collect);
    filesystem_.ForEach(collect);
    ipc_.ForEach(collect);
    for (const std::optional<RecordedEvent>& evicted : evicted_last_event_) {
        if (evicted.has_value()) {
            scratch_.push_back(&*evicted);
        }
    }
    std::sort(scratch_.begin(), scratch_.end(),
              [](const RecordedEvent* a, const RecordedEvent* b) { return a->sequence < b->sequence; });
    events_cache_.clear();
    // Sorting puts copies of one event side by side, so comparing with the previous number is
    // enough. 0 matches no real sequence.
    std::uint64_t previous = 0;
    for (const RecordedEvent* entry : scratch_) {
        if (entry->sequence == previous) {
            continue;  // one event kept in two rings
        }
        previous = entry->sequence;
        events_cache_.push_back(entry->event);
    }
    dirty_ = false;
    return events_cache_;
}

}  // namespace TavroNativeGame
