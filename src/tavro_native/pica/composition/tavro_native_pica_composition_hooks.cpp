/*
 * Exposes the compile-time hook table as a span over static storage.
 */
#include "tavro_native/pica/composition/tavro_native_pica_composition_hooks.h"

namespace TavroNativeGame {

std::span<const std::uint32_t> TavroNativePicaCompositionHookPcs() { return kCompositionHookPcs; }

}  // namespace TavroNativeGame
