#include "fast/tavro/interop/passes/temporal_aa_pass.h"

namespace Fast::Tavro {

TemporalAaPass::TemporalAaPass() : UnbuiltPostEffectPass("TAA pass is not initialized") {}

bool TemporalAaPass::Configure(std::uint32_t, std::uint32_t) { return false; }

bool TemporalAaPass::Execute(VkCommandBuffer_T*, std::uint32_t, std::uint64_t, VkImage_T*, std::uint32_t, VkImage_T*,
                             std::uint32_t, std::uint32_t, std::uint32_t, bool, float, float, float, SceneColorEncoding,
                             const EffectPassBarrierPlan&) {
    return false;
}

void TemporalAaPass::ResetHistory() {}

std::uint32_t TemporalAaPass::Width() const { return 0; }

std::uint32_t TemporalAaPass::Height() const { return 0; }

bool TemporalAaPass::HistoryUsedLastExecute() const { return false; }

bool TemporalAaPass::HistoryOwnedByNri() const { return false; }

}  // namespace Fast::Tavro
