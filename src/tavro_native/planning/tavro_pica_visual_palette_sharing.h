#pragma once

// The title's skinned model program keeps up to ten bone matrices in its vertex float uniforms.
// Rather than blending them entry by entry, every draw of one model instance follows one shared
// rigid motion, and a skinned draw new in the current frame is moved back along it.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "tavro_native/planning/pica_temporal_motion.h"
#include "tavro_native/planning/tavro_pica_visual_draw_matching.h"

namespace TavroNativeGame {

// One per current draw of a sample; everything empty unless palette sharing ran for the draw.
struct VisualFactoredPalette {
    bool valid = false;
    std::optional<std::uint32_t> slots;  // bit k: palette slot k is used
    std::optional<Fast::Renderer3ds::PicaMotionMatrix> reference_motion;  // shared by the instance
    // The synthesised previous float uniforms of a draw without a partner.
    std::optional<std::array<Fast::Renderer3ds::PicaUniformRegister, 96>> carried_uniforms;
};

// The plan's vertex program is the title's skinned model program: transform in c4 to c6, palette
// in c20 to c49.
bool IsCmbSkinnedModelDraw(const TavroPicaVulkanDrawPlan& plan);
Fast::Renderer3ds::PicaAffineUniformGroup CmbTransformGroup(const TavroPicaTemporalVertexProgram& program);
Fast::Renderer3ds::PicaAffineUniformGroup CmbPaletteGroup(const TavroPicaTemporalVertexProgram& program);

// The palette slots the current draw's vertices use, when both draws agree on the program's
// configuration and on every vertex's bone indices; empty on any disagreement or unreadable data.
std::optional<std::uint32_t> CmbPaletteSlots(const TavroPicaVulkanDrawPlan& previous,
                                             const TavroPicaVulkanDrawPlan& current);

// One entry per current draw, in draw order; `matches` has one entry per current draw.
std::vector<VisualFactoredPalette> ShareVisualPaletteMotions(const TavroPicaVisualFrame& previous,
                                                             const TavroPicaVisualFrame& current,
                                                             const std::vector<std::optional<VisualDrawMatch>>& matches);

// Moves an unmatched skinned draw from its carried uniforms to its own at t (refused outside [0, 1]).
// `out` arrives as a copy of the plan's vertex uniforms and is changed only on success.
bool InterpolateCarriedVisualDraw(const TavroPicaVulkanDrawPlan& current, const VisualFactoredPalette& palette,
                                  float t, TavroPicaVertexUniformState& out);

}  // namespace TavroNativeGame
