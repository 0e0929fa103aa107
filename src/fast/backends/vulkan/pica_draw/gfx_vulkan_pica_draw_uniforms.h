#pragma once

// The uniform blocks of one native PICA draw in the frame's uniform arena, and the descriptor set that
// points the native PICA pipeline layout at them and at the draw's images. Sizing, copying, aliasing
// and the write list are free functions over plain records, so they run without a device; the backend
// members in gfx_vulkan.h hand them the slot's arena and issue the one descriptor update.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_lighting.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_textures.h"
#include "fast/pica/pica_pbr_seam_cache.h"
#include "fast/tavro/interop/vulkan_handles.h"
#include "fast/tavro/shaders/variants/pica_pbr_uniforms.h"
#include "fast/tavro/shaders/variants/pica_surface_lighting_uniforms.h"
#include "fast/tavro/shadows/pica_surface_shadow_receiver.h"

struct VkSampler_T;
struct VkDescriptorSet_T;

namespace Fast {

inline constexpr char kNativePicaUniformArenaExhausted[] = "native PICA per-frame uniform arena exhausted";

inline constexpr std::size_t kNativePicaSurfaceLightingBlockBytes = 2992;
inline constexpr std::size_t kNativePicaPbrBlockBytes = 352;
inline constexpr std::size_t kNativePicaSeamTriangleCountByte = 92;  // in the PBR block
inline constexpr std::size_t kNativePicaSeamAliasBytes = 16;         // seam binding without seam data

// Requested-feature bits of the shader pipeline result that add blocks.
inline constexpr std::uint32_t kNativePicaReceiverFeature = 0x4;
inline constexpr std::uint32_t kNativePicaSurfaceLightingFeature = 0x800;
inline constexpr std::uint32_t kNativePicaPbrFeature = 0x1000;

// The eight segments in the order the owned draw description lists them (not the order of writing,
// which is vertex, previous vertex, fragment, then receiver onwards).
enum class NativePicaDrawSegment : std::uint8_t {
    Vertex = 0,
    Fragment = 1,
    PreviousVertex = 2,
    Receiver = 3,
    Effects = 4,
    SurfaceLighting = 5,
    Pbr = 6,
    Seam = 7,
};
inline constexpr std::size_t kNativePicaDrawSegmentCount = 8;

// Where one draw's blocks come from. Spans and pointers borrow from the draw's stages for the call.
struct NativePicaDrawUniformInputs {
    std::span<const std::uint8_t> vertex_uniforms;
    // The chosen predecessor's uniforms; the caller passes the current ones when there is none.
    std::span<const std::uint8_t> previous_vertex_uniforms;
    std::span<const std::uint8_t> fragment_uniforms;

    bool receiver_requested = false;  // requested-feature bit 2
    const Tavro::PicaDirectionalShadowReceiverUniforms* receiver = nullptr;

    const PicaDrawEffectsBlock* effects = nullptr;  // null: the draw has no effects block

    bool surface_lighting_requested = false;  // requested-feature bit 11
    const Renderer3ds::PicaSurfaceLightingUniforms* surface_lighting = nullptr;

    bool pbr_requested = false;  // requested-feature bit 12; the material's block must then be present
    std::optional<Renderer3ds::PicaPbrUniforms> pbr_material;

    const Renderer3ds::PicaPbrSeamResolution* seam = nullptr;  // null when the seam cache did not run
    bool seam_softening = false;                               // the draw asks for seam softening
};

// Fills the three request flags from a shader pipeline result's requested-feature word.
void SetNativePicaDrawUniformRequests(NativePicaDrawUniformInputs& inputs, std::uint32_t requestedFeatures);

struct NativePicaArenaRange {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;

