#pragma once

#include <cstdint>

#include "fast/tavro/interop/passes/unbuilt_post_effect_pass.h"

namespace Fast::Tavro {

struct ReflectionEnvironmentProfile;

// The image-based lighting environment and BRDF table of reflections. Not built in this version: never available, and
// every operation that would record work refuses.
class ReflectionIblPass : public UnbuiltPostEffectPass {
public:
    ReflectionIblPass();

    bool Execute(std::uint32_t frameSlot, const ReflectionEnvironmentProfile& profile);
    void InvalidateProfile();
    VkImage_T* EnvironmentImage() const;
    VkImage_T* BrdfImage() const;
    bool ProfileUpdatedLastExecute() const;
    bool PicaDerivedLastExecute() const;
};

}  // namespace Fast::Tavro
