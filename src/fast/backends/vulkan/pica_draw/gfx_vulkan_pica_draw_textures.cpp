/*
 * Gives a draw its three kinds of texture input: the unit textures, the lighting lookup table and,
 * when it qualifies, a texture-pack material. ResolveNativePicaDrawTextures runs first and fills
 * the slots with an empty material. ResolveNativePicaDrawMaterial then reads the slots' pack
 * request ids and shadow flags, checks eligibility, searches the units for one matching material
 * and binds it. The seam functions judge whether softening can run and put the reason into words,
 * using a device capability that is cached in the draw state.
 */
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_textures.h"

#include <vulkan/vulkan.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_stages.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_state.h"
#include "tavro_native/shader/fragment/pica_tev_program.h"
#include "tavro_native/texturepack/razizi_texture_pack_runtime.h"
#include "fast/backends/vulkan/frame/gfx_vulkan_frame_settings.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_records.h"
#include "fast/backends/vulkan/legacy/gfx_vulkan_texture_tables.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_steps.h"
#include "fast/backends/vulkan/device/gfx_vulkan_device_core.h"

namespace Fast {
namespace {

// Byte positions within the view's fragment uniform block. The combiner program has 2224 - 2112 =
// 112 bytes before the lighting program begins, and the lighting program has 2480 - 2224 = 256.
// The copies below read sizeof the structs, so a struct that outgrows its range would read into
// what follows.
constexpr std::size_t kTevProgramOffset = 2112;
constexpr std::size_t kLightingProgramOffset = 2224;
constexpr std::size_t kLightingProgramEnd = 2480;
constexpr std::uint8_t kRoutedNone = 0xFF;

// Tests against the sentinel and not against zero, so an offset of 0 counts as present.
bool Present(std::uint64_t offset) { return offset != Renderer3ds::kPicaShaderOffsetNone; }

// The hooks route texture coordinates to the unit (source and kind both within 0 to 2, kind non-zero).
bool Routed(const Renderer3ds::PicaShaderHookLayout& hooks, std::size_t unit) {
    // `unit` is used as an index without a check, so callers must keep it below the number of
    // texture slots.
    const Renderer3ds::PicaShaderTextureCoordinate& routing = hooks.texture_coordinates[unit];
    return routing.coordinate != kRoutedNone && routing.mode != 0 && routing.coordinate <= 2 && routing.mode <= 2;
}

}  // namespace

// Type 0 is accepted in any valid slot, and types 2 and 3 in slot 0 alone. So type 2 in slot 0
// passes, while type 1 in slot 0 and type 3 in slot 1 both throw. The slot is tested first, so a
// bad slot is reported whatever the type.
void CheckNativePicaTextureUnit(const Renderer3ds::PicaTextureView& unit) {
    if (unit.slot >= kNativePicaTextureSlots) throw std::runtime_error("native PICA texture slot is invalid");
    if (unit.type != 0 && (unit.slot != 0 || (unit.type != 2 && unit.type != 3))) {
        throw std::runtime_error("native PICA texture type is unsupported by sampler2D");
    }
}

bool NativePicaMaterialHooksCurrent(const Renderer3ds::PicaShaderHookLayout& hooks, std::size_t fragmentSourceLength) {
    const Renderer3ds::PicaFragmentOutputContract& contract = hooks.output_contract;
    // The bound of 31 comes before the shift so that the shift count stays small. The colour
    // output must be one of the declared locations: with output_locations at binary 101,
    // color_location 2 passes and 1 fails.
    const bool outputs = contract.status == 1 && contract.output_locations != 0 && contract.color_location <= 31 &&
                         (contract.output_locations >> contract.color_location & 1u) != 0 &&
                         contract.depth_output != 0 && contract.location_overflow == 0 &&
                         contract.conflicting_outputs == 0;
    // The offsets are positions in one particular source text, so its length has to equal the
    // recorded source_size; text that has since grown or shrunk makes the hooks stale. The order
    // main, body, end of source is checked as well, whereas the lighting offset only has to be
    // present.
    return hooks.version == Renderer3ds::kPicaShaderHookLayoutVersion && outputs && Present(hooks.main_offset) &&
           Present(hooks.body_offset) && hooks.body_offset >= hooks.main_offset &&
           hooks.source_size >= hooks.body_offset && hooks.source_size == fragmentSourceLength &&
           Present(hooks.lighting_offset);
}

// Runs the cheap tests first, and any failure means that the draw goes without a material, not
// that it is refused.
bool NativePicaMaterialEligible(const Renderer3ds::PicaDrawView& view, bool surfaceLightingBlock,
                                Tavro::SurfaceLightingMode surfaceLighting) {
    if (!surfaceLightingBlock) return false;
    if (surfaceLighting != Tavro::SurfaceLightingMode::PerPixelPBR &&
        surfaceLighting != Tavro::SurfaceLightingMode::NativePBR) {
        return false;
    }
    if (!NativePicaMaterialHooksCurrent(view.fragment_hook_layout, view.fragment_source.size())) return false;
    const std::size_t uniforms = view.fragment_uniform_bytes.size();
    // An unlit draw needs the block only up to where the lighting program starts, 2224 bytes. A
    // lit one needs all 2480 and a valid light layout, because NativePicaMaterialLightingProgram
    // copies from that last range.
    if (!view.fragment_features.fragment_lighting) return uniforms >= kLightingProgramOffset;
    return view.fragment_features.fragment_lighting_layout.Valid() && uniforms >= kLightingProgramEnd;
}

// A block too short to hold the combiner program gives 0, which makes FindNativePicaMaterial visit
// no unit and return nothing.
std::uint8_t NativePicaMaterialUnitMask(std::span<const std::uint8_t> fragmentUniforms) {
    if (fragmentUniforms.size() < kTevProgramOffset + sizeof(Renderer3ds::PicaTevProgram)) return 0;
    Renderer3ds::PicaTevProgram program;
    // Copied out because a byte span promises no alignment for the struct.
    std::memcpy(&program, fragmentUniforms.data() + kTevProgramOffset, sizeof(program));
    // Bits 0 to 2 stand for texture units 0 to 2; higher bits are dropped.
    return static_cast<std::uint8_t>(Renderer3ds::PicaTevMaterialTextureMask(program) & 0x7u);
}

// Both lambdas capture nothing and fetch the runtime instance when called, so building the draw
// state's default member does not touch the instance.
NativePicaMaterialRuntime NativePicaTexturePackMaterialRuntime() {
    using ::Tavro::Renderer::RaziziTexturePackRuntime;
    return {[](std::uint64_t hash, std::uint64_t generation) {
                return RaziziTexturePackRuntime::Instance().ResolveMaterialOrQueue(hash, generation);
            },
            [](std::uint64_t hash, std::uint64_t generation, std::string text) {
                RaziziTexturePackRuntime::Instance().ReportMaterialSeams(hash, generation, std::move(text));
            }};
}

// Asks the runtime about each sampled, routed, non-shadow unit and accepts a result only if its
// wanted slot fits the unit. The return is empty both when no unit matches and when two do.
std::optional<NativePicaMaterialCandidate> FindNativePicaMaterial(
    const Renderer3ds::PicaDrawView& view, std::optional<std::uint8_t> excludedUnit,
    const std::array<std::uint64_t, kNativePicaTextureSlots>& slotTextureHashes,
    const std::array<bool, kNativePicaTextureSlots>& shadowSlots, std::uint64_t generation,
    const NativePicaMaterialRuntime& runtime) {
    const std::uint8_t units = NativePicaMaterialUnitMask(view.fragment_uniform_bytes);
    // `reduced` serves automatic slot matching only; the loop still walks the full mask, so an
    // excluded unit can match a material that names it explicitly.
    std::uint8_t reduced = units;
    if (excludedUnit && *excludedUnit < kNativePicaTextureSlots) {
        // The test above keeps the shift within the slot range; an exclusion outside it is
        // ignored.
        reduced = static_cast<std::uint8_t>(reduced & ~(1u << *excludedUnit));
    }
    std::optional<NativePicaMaterialCandidate> candidate;
    for (std::uint8_t unit = 0; unit < kNativePicaTextureSlots; ++unit) {
        if ((units >> unit & 1u) == 0) continue;
        // A unit skipped here still counts in `reduced`, so a sampled shadow unit blocks automatic
        // matching on the others unless it is the excluded one.
        if (!Routed(view.fragment_hook_layout, unit) || shadowSlots[unit]) continue;
        ::Tavro::Renderer::RaziziMaterialResolveResult found = runtime.resolve(slotTextureHashes[unit], generation);
        // Nothing is remembered about a miss, so the next draw asks again and can pick up a
        // material that has become available by then.
        if (found.material == nullptr) continue;
        // A preview's slot takes the place of the material's own, so an edited slot choice shows
        // at once.
        const std::uint8_t wanted = found.preview ? found.preview->textureSlot : found.material->parameters.textureSlot;
        // An automatic material matches only when its unit is the sole one left. With units 0 and
        // 1 sampled the mask is binary 011, so unit 0 fails against 001; with unit 1 excluded the
        // mask becomes 001 and unit 0 matches.
        const bool matches = wanted == unit || (wanted == Renderer3ds::kAutomaticTextureSlot && reduced == (1u << unit));
        if (!matches) continue;
        // Two units carrying materials leave the draw without one.
        if (candidate) return std::nullopt;
        candidate = NativePicaMaterialCandidate{std::move(found.material), found.preview, unit};
    }
    return candidate;
}

// Either kind of attenuation on any active light sets the same bit, so the result is 0 or 1.
std::uint8_t NativePicaMaterialLightBits(const Renderer3ds::PicaFragmentLightingLayout& layout) {
    std::uint8_t bits = 0;
    // Clamped so that a light count larger than the permutation table cannot run past its end.
    const std::size_t count = std::min<std::size_t>(layout.active_light_count, layout.light_permutation.size());
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t index = layout.light_permutation[i];
        // Permutation entries are indexes into `lights`; one out of range is skipped and the
        // remaining lights still count.
        if (index >= layout.lights.size()) continue;
        const auto& light = layout.lights[index];
        bits |= light.spot_attenuation ? 1 : (light.distance_attenuation ? 1 : 0);
    }
    return bits;
}

