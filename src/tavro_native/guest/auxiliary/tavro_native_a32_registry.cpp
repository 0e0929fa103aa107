/*
 * Hands out one empty registry, built on the first call and shared by reference from then on.
 */
#include "tavro_native/guest/auxiliary/tavro_native_a32_registry.h"

namespace TavroNativeGame {

const tavro::recomp::a32::Registry& TavroNativeA32Registry() {
    static const tavro::recomp::a32::Registry emptyRegistry{};
    return emptyRegistry;
}

void ConfigureTavroNativeA32Candidates(std::span<const std::uint32_t>) {}

}  // namespace TavroNativeGame
