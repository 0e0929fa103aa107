#pragma once

// The backend-neutral description of one guest draw. Plans are plain values copied between frames;
// large payloads are shared through pointers to const so that copies stay cheap.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tavro_native/pica/decode/tavro_pica_canonical_draw_identity.h"
#include "tavro_native/pica/decode/tavro_pica_decoded_draw_state.h"
#include "tavro_native/pica/decode/tavro_pica_fragment_features.h"
#include "tavro_native/pica/pica_native_light_binding.h"
#include "tavro_native/pica/records/pica_texture_copy_reference.h"
#include "tavro_native/pica/tavro_pica_composition_span.h"
#include "tavro_native/pica/tavro_pica_draw_packet.h"
#include "tavro_native/shader/fragment/tavro_pica_generated_fragment_shader.h"
#include "tavro_native/shader/vertex/tavro_pica_vertex_shader.h"

namespace TavroNativeGame {

using TavroPicaSharedBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// The shared vector when set, else the owned one.
inline std::span<const std::uint8_t> TavroPicaPayloadBytes(const std::vector<std::uint8_t>& owned,
                                                           const TavroPicaSharedBytes& shared) {
    return shared ? std::span<const std::uint8_t>(*shared) : std::span<const std::uint8_t>(owned);
}

struct TavroPicaVulkanVertexBinding {
    std::uint8_t binding = 0;  // its position in the plan's bindings
    std::uint16_t stride = 0;  // the default-attribute binding: its whole buffer's size
    std::uint8_t input_rate = 0;  // 0 per vertex, 1 per instance
    std::vector<std::uint8_t> bytes;
    TavroPicaSharedBytes shared_bytes;
    std::uint32_t source_physical_address = 0;
    std::optional<std::uint64_t> content_version;

    std::span<const std::uint8_t> Bytes() const { return TavroPicaPayloadBytes(bytes, shared_bytes); }
    // The owned bytes, copied out of the shared ones first; no recorded version describes them after.
    std::vector<std::uint8_t>& MutableBytes();
};

struct TavroPicaVulkanVertexAttribute {
    std::uint8_t location = 0;
    std::uint8_t binding = 0;
    std::uint8_t format = 0;  // 0 signed byte, 1 unsigned byte, 2 signed short, 3 float
    std::uint8_t component_count = 0;
    std::uint16_t byte_offset = 0;

    friend bool operator==(const TavroPicaVulkanVertexAttribute&, const TavroPicaVulkanVertexAttribute&) = default;
};

struct TavroPicaVulkanTextureBinding {
    std::uint8_t slot = 0;
    TavroPicaTextureState texture;
    std::vector<std::uint8_t> bytes;
    TavroPicaSharedBytes shared_bytes;
    std::optional<std::uint64_t> content_hash;      // every level
    std::optional<std::uint64_t> content_identity;  // the base level
    // A payload produced by GPU copies has no CPU-side hash.
    std::vector<Fast::Renderer3ds::PicaTextureCopyReference> copy_references;

    std::span<const std::uint8_t> Bytes() const { return TavroPicaPayloadBytes(bytes, shared_bytes); }
};

// The uber program a plan may switch to: only what the replay looks it up by. Kept apart from the full
// program record, whose uniform snapshot (about 6 KB) would sit zero in every plan.
struct TavroPicaUberFragmentShaderReference {
    std::uint64_t state_key = 0;  // 0 is none
    Fast::Renderer3ds::PicaShaderSourceIdentity source_identity{};
    Fast::Renderer3ds::PicaShaderHookLayout hook_layout{};
};

struct TavroPicaVulkanDrawPlan {
    std::uint64_t submission_id = 0;
    // The packet's leading block, copied as it stands.
    std::uint32_t command_list_address = 0;
    std::uint32_t command_list_offset_words = 0;
    TavroPicaCompositionDomain composition_domain = TavroPicaCompositionDomain::Unknown;
    std::uint8_t composition_layer = 0;
    std::uint8_t composition_provenance = 0;
    std::uint32_t composition_source_pc = 0;
    std::uint32_t composition_native_value = 0;
    bool native_projected_shadow = false;
    bool native_actor_geometry = false;
    std::uint64_t native_actor_identity = 0;
    bool isolated_lighting = false;
    std::uint64_t temporal_owner = 0;
    std::uint64_t temporal_instance = 0;
    std::uint64_t temporal_part = 0;
    std::uint64_t temporal_slot = 0;
    std::uint64_t temporal_lifetime = 0;
    std::uint32_t temporal_slot_base_address = 0;
    Fast::Renderer3ds::PicaNativeLightBinding light_binding;

    TavroPicaCanonicalDrawIdentity identity;
    TavroPicaFragmentFeatureSet fragment_features;
    TavroPicaGeneratedVertexShader vertex_shader;
    TavroPicaGeneratedFragmentShader fragment_shader;
    // Set when the text is shared through the shader source cache; the shader's own text is then empty.
    std::shared_ptr<const std::string> vertex_source;
    std::shared_ptr<const std::string> fragment_source;
    TavroPicaUberFragmentShaderReference uber_fragment_shader;
    std::shared_ptr<const std::string> uber_fragment_source;
    TavroPicaDecodedDrawState draw_state;

    std::vector<TavroPicaVulkanVertexBinding> vertex_bindings;  // loaders in use, then the default binding
    std::vector<TavroPicaVulkanVertexAttribute> attributes;     // locations 0 to 15
    std::vector<std::uint8_t> index_bytes;
    TavroPicaSharedBytes shared_index_bytes;
    std::uint32_t index_physical_address = 0;
    std::optional<std::uint64_t> index_content_version;
    bool indexed = false;
    bool indices_are_16_bit = false;
    std::int32_t base_vertex = 0;
    std::uint32_t vertex_count = 0;
    std::vector<TavroPicaVulkanTextureBinding> texture_bindings;  // enabled units, ascending
    std::shared_ptr<const TavroPicaLightingLutState> lighting_luts;

    std::uint64_t geometry_identity = 0;         // layout and sizes
    std::uint64_t geometry_content_version = 0;  // changes with any vertex or index content version
    bool geometry_identity_available = false;    // every binding and the index data carried a version

    std::span<const std::uint8_t> IndexBytes() const { return TavroPicaPayloadBytes(index_bytes, shared_index_bytes); }
    // The text wherever it lives: shared when the cache gave it, else the shader's own.
    const std::string& VertexSource() const { return vertex_source ? *vertex_source : vertex_shader.source; }
    const std::string& FragmentSource() const { return fragment_source ? *fragment_source : fragment_shader.source; }
};

}  // namespace TavroNativeGame