Renderer3ds::PicaLightingProgram NativePicaMaterialLightingProgram(std::span<const std::uint8_t> fragmentUniforms) {
    Renderer3ds::PicaLightingProgram program;
    // The same limit that NativePicaMaterialEligible sets for lit draws, so a lit draw that passed
    // there always gets its program copied.
    if (fragmentUniforms.size() >= kLightingProgramEnd) {
        std::memcpy(&program, fragmentUniforms.data() + kLightingProgramOffset, sizeof(program));
    }
    return program;
}

bool NativePicaSeamSofteningRequested(const Renderer3ds::PicaPbrUniforms& uniforms, bool fragmentPrimitiveIds,
                                      const Renderer3ds::PicaShaderHookLayout& hooks, std::uint8_t materialSlot) {
    const float strength = uniforms.seam_settings[0];
    // The channel mask is stored as raw bits in a float slot. Converting the number instead would
    // lose it: the bits of mask 1 read as a float are about 1.4e-45, which truncates to 0.
    const std::uint32_t channels = std::bit_cast<std::uint32_t>(uniforms.seam_settings[2]);
    // The slot bound must come before the lookup that it protects. Only routing mode 1 qualifies
    // here, although Routed also lets mode 2 through for materials.
    return strength > 0.0f && fragmentPrimitiveIds && channels != 0 && materialSlot < kNativePicaTextureSlots &&
           hooks.texture_coordinates[materialSlot].mode == 1;
}

