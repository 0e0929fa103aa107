#pragma once

// NRI-owned native draws: whether a draw may be recorded through the pipeline bridge, the refusal when an
// NRI-owned scope meets a draw it cannot take, and the description handed to the bridge. Everything here
// is a pure function of its inputs so that it runs without a device; the backend fills the inputs from
// its own records.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "fast/backends/vulkan_pica/nri_pica_owned_draw.h"
#include "fast/backends/vulkan_pica/pica_nri_upload_range.h"
#include "fast/rendering/gfx_rendering_types.h"

namespace Fast {

class TavroVulkanDiagnostics;
struct NativePicaDrawUniformSegments;

inline constexpr std::uint32_t kNativePicaOwnedDefaultFormat = 37;        // VK_FORMAT_R8G8B8A8_UNORM
inline constexpr std::uint32_t kNativePicaOwnedUintFormat = 98;           // VK_FORMAT_R32_UINT
inline constexpr std::uint32_t kNativePicaOwnedShadowHistoryFormat = 126;  // VK_FORMAT_D32_SFLOAT
inline constexpr std::uint32_t kNativePicaOwnedSecondShadowFormat = 9;    // VK_FORMAT_R8_UNORM
inline constexpr std::uint32_t kNativePicaOwnedSampledUsage = 4;           // sampled
inline constexpr std::uint32_t kNativePicaOwnedStorageUsage = 12;          // sampled and storage

// The eight uniform segments of a draw, in arena order.
enum class NativePicaOwnedSegment : std::uint8_t {
    VertexUniforms = 0,
    FragmentUniforms = 1,
    PreviousVertexUniforms = 2,
    DirectionalShadowReceiver = 3,
    Effects = 4,
    SurfaceLighting = 5,
    Pbr = 6,
    SeamData = 7,
};
inline constexpr std::size_t kNativePicaOwnedSegmentCount = 8;

// The bridge's texture entries, in its binding order.
enum class NativePicaOwnedTexture : std::uint8_t {
    Slot0 = 0,
    Slot1 = 1,
    Slot2 = 2,
    DirectionalShadowMap = 3,
    LookupTable = 4,
    PbrNormal = 5,
    PbrOrm = 6,
    PbrEmissive = 7,
    PbrHeight = 8,
    PointShadowAtlas = 9,
    DirectionalShadowSecond = 10,
};

// What the bridge offers this draw.
struct NativePicaOwnedCapability {
    bool owned_draws = false;     // OwnedDrawsEnabled()
    bool owned_pipeline = false;  // OwnedPipelineReady(main pipeline)
};

// Whether the geometry request asks for packed geometry. `directionalShadowLighting` is the barrier plan
// being valid with the directional-shadow-lighting pass enabled in the frame's graph.
bool NativePicaWantsPackedGeometry(const NativePicaOwnedCapability& capability, bool directionalShadowLighting,
                                   bool seamSoftening);

// Whether the draw can be recorded through the bridge once a scope owned by NRI is open.
bool NativePicaCanOwnDraw(const NativePicaOwnedCapability& capability, bool packedGeometry);

enum class NativePicaDrawOwnership : std::uint8_t {
    Plain = 0,    // plain Vulkan commands
    Owned = 1,    // recorded by the bridge
    Refused = 2,  // an NRI-owned scope cannot take plain commands
};

NativePicaDrawOwnership DecideNativePicaDrawOwnership(bool canOwn, bool scopeOwnedByNri);

struct NativePicaOwnedRefusal {
    NativePicaOwnedCapability capability;
    bool packed_geometry = false;
    std::uint64_t submission_id = 0;
    std::uint64_t vertex_shader = 0;
    std::uint64_t fragment_shader = 0;
    std::string_view packed_error;
};

std::string NativePicaOwnedDrawRefusalMessage(const NativePicaOwnedRefusal& refusal);

// One bound image as the description needs it. `layout` is the record's VkImageLayout: a record kept in
// the general layout is also bound as storage.
struct NativePicaOwnedTextureSource {
    VkImage image = VK_NULL_HANDLE;
    std::uint32_t format = kNativePicaOwnedDefaultFormat;
    std::uint32_t layout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t mip_levels = 1;
    Renderer3ds::NativeSamplerState sampler{};
};

// The source of a backend texture record (image, layout, extent, mip count and sampler state).
template <typename Texture>
NativePicaOwnedTextureSource NativePicaOwnedTextureOf(const Texture& record, std::uint32_t format) {
    NativePicaOwnedTextureSource source;
    source.image = record.image;
    source.format = format;
    source.layout = static_cast<std::uint32_t>(record.layout);
    source.width = record.width;
    source.height = record.height;
    source.mip_levels = record.mipLevels;
    source.sampler = record.samplerState;
    return source;
}

// Vulkan address mode of a record's wrap code (0 clamp, 1 repeat, 2 mirrored repeat); anything else clamps.
std::uint32_t NativePicaOwnedAddressMode(std::uint8_t wrapCode);

// The sampler of a texture slot: the guest record's wrap, filter, bias and level range, the levels limited
// to what the bound image holds. `integerBorder` is the slot's shadow flag.
Renderer3ds::NriPicaSamplerKey NativePicaOwnedSamplerKey(const Renderer3ds::NativeSamplerState& guest,
                                                         std::uint32_t boundMipLevels, bool integerBorder);

// The sampler of the fixed entries: nearest, level 0, clamped unless `repeat`.
Renderer3ds::NriPicaSamplerKey NativePicaOwnedFixedSamplerKey(bool repeat, bool integerBorder);

// A slot entry: image, format, usage, extent and mip count of `bound`, the sampler of `guest`.
Renderer3ds::NriPicaOwnedDrawTexture NativePicaOwnedTextureEntry(const NativePicaOwnedTextureSource& bound,
                                                                 const Renderer3ds::NativeSamplerState& guest,
                                                                 bool shadow);

// A fixed entry: sampled usage, one level, the fixed sampler.
Renderer3ds::NriPicaOwnedDrawTexture NativePicaOwnedFixedTextureEntry(VkImage image, std::uint32_t format,
                                                                      std::uint32_t width, std::uint32_t height,
                                                                      bool repeat, bool integerBorder);

struct NativePicaOwnedDirectionalShadow {
    bool bound = false;  // the draw samples the directional shadow history
    VkImage image = VK_NULL_HANDLE;
    std::uint32_t format = 0;  // 0: the history gives none
    std::uint32_t map_size = 0;
    std::uint32_t map_count = 0;
    bool complete = false;  // the history has its image, atlas, page table and light
    VkImage second_image = VK_NULL_HANDLE;
    std::uint32_t second_width = 0;
    std::uint32_t second_height = 0;
};

struct NativePicaOwnedPointShadow {
    bool valid = false;  // passes the history tests again and the shader applies point-shadow reception
    VkImage image = VK_NULL_HANDLE;
    std::uint32_t format = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Everything one owned draw's description is made from; the spans and pointers stay valid for the call.
struct NativePicaOwnedDrawInputs {
    std::uint32_t frame_slot = 0;
    std::uint64_t frame_serial = 0;
    Renderer3ds::NriPicaPipelineId pipeline = Renderer3ds::NriPicaPipelineId::None;  // the main pipeline

