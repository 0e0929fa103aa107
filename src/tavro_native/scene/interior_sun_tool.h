#pragma once

// The "--prebuild-interior-sun" tool mode. This build has no interior-sun prebuild: the tool says so
// and fails.

namespace TavroNativeGame {

// Writes "tavro_native_game: the interior-sun prebuild tool is not available in this build" to
// standard error and returns 1.
int InteriorSunToolMain(int argc, char** argv);

}  // namespace TavroNativeGame
