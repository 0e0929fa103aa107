#pragma once

// The texture stage of the draw plan builder: one binding per enabled unit with its content identity.

#include <string>

namespace TavroNativeGame {

struct TavroPicaVulkanDrawPlan;
struct TavroPicaVulkanTextureBinding;
class TavroPicaPlanSnapshots;

// Fills in the payload hash (every level) and identity (base level) the binding lacks; values already
// there are kept. A payload made by GPU copies gets neither.
bool ResolveTavroPicaTextureContentIdentity(TavroPicaVulkanTextureBinding& binding, std::string* error);

// The enabled units of `plan.draw_state`, ascending.
bool BuildTavroPicaPlanTextureBindings(TavroPicaPlanSnapshots& snapshots, TavroPicaVulkanDrawPlan& plan,
                                       std::string* error);

}  // namespace TavroNativeGame
