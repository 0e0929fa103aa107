#pragma once

// The geometry stage of the draw plan builder: PICA vertex loaders re-laid into bindings and one
// attribute per location, the default-attribute binding, and the geometry contract.

#include <cstdint>
#include <string>

#include "tavro_native/pica/tavro_pica_draw_packet.h"

namespace TavroNativeGame {

struct TavroPicaDecodedDrawState;
struct TavroPicaVulkanDrawPlan;
class TavroPicaPlanSnapshots;

// Loader bindings, then the default-attribute binding and the 16 attributes, from `plan.draw_state`.
// Without snapshots (a pipeline plan) the loader bindings carry no bytes, address or version.
bool BuildTavroPicaPlanVertexInputs(const TavroPicaDefaultAttributes& default_attributes,
                                    TavroPicaPlanSnapshots* snapshots, TavroPicaVulkanDrawPlan& plan,
                                    std::string* error);

// Seals the layout (identity) and the contents (version); returns whether every content version was known.
bool FinalizeGeometryContract(TavroPicaVulkanDrawPlan& plan);

// Position input location in the low byte, texture-coordinate location in the high byte (0xFF none);
// 0xFFFF when the draw has no position.
std::uint16_t ResolveTavroCmbVertexSemanticLocations(const TavroPicaDecodedDrawState& state);

// Stores the message when the caller asked for one.
void SetError(std::string* error, const char* message);

}  // namespace TavroNativeGame