    friend bool operator==(const NativePicaArenaRange&, const NativePicaArenaRange&) = default;
};

// Where a draw's blocks landed. Absent blocks carry their alias range; the seam range has length 0
// unless the draw asks for seam softening (then 16 bytes at the fragment uniforms without seam data).
struct NativePicaDrawUniformSegments {
    VkBuffer_T* buffer = nullptr;
    std::uint64_t capacity = 0;
    std::uint8_t* mapped = nullptr;
    std::array<NativePicaArenaRange, kNativePicaDrawSegmentCount> segments{};

    bool receiver_written = false;
    bool effects_written = false;
    bool surface_lighting_bound = false;   // the draw's own block is bound (copied or shared)
    bool surface_lighting_shared = false;  // bound at the remembered offset, nothing copied
    bool pbr_written = false;
    bool seam_written = false;
    std::uint64_t copied_bytes = 0;

    const NativePicaArenaRange& operator[](NativePicaDrawSegment segment) const {
        return segments[static_cast<std::size_t>(segment)];
    }
};

// The last surface-lighting block written into a slot's arena; forgotten at the slot's frame start
// and whenever the arena's buffer is replaced.
struct NativePicaSurfaceLightingMemory {
    bool valid = false;
    std::uint64_t offset = 0;
    VkBuffer_T* buffer = nullptr;  // the buffer the offset is in
    std::array<std::uint8_t, kNativePicaSurfaceLightingBlockBytes> bytes{};

    void Forget() { valid = false; }
};

// The slot's arena as the copies see it. `used` advances past every copied segment.
struct NativePicaUniformArena {
    VkBuffer_T* buffer = nullptr;
    std::uint64_t capacity = 0;
    std::uint8_t* mapped = nullptr;
    std::uint64_t* used = nullptr;
    NativePicaSurfaceLightingMemory* surface_lighting = nullptr;
};

// The byte lengths of the segments a draw writes, in NativePicaDrawSegment order; 0 for a segment that
// is not written. Throws the exhaustion message for an empty mandatory segment or an empty requested
// receiver or surface-lighting block, and std::bad_optional_access for a PBR request without material.
std::array<std::uint64_t, kNativePicaDrawSegmentCount> NativePicaDrawSegmentLengths(
    const NativePicaDrawUniformInputs& inputs);

// The sum of every written segment's length rounded up to `alignment` (a power of two): what the
// arena must hold past its aligned used offset.
std::uint64_t NativePicaDrawUniformTotal(const NativePicaDrawUniformInputs& inputs, std::uint64_t alignment);

// The 352 bytes of the PBR block with the seam resolution's triangle count at bytes 92 to 95.
std::array<std::uint8_t, kNativePicaPbrBlockBytes> NativePicaPbrBlockBytes(const Renderer3ds::PicaPbrUniforms& material,
                                                                          const Renderer3ds::PicaPbrSeamResolution* seam);

// Copies the segments into the arena in writing order, each at the used offset rounded up to
// `alignment`, and gives their ranges with the aliases of absent blocks. A segment whose aligned end
// passes the capacity throws std::runtime_error with the exhaustion message; segments copied before
// stay in place.
NativePicaDrawUniformSegments WriteNativePicaDrawUniforms(NativePicaUniformArena& arena,
                                                          const NativePicaDrawUniformInputs& inputs,
                                                          std::uint64_t alignment);

// ---- Descriptor set ----

// One combined image sampler (or, for the shadow storage image, a view in the general layout).
struct NativePicaDescriptorImage {
    VkSampler_T* sampler = nullptr;
    VkImageView_T* view = nullptr;
    std::uint32_t layout = 0;  // VkImageLayout

