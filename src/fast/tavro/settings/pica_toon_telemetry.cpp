/*
 * Counts draws per eligibility in atomics, so recording and reading need no lock.
 */
#include "fast/tavro/settings/pica_toon_telemetry.h"

#include <algorithm>
#include <numeric>

namespace Fast::Tavro {

std::uint64_t PicaToonTelemetrySnapshot::Total() const {
    return std::accumulate(Counters.begin(), Counters.end(), std::uint64_t{0});
}

PicaToonTelemetry& PicaToonTelemetry::Instance() {
    static PicaToonTelemetry instance;
    return instance;
}

std::uint64_t PicaToonTelemetry::Record(PicaToonEligibility eligibility) {
    // Clamping keeps the index inside the array: a value of 9 counts at index 6.
    const std::size_t index =
        std::min<std::size_t>(static_cast<std::size_t>(eligibility),
                              static_cast<std::size_t>(PicaToonEligibility::Unsupported));
    counters_[index].fetch_add(1);
    // fetch_add returns the value before the addition, hence the + 1; concurrent calls each get a
    // different total.
    return total_.fetch_add(1) + 1;
}

PicaToonTelemetrySnapshot PicaToonTelemetry::Snapshot() const {
    PicaToonTelemetrySnapshot snapshot;
    for (std::size_t i = 0; i < counters_.size(); ++i) {
        snapshot.Counters[i] = counters_[i].load(std::memory_order_relaxed);
    }
    return snapshot;
}

}  // namespace Fast::Tavro
