#pragma once

// The render-interface descriptor plan of PICA programs: every resource of set 0 at one fixed binding,
// textures and samplers as separate descriptors. The bridge builds its pipeline layout and sizes its
// descriptor pools from this table.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace Fast::Renderer3ds {

enum class PicaNriDescriptorKind : std::uint8_t {
    UniformBuffer = 0,     // std140 block
    Texture = 1,           // sampled
    StorageTexture = 2,
    Sampler = 3,
    StructuredBuffer = 4,  // read-only storage block
};

enum class PicaNriDescriptorStage : std::uint8_t {
    Vertex = 0,
    Fragment = 1,
};

struct PicaNriDescriptorBinding {
    std::uint32_t binding = 0;
    PicaNriDescriptorKind kind = PicaNriDescriptorKind::UniformBuffer;
    PicaNriDescriptorStage stage = PicaNriDescriptorStage::Fragment;
};

inline constexpr std::uint32_t kPicaNriDescriptorBindingCount = 31;

namespace PicaNriDescriptorContractDetail {
using K = PicaNriDescriptorKind;
using S = PicaNriDescriptorStage;
}  // namespace PicaNriDescriptorContractDetail

// Bindings 0 to 30 of set 0 in ascending order; the comments name the resource as program texts do.
inline constexpr std::array<PicaNriDescriptorBinding, kPicaNriDescriptorBindingCount> kPicaNriDescriptorBindings = [] {
    using namespace PicaNriDescriptorContractDetail;
    return std::array<PicaNriDescriptorBinding, kPicaNriDescriptorBindingCount>{{
        {0, K::UniformBuffer, S::Vertex},       // PicaVertexUniforms
        {1, K::Texture, S::Fragment},           // pica_texture0
        {2, K::Texture, S::Fragment},           // pica_texture1
        {3, K::Texture, S::Fragment},           // pica_texture2
        {4, K::UniformBuffer, S::Fragment},     // PicaFragmentUniforms
        {5, K::StorageTexture, S::Fragment},    // pica_shadow_buffer (r32ui)
        {6, K::UniformBuffer, S::Vertex},       // PicaPreviousVertexUniforms
        {7, K::Sampler, S::Fragment},           // pica_texture0
        {8, K::Sampler, S::Fragment},           // pica_texture1
        {9, K::Sampler, S::Fragment},           // pica_texture2
        {10, K::Texture, S::Fragment},          // first extension texture (pica_vsm_atlas)
        {11, K::Sampler, S::Fragment},          // its sampler
        {12, K::UniformBuffer, S::Fragment},    // PicaVirtualShadowReceiver
        {13, K::Texture, S::Fragment},          // pica_lighting_lut (unsigned)
        {14, K::Sampler, S::Fragment},          // its sampler
        {15, K::UniformBuffer, S::Fragment},    // TavroUberEffects or TavroToonSurface
        {16, K::StructuredBuffer, S::Fragment}, // PicaSurfaceLighting (std140, read-only)
        {17, K::StructuredBuffer, S::Fragment}, // PicaPbrMaterial (std140, read-only)
        {18, K::Texture, S::Fragment},          // pbr_normal_map
        {19, K::Texture, S::Fragment},          // pbr_orm_map
        {20, K::Texture, S::Fragment},          // pbr_emissive_map
        {21, K::Sampler, S::Fragment},          // pbr_normal_map
        {22, K::Sampler, S::Fragment},          // pbr_orm_map
        {23, K::Sampler, S::Fragment},          // pbr_emissive_map
        {24, K::Texture, S::Fragment},          // pbr_height_map
        {25, K::Sampler, S::Fragment},          // its sampler
        {26, K::StructuredBuffer, S::Fragment}, // PicaPbrSeams
        {27, K::Texture, S::Fragment},          // second extension texture (pica_point_shadow_atlas)
        {28, K::Sampler, S::Fragment},          // its sampler
        {29, K::Texture, S::Fragment},          // third extension texture (pica_contact_shadow)
        {30, K::Sampler, S::Fragment},          // its sampler
    }};
}();

// Entries of one kind, for sizing descriptor pools.
constexpr std::uint32_t CountPicaNriDescriptors(PicaNriDescriptorKind kind,
                                                std::span<const PicaNriDescriptorBinding> table = kPicaNriDescriptorBindings) {
    std::uint32_t count = 0;
    for (const PicaNriDescriptorBinding& entry : table) count += entry.kind == kind ? 1u : 0u;
    return count;
}

// True when every binding 0 to 30 appears exactly once and none lies above 30.
bool ValidatePicaNriDescriptorContract();
// The same check of another table (an edited copy, in tests).
bool ValidatePicaNriDescriptorContract(std::span<const PicaNriDescriptorBinding> table);

}  // namespace Fast::Renderer3ds