    friend bool operator==(const NativePicaDescriptorImage&, const NativePicaDescriptorImage&) = default;
};

inline constexpr std::uint32_t kNativePicaShaderReadOnlyLayout = 5;  // VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL
inline constexpr std::uint32_t kNativePicaGeneralLayout = 1;         // VK_IMAGE_LAYOUT_GENERAL

// The images of one draw's descriptor set.
struct NativePicaDrawDescriptorInputs {
    std::array<NativePicaDescriptorImage, kNativePicaTextureSlots> texture_slots{};  // bindings 1 to 3
    VkImageView_T* shadow_storage_view = nullptr;  // binding 5, the target's shadow storage image
    // Binding 10: the bound history's shadow map, else the backend's default shadow image.
    NativePicaDescriptorImage shadow_map{};
    NativePicaDescriptorImage lookup_table{};  // binding 13
    // Bindings 18 to 21: normal, ORM, emissive, height, each with the material slot's sampler.
    std::array<NativePicaDescriptorImage, 4> pbr_maps{};
    bool seam_softening = false;  // binding 26 is written only then
};

template <typename Texture>
NativePicaDescriptorImage NativePicaDescriptorImageOf(const Texture& texture, VkSampler_T* sampler) {
    return {sampler, texture.view, static_cast<std::uint32_t>(texture.layout)};
}

template <typename Texture>
NativePicaDescriptorImage NativePicaDescriptorImageOf(const Texture& texture) {
    return NativePicaDescriptorImageOf(texture, texture.sampler);
}

// The texture slots, lookup table and PBR maps of a draw from its texture stage; the maps take the
// sampler of the material's source record (the fallback's while there is no material). The shadow
// images and the seam flag are left to the caller.
template <typename Texture, typename Bundle>
NativePicaDrawDescriptorInputs NativePicaDrawDescriptorImages(const NativePicaTextureSlots<Texture>& slots,
                                                              const Texture& lookupTable,
                                                              const NativePicaDrawMaterial<Texture, Bundle>& material,
                                                              const Texture& fallback) {
    NativePicaDrawDescriptorInputs inputs;
    for (std::size_t slot = 0; slot < slots.size(); ++slot) {
        inputs.texture_slots[slot] = NativePicaDescriptorImageOf(slots[slot].texture ? *slots[slot].texture : fallback);
    }
    inputs.lookup_table = NativePicaDescriptorImageOf(lookupTable);
    const Texture& samplerSource = material.sampler_source ? *material.sampler_source : fallback;
    for (std::size_t map = 0; map < inputs.pbr_maps.size(); ++map) {
        const Texture& record = material.maps[map] ? *material.maps[map] : fallback;
        inputs.pbr_maps[map] = NativePicaDescriptorImageOf(record, samplerSource.sampler);
    }
    return inputs;
}

// One write of the draw's set, in the descriptor types' Vulkan values.
struct NativePicaDescriptorWrite {
    std::uint32_t binding = 0;
    std::uint32_t type = 0;         // VkDescriptorType
    NativePicaArenaRange range{};   // buffer writes
    NativePicaDescriptorImage image{};  // image writes
};

inline constexpr std::uint32_t kNativePicaCombinedImageSampler = 1;  // VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER
inline constexpr std::uint32_t kNativePicaStorageImage = 3;          // VK_DESCRIPTOR_TYPE_STORAGE_IMAGE
inline constexpr std::uint32_t kNativePicaUniformBuffer = 6;         // VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER
inline constexpr std::uint32_t kNativePicaStorageBuffer = 7;         // VK_DESCRIPTOR_TYPE_STORAGE_BUFFER
inline constexpr std::size_t kNativePicaDrawDescriptorWrites = 18;

// The 17 writes of a draw's set, 18 with binding 26 when the draw asks for seam softening, in binding
// order; `count` says how many are used.
struct NativePicaDrawDescriptorPlan {
    std::array<NativePicaDescriptorWrite, kNativePicaDrawDescriptorWrites> writes{};
    std::uint32_t count = 0;
};

NativePicaDrawDescriptorPlan PlanNativePicaDrawDescriptorWrites(const NativePicaDrawUniformSegments& segments,
                                                                const NativePicaDrawDescriptorInputs& images);

}  // namespace Fast
