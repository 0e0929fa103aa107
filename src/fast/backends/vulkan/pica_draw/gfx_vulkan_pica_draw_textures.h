#pragma once

// The textures of one native draw: the three texture slots the descriptor set binds, the lighting
// lookup table, and the texture pack's physically based material with its auxiliary maps, seam
// request and status report. The stages are free functions over their inputs, generic in the texture
// record so that they run without a device; the renderer calls them with its own records.

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>

#include "fast/records/pica_draw_view.h"
#include "fast/tavro/settings/effects_settings.h"
#include "fast/tavro/shaders/variants/pica_pbr_uniforms.h"
#include "tavro_native/texturepack/razizi_texture_pack_records.h"

namespace Fast {

inline constexpr std::uint32_t kNativePicaColorSlotFormat = 37;   // VK_FORMAT_R8G8B8A8_UNORM
inline constexpr std::uint32_t kNativePicaShadowSlotFormat = 98;  // VK_FORMAT_R32_UINT
inline constexpr std::uint8_t kNativePicaNoMaterialSlot = 0xFF;
inline constexpr std::size_t kNativePicaTextureSlots = 3;

// Throws std::runtime_error for a unit no sampler of the native programs can take.
void CheckNativePicaTextureUnit(const Renderer3ds::PicaTextureView& unit);

template <typename Texture>
struct NativePicaTextureSlot {
    Texture* texture = nullptr;
    std::uint32_t format = kNativePicaColorSlotFormat;
    bool shadow = false;  // the packed shadow texture
};

template <typename Texture>
using NativePicaTextureSlots = std::array<NativePicaTextureSlot<Texture>, kNativePicaTextureSlots>;

// Seconds spent creating textures, split as the GPU-copy sampler statistics print them.
struct NativePicaTextureTimings {
    double resolve_seconds = 0.0;  // units sampling guest memory
    double bind_seconds = 0.0;     // units sampling GPU texture copies
};

// Every slot starts on `fallback`; then each unit in view order fills its slot, a later unit replacing an
// earlier one of the same slot. `create(unit, error)` gives the unit's record or null with its reason in
// `error`, which ends the stage with false at once. Refused units throw (CheckNativePicaTextureUnit);
// units before them stay created.
template <typename Texture, typename Create>
bool ResolveNativePicaTextureSlots(std::span<const Renderer3ds::PicaTextureView> units, Texture& fallback,
                                   Create&& create, NativePicaTextureSlots<Texture>& slots,
                                   NativePicaTextureTimings& timings, std::string* error) {
    for (auto& slot : slots) slot = {&fallback, kNativePicaColorSlotFormat, false};
    for (const Renderer3ds::PicaTextureView& unit : units) {
        CheckNativePicaTextureUnit(unit);
        const auto start = std::chrono::steady_clock::now();
        Texture* record = create(unit, error);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        (unit.copy_references.empty() ? timings.resolve_seconds : timings.bind_seconds) += seconds;
        if (record == nullptr) return false;
        const bool shadow = unit.type == 2;
        slots[unit.slot] = {record, shadow ? kNativePicaShadowSlotFormat : kNativePicaColorSlotFormat, shadow};
    }
    return true;
}

// The lookup-table record: the created table when the view holds data, else `fallback`. Null when the
// table cannot be created, with the reason left in `error` by `create(view, error)`.
template <typename Texture, typename Create>
Texture* ResolveNativePicaLookupTable(const Renderer3ds::PicaLightingLutView& lut, Texture& fallback, Create&& create,
                                      bool& present, std::string* error) {
    present = !lut.words.empty();
    if (!present) return &fallback;
    return create(lut, error);
}

// Whether the fragment hook layout describes the current fragment text closely enough to splice the
// material into it.
bool NativePicaMaterialHooksCurrent(const Renderer3ds::PicaShaderHookLayout& hooks, std::size_t fragmentSourceLength);

// Whether a material is looked for at all.
bool NativePicaMaterialEligible(const Renderer3ds::PicaDrawView& view, bool surfaceLightingBlock,
                                Tavro::SurfaceLightingMode surfaceLighting);

// The units whose colour reaches the combiner output (bits 0 to 2); 0 without a combiner program.
std::uint8_t NativePicaMaterialUnitMask(std::span<const std::uint8_t> fragmentUniforms);

// The texture-pack runtime as the material stage uses it; tests stand a fake in.
struct NativePicaMaterialRuntime {
    std::function<::Tavro::Renderer::RaziziMaterialResolveResult(std::uint64_t textureHash, std::uint64_t generation)>
        resolve;
    std::function<void(std::uint64_t textureHash, std::uint64_t generation, std::string text)> report_seams;
};

// The process-wide runtime's two calls.
NativePicaMaterialRuntime NativePicaTexturePackMaterialRuntime();

struct NativePicaMaterialCandidate {
    std::shared_ptr<const ::Tavro::Renderer::RaziziPbrMaterial> material;
    std::optional<Renderer3ds::PicaPbrMaterialParameters> preview;
    std::uint8_t slot = kNativePicaNoMaterialSlot;
};

// The material of exactly one combiner unit, or none: a unit is tried when the combiner reads it, the
// hooks route texture coordinates to it and it is no shadow slot; a draw whose combiner finds materials
// on two units gets none. `excludedUnit` is the unit the fragment features exclude, when they do.
std::optional<NativePicaMaterialCandidate> FindNativePicaMaterial(
    const Renderer3ds::PicaDrawView& view, std::optional<std::uint8_t> excludedUnit,
    const std::array<std::uint64_t, kNativePicaTextureSlots>& slotTextureHashes,
    const std::array<bool, kNativePicaTextureSlots>& shadowSlots, std::uint64_t generation,
    const NativePicaMaterialRuntime& runtime);

// 1 when a light the layout lists attenuates by spot or distance, else 0.
std::uint8_t NativePicaMaterialLightBits(const Renderer3ds::PicaFragmentLightingLayout& layout);

// Bytes 2224 to 2479 of the fragment uniforms, zero when they are shorter.
Renderer3ds::PicaLightingProgram NativePicaMaterialLightingProgram(std::span<const std::uint8_t> fragmentUniforms);

// The seam-softening request of a bound material.
bool NativePicaSeamSofteningRequested(const Renderer3ds::PicaPbrUniforms& uniforms, bool fragmentPrimitiveIds,
                                      const Renderer3ds::PicaShaderHookLayout& hooks, std::uint8_t materialSlot);

// The seam status text reported for a previewed material; `resolutionStatus` is the seam resolution's
// status, null when there was none.
std::string NativePicaSeamStatusText(const Renderer3ds::PicaPbrMaterialParameters& preview,
                                     std::uint32_t effectiveChannels, bool fragmentPrimitiveIds,
                                     const std::string* resolutionStatus);

// The material state of one draw; its defaults are the no-material values.
template <typename Texture, typename Bundle>
struct NativePicaDrawMaterial {
    std::uint8_t slot = kNativePicaNoMaterialSlot;
    Bundle* entry = nullptr;
    std::shared_ptr<const ::Tavro::Renderer::RaziziPbrMaterial> material;
    std::optional<Renderer3ds::PicaPbrMaterialParameters> preview;
    std::array<Texture*, 4> maps{};  // normal, ORM, emissive, height
    std::uint8_t map_bits = 0;
    Texture* sampler_source = nullptr;  // the record whose sampler the auxiliary maps use
    bool sampler_present = false;
    std::optional<Renderer3ds::PicaPbrUniforms> uniforms;
    std::uint8_t light_bits = 0;
    std::uint8_t fragment_lighting = 0;
    bool seam = false;

