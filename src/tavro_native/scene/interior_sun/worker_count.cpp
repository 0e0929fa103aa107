/*
 * Clamps half the threads to 1 through 6, then to the job count: 16 threads with 3 jobs give 6,
 * then 3.
 */
#include "tavro_native/scene/interior_sun/worker_count.h"

#include <algorithm>

namespace TavroNativeGame::InteriorSun {

std::size_t InteriorSunWorkerCount(std::size_t hardware_threads, std::size_t jobs) {
    const std::size_t half = hardware_threads / 2;
    const std::size_t workers = half == 0 ? 1 : std::min<std::size_t>(half, 6);
    return std::min(workers, std::max<std::size_t>(jobs, 1));
}

}  // namespace TavroNativeGame::InteriorSun
