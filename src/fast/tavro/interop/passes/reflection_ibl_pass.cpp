#include "fast/tavro/interop/passes/reflection_ibl_pass.h"

namespace Fast::Tavro {

ReflectionIblPass::ReflectionIblPass() : UnbuiltPostEffectPass("reflection IBL pass is not initialized") {}

bool ReflectionIblPass::Execute(std::uint32_t, const ReflectionEnvironmentProfile&) { return false; }

void ReflectionIblPass::InvalidateProfile() {}

VkImage_T* ReflectionIblPass::EnvironmentImage() const { return nullptr; }

VkImage_T* ReflectionIblPass::BrdfImage() const { return nullptr; }

bool ReflectionIblPass::ProfileUpdatedLastExecute() const { return false; }

bool ReflectionIblPass::PicaDerivedLastExecute() const { return false; }

}  // namespace Fast::Tavro