    VkBuffer uniform_buffer = VK_NULL_HANDLE;
    std::uint64_t uniform_capacity = 0;
    std::uint8_t* uniform_mapped = nullptr;
    std::array<Renderer3ds::PicaNriUploadRange, kNativePicaOwnedSegmentCount> segments{};
    bool seam_softening = false;  // without it the seam segment is handed over empty

    VkBuffer vertex_buffer = VK_NULL_HANDLE;
    std::uint64_t vertex_size = 0;
    std::uint8_t* vertex_mapped = nullptr;
    bool persistent_geometry = false;
    std::span<const Renderer3ds::NriPicaOwnedDrawStream> streams;  // the placed bindings
    bool indexed = false;
    std::uint64_t index_offset = 0;      // of the prepared geometry
    std::uint64_t placement_offset = 0;  // of the geometry inside the vertex buffer
    std::uint32_t index_count = 0;
    std::uint32_t vertex_count = 0;
    std::int32_t base_vertex = 0;

    // The slots' current records (after the base-colour rebinding) and the guest records before it.
    std::array<NativePicaOwnedTextureSource, 3> slots{};
    std::array<Renderer3ds::NativeSamplerState, 3> guest_samplers{};
    std::array<bool, 3> slot_shadow{};
    NativePicaOwnedTextureSource default_texture;  // image, extent and sampler of the backend's default

    NativePicaOwnedDirectionalShadow directional_shadow;
    NativePicaOwnedTextureSource lookup_table;  // the resolved record; the default texture without a table
    bool lookup_table_present = false;
    NativePicaOwnedPointShadow point_shadow;

    std::array<const NativePicaOwnedTextureSource*, 4> pbr_maps{};        // normal, ORM, emissive, height; null: default
    const Renderer3ds::NativeSamplerState* material_sampler = nullptr;  // the material slot's guest record; null: none

    VkImage shadow_storage = VK_NULL_HANDLE;
    std::uint32_t target_width = 0;
    std::uint32_t target_height = 0;

    std::array<std::uint8_t, 32> push_block{};
    std::array<float, 6> viewport{};  // x, y, width, height, min depth, max depth
    bool scene_draw = false;
    std::array<float, 2> jitter_uv{};
    std::uint32_t applied_features = 0;  // of the shader result; bit 1 applies the jitter itself

    std::array<float, 4> blend_constants{};
    std::uint8_t stencil_enabled = 0;
    std::uint8_t stencil_reference = 0;
};

// Takes the uniform arena and the eight segments where the uniform stage placed them.
void SetNativePicaOwnedUniforms(NativePicaOwnedDrawInputs& inputs, const NativePicaDrawUniformSegments& segments);

// The description for the first rectangle; the draw loop sets the scissor and the pipeline per rectangle.
Renderer3ds::NriPicaOwnedDrawDesc BuildNativePicaOwnedDrawDesc(const NativePicaOwnedDrawInputs& inputs);

// Whether a point-shadow lighting candidate really receives point shadows on the owned path.
bool NativePicaOwnedPointShadowReceiverValid(bool historyPassesTests, bool shaderAppliesPointShadows);

// Reports the receiver check for a point-shadow lighting candidate; nothing for other draws.
void RecordNativePicaOwnedPointShadowReceiver(TavroVulkanDiagnostics& diagnostics, bool candidate,
                                              bool valid);

}  // namespace Fast
