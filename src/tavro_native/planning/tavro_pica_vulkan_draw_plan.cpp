/*
 * Gives a vertex binding writable bytes of its own, copying them before the shared reference,
 * perhaps the last one, is dropped.
 */
#include "tavro_native/planning/tavro_pica_vulkan_draw_plan.h"

namespace TavroNativeGame {

std::vector<std::uint8_t>& TavroPicaVulkanVertexBinding::MutableBytes() {
    if (shared_bytes) {
        bytes = *shared_bytes;
        shared_bytes.reset();
    }
    content_version.reset();
    return bytes;
}

}  // namespace TavroNativeGame
