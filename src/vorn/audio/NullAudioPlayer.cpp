/*
 * Defines the null player's destructor, which only logs a trace.
 */
#include "vorn/audio/NullAudioPlayer.h"

#include <spdlog/spdlog.h>

namespace Vorn {

NullAudioPlayer::~NullAudioPlayer() { SPDLOG_TRACE("destruct Null audio player"); }

}  // namespace Vorn