// Returns the first reason that applies, from the device's limits through the chosen settings to
// the loaded maps. With strength 0.5, selected channels 3 and effective channels 0, the answer is
// the one about missing auxiliary maps. The caller's own status is used only when none of these
// explains the outcome.
std::string NativePicaSeamStatusText(const Renderer3ds::PicaPbrMaterialParameters& preview,
                                     std::uint32_t effectiveChannels, bool fragmentPrimitiveIds,
                                     const std::string* resolutionStatus) {
    if (!fragmentPrimitiveIds) return "Unavailable: GPU fragment primitive IDs are not supported";
    if (preview.seamStrength == 0.0f) return "Inactive: seam strength is zero";
    if (preview.seamChannels == 0) return "Inactive: no seam channels selected";
    if (effectiveChannels == 0) return "Inactive: selected channels have no loaded auxiliary maps";
    if (resolutionStatus != nullptr) return *resolutionStatus;
    return "Unavailable: native geometry or shader contract is incompatible";
}

bool VulkanPicaDrawStages::ResolveNativePicaDrawTextures(GfxRenderingAPIVulkan& r,
                                                         const Renderer3ds::PicaDrawView& view,
                                                         NativePicaDrawTextures& textures, std::string* error) {
    const std::uint64_t generation = r.mFrameSettings->texturePackGeneration;
    const auto create = [&](const Renderer3ds::PicaTextureView& unit, std::string* message) {
        // Runs ahead of every texture request, so whatever producers it brings back are in place
        // before the lookup.
        r.MaterializeRestoredGpuTextureCopyProducers();
        // Null tells the texture service that no hash is known, which a hash whose value is 0
        // could not express. The pointer refers into `unit`, so it is good only as long as that
        // view is.
        const std::uint64_t* hash = unit.content_hash_available ? &unit.content_hash : nullptr;
        return r.GetOrCreateNativePicaTexture(unit, message, generation, view.target_namespace, hash);
    };
    // On failure the lookup table and material are left unset by this call, so the caller must not
    // use them after false.
    if (!ResolveNativePicaTextureSlots(view.textures, r.mTextureTables->mWhiteFallbackTexture, create, textures.slots,
                                       r.mPicaDraw->mNativePicaDrawTextureTimings, error)) {
        return false;
    }
    const auto createTable = [&r](const Renderer3ds::PicaLightingLutView& lut, std::string* message) {
        return r.GetOrCreateNativePicaLightingLut(lut, message);
    };
    // A failed table does not return at once: the material is still reset below, and the null
    // table then becomes the false result.
    textures.lookup_table = ResolveNativePicaLookupTable(view.lighting_luts, r.mTextureTables->mWhiteFallbackTexture,
                                                         createTable, textures.lookup_table_present, error);
    textures.material =
        NativePicaNoMaterial<TextureRecord, NativePicaMaterialBundle>(r.mTextureTables->mWhiteFallbackTexture);
    return textures.lookup_table != nullptr;
}

