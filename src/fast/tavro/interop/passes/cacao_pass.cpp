#include "fast/tavro/interop/passes/cacao_pass.h"

namespace Fast::Tavro {

namespace {
constexpr const char* kCacaoNotCompiled = "FidelityFX CACAO support was not compiled into this build";
}  // namespace

CacaoPass::CacaoPass() : reason_(kCacaoNotCompiled) {}

CacaoPass::~CacaoPass() { Shutdown(); }

// The pass keeps neither the devices nor the context: without the effect it has no use for them.
bool CacaoPass::Initialize(VkPhysicalDevice_T*, VkDevice_T*, NriInteropContext&) {
    InvalidateScreenResources();
    return false;
}

bool CacaoPass::Configure(const NriEffectGraphTransientImageBinding&, VkImageView_T*, VkImageView_T*,
                          const CacaoSettings&) {
    return false;
}

bool CacaoPass::Execute(VkCommandBuffer_T*, const std::array<float, 16>&, const EffectPassBarrierPlan&,
                        std::optional<PicaSurfaceCoordinates>) {
    last_barrier_execution_ = {};
    return false;
}

void CacaoPass::InvalidateScreenResources() {
    output_image_ = nullptr;
    output_view_ = nullptr;
    normal_source_ = 0;
    last_barrier_execution_ = {};
}

void CacaoPass::Shutdown() { InvalidateScreenResources(); }

}  // namespace Fast::Tavro