    bool Bound() const { return entry != nullptr; }
    // Byte 0 slot, byte 1 fragment lighting, byte 2 light bits, byte 3 seam softening.
    std::array<std::uint8_t, 4> Word() const {
        return {slot, fragment_lighting, light_bits, static_cast<std::uint8_t>(seam ? 1 : 0)};
    }
};

// The no-material state: every auxiliary map and the sampler on `fallback`.
template <typename Texture, typename Bundle>
NativePicaDrawMaterial<Texture, Bundle> NativePicaNoMaterial(Texture& fallback) {
    NativePicaDrawMaterial<Texture, Bundle> state;
    state.maps = {&fallback, &fallback, &fallback, &fallback};
    state.sampler_source = &fallback;
    return state;
}

// Binds the candidate's material: `entryFor(material)` gives the renderer's bundle (with `maps[0..3]` the
// auxiliary records) or null, which leaves the draw without a material. Material problems never fail
// the draw.
template <typename Texture, typename Bundle, typename EntryFor>
NativePicaDrawMaterial<Texture, Bundle> BindNativePicaMaterial(const Renderer3ds::PicaDrawView& view,
                                                               const NativePicaMaterialCandidate& candidate,
                                                               const NativePicaTextureSlots<Texture>& slots,
                                                               Texture& fallback, bool fragmentPrimitiveIds,
                                                               EntryFor&& entryFor) {
    NativePicaDrawMaterial<Texture, Bundle> state = NativePicaNoMaterial<Texture, Bundle>(fallback);
    if (candidate.material == nullptr || candidate.slot >= kNativePicaTextureSlots) return state;
    Bundle* entry = entryFor(candidate.material);
    if (entry == nullptr) return state;
    const ::Tavro::Renderer::RaziziPbrMaterial& material = *candidate.material;
    state.entry = entry;
    state.material = candidate.material;
    state.preview = candidate.preview;
    state.slot = candidate.slot;
    state.light_bits = NativePicaMaterialLightBits(view.fragment_features.fragment_lighting_layout);
    state.fragment_lighting = view.fragment_features.fragment_lighting ? 1 : 0;
    for (std::size_t map = 0; map < state.maps.size(); ++map) {
        if (material.maps[map] == nullptr) continue;
        state.maps[map] = &entry->maps[map];
        state.map_bits = static_cast<std::uint8_t>(state.map_bits | (1u << map));
    }
    const Renderer3ds::PicaPbrMaterialParameters& parameters = candidate.preview ? *candidate.preview
                                                                                 : material.parameters;
    state.uniforms = Renderer3ds::BuildPicaPbrUniforms(parameters, state.map_bits,
                                                       NativePicaMaterialLightingProgram(view.fragment_uniform_bytes));
    state.seam = NativePicaSeamSofteningRequested(*state.uniforms, fragmentPrimitiveIds, view.fragment_hook_layout,
                                                  state.slot);
    state.sampler_source = slots[state.slot].texture;
    state.sampler_present = true;
    return state;
}

// Whether the draw keeps its surface-lighting block after the material step: under NativePBR only with a
// bound material.
inline bool NativePicaKeepsSurfaceLighting(Tavro::SurfaceLightingMode surfaceLighting, bool materialBound) {
    return surfaceLighting != Tavro::SurfaceLightingMode::NativePBR || materialBound;
}

// Once the shader result is known: the material slot samples the material's base colour when the result
// applies the material maps. Format and shadow flag stay.
template <typename Texture, typename Bundle>
void RebindNativePicaMaterialBaseColor(const NativePicaDrawMaterial<Texture, Bundle>& material,
                                       bool resultAppliesMaterialMaps, NativePicaTextureSlots<Texture>& slots) {
    if (!material.Bound() || !resultAppliesMaterialMaps || material.material->baseColor == nullptr) return;
    slots[material.slot].texture = &material.entry->maps[4];
}

// Reports the seam status of a previewed material whose seam softening is on.
template <typename Texture, typename Bundle>
void ReportNativePicaMaterialSeams(const NativePicaDrawMaterial<Texture, Bundle>& material, bool fragmentPrimitiveIds,
                                   const std::string* resolutionStatus, const NativePicaMaterialRuntime& runtime) {
    if (!material.Bound() || !material.preview || !material.preview->seamSofteningEnabled || !runtime.report_seams) {
        return;
    }
    const std::uint32_t channels = Renderer3ds::PicaPbrSeamChannelMask(material.preview->seamChannels, material.map_bits);
    runtime.report_seams(material.material->hash, material.material->generation,
                         NativePicaSeamStatusText(*material.preview, channels, fragmentPrimitiveIds, resolutionStatus));
}

}  // namespace Fast
