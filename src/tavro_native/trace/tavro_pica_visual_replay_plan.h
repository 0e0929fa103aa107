#pragma once

// The draw-plan record of the visual replay blob and the plan lists made of it.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tavro_native/planning/tavro_pica_vulkan_draw_plan.h"
#include "tavro_native/trace/tavro_pica_visual_replay_primitives.h"

namespace TavroNativeGame::VisualReplay {

inline constexpr std::uint32_t kMaxPlans = 4096;
inline constexpr std::uint32_t kMaxPayloadBytes = 67108864;
inline constexpr std::uint32_t kMaxVertexBindings = 16;
inline constexpr std::uint32_t kMaxAttributes = 16;
inline constexpr std::uint32_t kMaxTextureBindings = 3;
inline constexpr std::uint32_t kMaxCopyReferences = 4096;

// The lighting tables of one blob by their content hash.
using LutDictionary = std::map<std::uint64_t, std::shared_ptr<const TavroPicaLightingLutState>>;

// A Count and that many plan records, appended to the empty `plans`.
bool ReadPlans(Reader& reader, std::vector<TavroPicaVulkanDrawPlan>& plans, const FeatureFlags& flags,
               const LutDictionary& luts);

// The newest form of one record; false with the broken rule in `error` for a plan the reader would refuse.
bool WritePlan(Writer& writer, const TavroPicaVulkanDrawPlan& plan, const LutDictionary& luts, std::string* error);
// The same record without the plan checks (the scene-light writers still check theirs): for tests
// and tools that build inputs the reader must refuse.
bool WritePlanUnchecked(Writer& writer, const TavroPicaVulkanDrawPlan& plan, std::string* error);

}  // namespace TavroNativeGame::VisualReplay
