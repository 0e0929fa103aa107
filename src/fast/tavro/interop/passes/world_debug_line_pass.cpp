#include "fast/tavro/interop/passes/world_debug_line_pass.h"

namespace Fast::Tavro {

bool WorldDebugLinePass::Initialize(VkPhysicalDevice_T*, VkDevice_T*, Renderer::CachedPassShaderCompiler&,
                                    VkRenderPass_T*, VkRenderPass_T*, std::uint32_t, bool, std::uint32_t,
                                    VkPipelineCache_T*) {
    reason_ = "not built in this version";
    return false;
}

bool WorldDebugLinePass::Draw(VkCommandBuffer_T*, std::uint32_t, std::uint64_t, std::uint32_t, std::uint32_t,
                              const WorldDebugLineSet&, const std::array<float, 16>&, const std::array<float, 2>&,
                              std::uint8_t) {
    return false;
}

}  // namespace Fast::Tavro
