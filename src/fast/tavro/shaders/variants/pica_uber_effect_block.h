#pragma once

// What connects a draw's effect decisions to the always-available (uber) effect program: the request
// shared by the support test and the program builder, the 160-byte block at binding 15 that selects
// the program's branches, and the test whether the uber program reproduces a draw's decisions exactly.
// All functions are pure; any thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fast/tavro/shaders/variants/pica_effect_decisions.h"
#include "tavro_native/shader/pica_shader_hook_layout.h"
#include "tavro_native/shader/tavro_pica_shader_source_identity.h"

namespace Fast::Tavro {

struct PicaUberEffectProgramRequest {
    std::string_view source;  // the generated fragment program, borrowed for the call
    Renderer3ds::PicaShaderHookLayout hooks;  // must carry lighting_end_offset
    bool clip_motion_inputs = false;    // the vertex variant exports both clip positions
    bool surface_normal_input = false;  // the vertex variant exports the surface data
    bool seams_available = false;       // surface data and gl_PrimitiveID are both available
    // The identity of `source` when the caller has it (the draw view carries it): the facts read
    // from the text are then found once per program instead of on every call. Unset: scanned.
    Renderer3ds::PicaShaderSourceIdentity source_identity{};
};

// std140 "TavroUberEffects" (set 0, binding 15), copied byte for byte into the uniform buffer.
struct PicaUberEffectBlock {
    std::array<float, 32> toon{};  // the toon surface parameters, unchanged
    // x interface flags; y seven 4-bit fields (reactive plan in the top byte); z physically based
    // controls; w relief texture (bits 0-1) and coordinate (bits 2-3).
    std::array<std::uint32_t, 4> control{};
    std::array<float, 4> values{};  // relief strength, reflectivity, roughness, 0
};
static_assert(sizeof(PicaUberEffectBlock) == 160);
static_assert(offsetof(PicaUberEffectBlock, control) == 128);
static_assert(offsetof(PicaUberEffectBlock, values) == 144);

// The interface flags that need the surface data of the vertex variant.
inline constexpr std::uint32_t kPicaUberSurfaceLayerFlags = 0x24000C07u;

// False when the draw needs its dedicated variant. With `source_identity` set, only the first call for
// a program (per thread) scans its text.
bool PicaUberEffectSupports(const PicaEffectDecisions& decisions, const PicaUberEffectProgramRequest& request);

PicaUberEffectBlock PackPicaUberEffectBlock(const PicaEffectDecisions& decisions, const std::array<float, 32>& toon);

// Shared with the uber program builder.
namespace UberEffect {

struct UberProgramCapabilities {
    bool normal_value = false;        // the program computes a lit `normal`
    bool fragment_lighting = false;   // lighting lookup tables and the shadow factor
    bool unsigned_texture0 = false;   // texture 0 is an integer sampler
    bool ambient_occlusion_ready = false;
    bool fragment_depth = false;      // the program writes gl_FragDepth
};

UberProgramCapabilities Capabilities(const PicaUberEffectProgramRequest& request,
                                     const Renderer3ds::PicaShaderHookLayout& hooks);

// The layout is usable and describes exactly the request's source.
bool LayoutServesSource(const PicaUberEffectProgramRequest& request);

}  // namespace UberEffect

}  // namespace Fast::Tavro
