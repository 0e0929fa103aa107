#pragma once

// Every request leaves one event here. By default only bounded rings plus each thread's newest event
// are kept, so a run of millions of requests stays small; a flag keeps everything instead.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tavro_native/host/native_a32_ctr_host_config.h"

namespace TavroNativeGame {

class NativeA32CtrSvcEventHistory {
public:
    struct RecordedEvent {
        std::uint64_t sequence = 0;  // 1-based position among every event ever recorded
        NativeA32CtrSvcEvent event;
    };

    static constexpr std::size_t kRecentCapacity = 32;
    static constexpr std::size_t kFilesystemCapacity = 64;
    static constexpr std::size_t kIpcCapacity = 128;

    NativeA32CtrSvcEventHistory(bool retain_full_history, bool count_ipc_names, std::uint64_t thread_capacity);

    void push_back(NativeA32CtrSvcEvent event);
    // Retained events in recording order; valid until the next push_back or Events.
    const std::vector<NativeA32CtrSvcEvent>& Events() const;
    // The newest event recorded, if any is retained (full list, else the recent ring).
    const NativeA32CtrSvcEvent* Last() const;

    const std::map<std::string, std::uint64_t>& IpcNameCounts() const { return ipc_name_counts_; }
    std::uint64_t TotalEventCount() const { return total_; }
    bool RetainsFullHistory() const { return retain_full_history_; }

private:
    template <std::size_t N>
    struct Ring {
        std::array<RecordedEvent, N> slots{};
        std::size_t start = 0;
        std::size_t count = 0;

        bool Full() const { return count == N; }
        RecordedEvent& Oldest() { return slots[start]; }
        const RecordedEvent& Newest() const { return slots[(start + count - 1) % N]; }
        void Put(RecordedEvent entry);
        template <typename Visit>
        void ForEach(Visit visit) const {
            for (std::size_t i = 0; i < count; ++i) {
                visit(slots[(start + i) % N]);
            }
        }
    };

    void EnsureThreadSlot(std::uint32_t thread);

    bool retain_full_history_;
    bool count_ipc_names_;
    std::uint64_t total_ = 0;
    Ring<kRecentCapacity> recent_;
    Ring<kFilesystemCapacity> filesystem_;
    Ring<kIpcCapacity> ipc_;
    std::vector<std::uint64_t> last_sequence_by_thread_;
    std::vector<std::optional<RecordedEvent>> evicted_last_event_;
    std::map<std::string, std::uint64_t> ipc_name_counts_;
    std::vector<NativeA32CtrSvcEvent> full_list_;
    mutable std::vector<const RecordedEvent*> scratch_;
    mutable std::vector<NativeA32CtrSvcEvent> events_cache_;
    mutable bool dirty_ = true;
};

}  // namespace TavroNativeGame
