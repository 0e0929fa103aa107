/*
 * Folds one batch's job times into the caller's running counters in a single pass, without any
 * locking.
 */
#include "fast/tavro/grass/grass_selection_jobs.h"

namespace Fast::Tavro {

void AddGrassJobTimings(std::uint64_t& jobs, double& jobMs, double& maxJobMs, const GrassJobTiming* timings,
                        std::uint64_t count) {
    if (!GrassStageProfileEnabled()) return;
    double sum = 0.0;
    double slowest = 0.0;
    for (std::uint64_t i = 0; i < count; ++i) {
        sum += timings[i].milliseconds;
        if (timings[i].milliseconds > slowest) slowest = timings[i].milliseconds;
    }
    jobMs += sum;
    // Batches peaking at 5 and 4 ms add 9 here, not 5.
    maxJobMs += slowest;
    jobs += count;
}

}  // namespace Fast::Tavro