void VulkanPicaDrawSteps::ResolveNativePicaDrawMaterial(GfxRenderingAPIVulkan& r, const Renderer3ds::PicaDrawView& view,
                                                        bool surfaceLightingBlock,
                                                        std::optional<std::uint8_t> excludedUnit,
                                                        NativePicaDrawTextures& textures) {
    // Reset before any test, so each early return leaves the fallback material and not one bound
    // by an earlier call on the same record.
    textures.material =
        NativePicaNoMaterial<TextureRecord, NativePicaMaterialBundle>(r.mTextureTables->mWhiteFallbackTexture);
    if (!NativePicaMaterialEligible(view, surfaceLightingBlock, r.mFrameSettings->settings.Effects.SurfaceLighting)) {
        return;
    }
    std::array<std::uint64_t, kNativePicaTextureSlots> hashes{};
    std::array<bool, kNativePicaTextureSlots> shadows{};
    for (std::size_t slot = 0; slot < kNativePicaTextureSlots; ++slot) {
        // A slot without a texture contributes hash 0. Slots must therefore be resolved before
        // this runs, or the search has no real hashes to work with.
        hashes[slot] = textures.slots[slot].texture != nullptr ? textures.slots[slot].texture->packRequestId : 0;
        shadows[slot] = textures.slots[slot].shadow;
    }
    const std::optional<NativePicaMaterialCandidate> candidate =
        FindNativePicaMaterial(view, excludedUnit, hashes, shadows, r.mFrameSettings->texturePackGeneration,
                               r.mPicaDraw->mNativePicaMaterialRuntime);
    if (!candidate) return;
    // Binding receives the slots as well as the candidate, and the GPU-side material is created
    // through the callback, so draws without a candidate never ask for one.
    textures.material = BindNativePicaMaterial<TextureRecord, NativePicaMaterialBundle>(
        view, *candidate, textures.slots, r.mTextureTables->mWhiteFallbackTexture,
        NativePicaFragmentPrimitiveIds(*r.mPicaDraw, *r.mCore),
        [&r](const auto& material) { return r.GetOrCreateNativePicaMaterial(material); });
}

void VulkanPicaDrawSteps::ReportNativePicaDrawMaterialSeams(VulkanPicaDrawState& drawState,
                                                            const VulkanDeviceCore& core,
                                                            const NativePicaDrawTextures& textures,
                                                            const std::string* resolutionStatus) {
    // Reads the same cached capability as the binding step, so given the renderer's own draw state
    // the report and the bound material agree on it.
    ReportNativePicaMaterialSeams(textures.material, NativePicaFragmentPrimitiveIds(drawState, core), resolutionStatus,
                                  drawState.mNativePicaMaterialRuntime);
}

bool VulkanPicaDrawSteps::NativePicaFragmentPrimitiveIds(VulkanPicaDrawState& draw, const VulkanDeviceCore& core) {
    // The empty optional means not asked yet, which is different from a stored false; a device
    // without support is therefore queried just once.
    if (!draw.mNativePicaFragmentPrimitiveIds) {
        // gl_PrimitiveID in fragment programs needs the geometry-shader feature, which device creation
        // enables whenever the adapter reports it.
        VkPhysicalDeviceFeatures features{};
        // The structure starts zeroed, so with no physical device geometryShader stays VK_FALSE
        // and the stored answer is false.
        if (core.mPhysicalDevice != VK_NULL_HANDLE) vkGetPhysicalDeviceFeatures(core.mPhysicalDevice, &features);
        draw.mNativePicaFragmentPrimitiveIds = features.geometryShader == VK_TRUE;
    }
    return *draw.mNativePicaFragmentPrimitiveIds;
}

}  // namespace Fast
