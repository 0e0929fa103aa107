#pragma once

#include <atomic>

// The player's output level. The audio callback thread reads both without a lock; the frontend's
// start-up and the settings window store them.
namespace Sondrel {

// 0.0 to 1.0.
extern std::atomic<float> OutputVolume;
extern std::atomic<bool> OutputMuted;

}  // namespace Sondrel
