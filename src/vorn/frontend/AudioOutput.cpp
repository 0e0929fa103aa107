/*
 * Defines shared atomic output state, starting at volume 1 and unmuted.
 */
#include "vorn/frontend/AudioOutput.h"

namespace Sondrel {

std::atomic<float> OutputVolume{1.0f};
std::atomic<bool> OutputMuted{false};

}  // namespace Sondrel
