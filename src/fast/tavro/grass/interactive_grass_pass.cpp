#include "fast/tavro/grass/interactive_grass_pass.h"

namespace Fast::Tavro {

bool InteractiveGrassPass::Initialize(VkPhysicalDevice_T*, VkDevice_T*, Renderer::CachedPassShaderCompiler&,
                                      VkRenderPass_T*, VkRenderPass_T*, std::uint32_t, bool, std::uint32_t,
                                      VkPipelineCache_T*) {
    return false;
}

}  // namespace Fast::Tavro
