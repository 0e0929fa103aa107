/*
 * Finds how many setups to visit by scanning the command lists of the room and scene files.
 */
#include "tavro_native/scene/interior_sun/interior_sun_setups.h"

#include <algorithm>

namespace TavroNativeGame::InteriorSun {
namespace {

std::uint32_t Scan(std::span<const std::uint8_t> bytes) {
    std::uint32_t count = 0;
    // Testing the position first keeps the subtraction from wrapping on short or empty input.
    for (std::size_t i = 0, at = 16; i < 32 && at <= bytes.size() && bytes.size() - at >= 8; ++i, at += 8) {
        if (bytes[at] == 0x14) break;
        // A count byte of 20 counts as 16.
        if (bytes[at] == 0x18) count = std::max<std::uint32_t>(count, std::min<std::uint32_t>(bytes[at + 1], 16));
    }
    return count;
}

}  // namespace

std::uint32_t InteriorSunSetupCount(std::span<const std::uint8_t> room, std::span<const std::uint8_t> scene) {
    return std::max(Scan(room), Scan(scene));
}

}  // namespace TavroNativeGame::InteriorSun
