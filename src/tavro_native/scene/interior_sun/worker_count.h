#pragma once

#include <cstddef>

namespace TavroNativeGame::InteriorSun {

// Workers for the room jobs: min(6, hardware threads / 2), at least 1, never more than the jobs
// (and 1 with no job). Up to six interior builds of about 470 MB each run at once.
std::size_t InteriorSunWorkerCount(std::size_t hardware_threads, std::size_t jobs);

}  // namespace TavroNativeGame::InteriorSun
