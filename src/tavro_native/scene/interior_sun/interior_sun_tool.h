#pragma once

// The "--prebuild-interior-sun" sub-command: prebuilds the rooms' shadow shells into a renderer cache
// directory and writes a manifest.

namespace TavroNativeGame {

// Returns 0 after the manifest is written; every failure is thrown with its message for main's handler.
int InteriorSunToolMain(int argc, char** argv);

}  // namespace TavroNativeGame
