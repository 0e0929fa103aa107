#pragma once

// The reads of one display-graph stage, validated as every stage does before it touches them. Private
// to the backend's display graph files.

#include <vulkan/vulkan.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "fast/backends/vulkan_pica/pica_display_stage_rules.h"
#include "fast/tavro/diagnostics/tavro_vulkan_diagnostics.h"
#include "fast/tavro/effects/display/display_effect_plan.h"
#include "fast/tavro/effects/display/display_effect_resource_table.h"

namespace Fast {

// Sampled and storage: the usage the stages' surfaces are wrapped with.
inline constexpr std::uint32_t kDisplayStageSurfaceUsage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT;

inline bool DisplayStageDeclaresRead(const Tavro::DisplayEffectPlan& plan, Tavro::DisplayEffectPass pass,
                                     Tavro::EffectResource resource) {
    for (const Tavro::EffectResourceUse& use : plan.Bindings(pass)) {
        if (use.resource == resource && Tavro::EffectAccessReads(use.access)) return true;
    }
    return false;
}

inline const Tavro::EffectResourceBinding& RequiredDisplayStageImageRead(const Tavro::EffectResourceReadSet& reads,
                                                                         Tavro::EffectResource resource) {
    const Tavro::EffectResourceBinding* read = Renderer3ds::PicaStageDeclaredImageRead(reads, resource);
    if (read == nullptr) throw std::runtime_error("display effect pass used an undeclared or non-image read");
    return *read;
}

inline VkImage DisplayStageImage(const Tavro::EffectResourceBinding& binding) {
    return reinterpret_cast<VkImage>(binding.image);
}

inline Tavro::EffectResourceReadSet ValidatedDisplayStageReads(const Tavro::DisplayEffectPlan& plan,
                                                               const Tavro::DisplayEffectResourceTable& table,
                                                               TavroVulkanDiagnostics& diagnostics,
                                                               Tavro::DisplayEffectPass pass) {
    Tavro::EffectResourceReadSet reads = table.ResolveReads(plan.Bindings(pass));
    diagnostics.RecordDisplayEffectGraphBindings(reads.validation, false);
    if (reads.validation.missing_reads != 0) {
        throw std::runtime_error("display effect pass has unresolved declared reads: " +
                                 std::string(Tavro::DisplayEffectPassName(pass)));
    }
    return reads;
}

// A stage that produced nothing leaves the colour it would have read under its own output, so the later
// stages and the scanout read the previous colour; its record stays unbound.
inline void BindDisplayStageStandIn(const Tavro::DisplayEffectPlan& plan, Tavro::DisplayEffectResourceTable& table,
                                    Tavro::DisplayEffectPass pass, Tavro::EffectResource output,
                                    std::uint64_t generation) {
    if (!plan.Enabled(pass) || table.Find(output) != nullptr) return;
    const Tavro::EffectResourceReadSet reads = table.ResolveReads(plan.Bindings(pass));
    const Tavro::EffectResourceBinding* color = reads.FindFirstColorRead(plan.Bindings(pass));
    if (color == nullptr || !color->is_image) return;
    const Tavro::EffectResourceBinding previous = *color;
    table.BindImage(output, previous.image, previous.view, previous.width, previous.height, previous.format,
                    generation, previous.encoding);
}

}  // namespace Fast
