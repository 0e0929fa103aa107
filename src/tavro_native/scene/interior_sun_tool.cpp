/*
 * Ignores its arguments, prints one fixed message and returns a failing exit status.
 */
#include "tavro_native/scene/interior_sun_tool.h"

#include <cstdio>

namespace TavroNativeGame {

int InteriorSunToolMain(int /*argc*/, char** /*argv*/) {
    std::fputs("tavro_native_game: the interior-sun prebuild tool is not available in this build\n", stderr);
    return 1;
}

}  // namespace TavroNativeGame
