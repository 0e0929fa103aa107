/*
 * Flattens a request, its effects id and revision, and the programs chosen for it into one compact
 * byte string, so two draws compare equal by bytes alone. BuildPicaVariantRequestKey fixes the
 * field order and KeyWriter appends each value; small fields are first packed into shared words by
 * BlendWord and FlagWord. The array in the key is sized by the header's constants and Put does no
 * bounds check, so a field added or widened here needs those constants raised too.
 */
#include "fast/tavro/shaders/recording/pica_variant_request_key.h"

#include <bit>

namespace Fast::Tavro {
namespace {

class KeyWriter {
public:
    explicit KeyWriter(PicaVariantRequestKey& key) : key_(key) {}

    // The argument's type decides how many bytes are appended, low byte first: a 16-bit 0x0102
    // becomes 02 01. Changing a field's type therefore changes the key length.
    template <typename Unsigned>
    void Put(Unsigned value) {
        for (std::size_t i = 0; i < sizeof(Unsigned); ++i) {
            key_.bytes[key_.size++] = static_cast<char>(static_cast<std::uint64_t>(value) >> (8 * i) & 0xFF);
        }
    }

private:
    PicaVariantRequestKey& key_;
};

// Both equations get 4 bits and the four factors 5 bits each, up to bit 27. A larger value would
// spill into its neighbour. Color equation 1 with color factors 6 and 7, the rest 0, gives 1 +
// 1536 + 57344 = 58881.
std::uint32_t BlendWord(const Renderer3ds::NativeBlendState& blend) {
    return std::uint32_t{blend.color_equation} | std::uint32_t{blend.alpha_equation} << 4 |
           std::uint32_t{blend.source_color_factor} << 8 | std::uint32_t{blend.destination_color_factor} << 13 |
           std::uint32_t{blend.source_alpha_factor} << 18 | std::uint32_t{blend.destination_alpha_factor} << 23;
}

// Array position is bit number: depth_test and isolated alone give 1 + 64 = 65. Fourteen flags
// leave two bits of the word free.
std::uint16_t FlagWord(const PicaShaderPipelineRequest& request) {
    const bool flags[] = {request.depth_test != 0,
                          request.depth_write != 0,
                          request.blend.enabled != 0,
                          request.perspective != 0,
                          request.directional_shadow_receiver != 0,
                          request.point_shadow_receiver != 0,
                          request.isolated != 0,
                          request.temporal_effects != 0,
                          request.effects_off != 0,
                          request.surface_lighting_built != 0,
                          request.material_word[1] != 0,
                          request.material_word[2] != 0,
                          request.material_word[3] != 0,
                          request.reflection_material_present != 0};
    std::uint16_t word = 0;
    for (std::size_t bit = 0; bit < std::size(flags); ++bit) word |= static_cast<std::uint16_t>(flags[bit] ? 1u << bit : 0u);
    return word;
}

}  // namespace

PicaVariantRequestKey BuildPicaVariantRequestKey(std::uint64_t pipelineId, std::uint32_t effectsId,
                                                 std::uint64_t revision, const PicaShaderPipelineRequest& request,
                                                 const PicaShaderPipelineResult& result) {
    PicaVariantRequestKey key;
    KeyWriter writer(key);
    writer.Put(pipelineId);
    writer.Put(effectsId);
    writer.Put(revision);
    writer.Put(request.vertex_shader_identity);
    writer.Put(request.fragment_shader_identity);
    writer.Put(request.framebuffer_width);
    writer.Put(request.framebuffer_height);
    writer.Put(request.fragment_operation_mode);
    writer.Put(request.color_write_mask);
    writer.Put(BlendWord(request.blend));
    // Compared by bit pattern, so 0.0 and -0.0 make different keys.
    for (const float component : request.blend.constant_color) writer.Put(std::bit_cast<std::uint32_t>(component));
    writer.Put(std::uint32_t{request.composition_domain} | std::uint32_t{request.depth_compare} << 8 |
               std::uint32_t{request.composition_layer} << 16);
    writer.Put(FlagWord(request));
    writer.Put(request.material_word[0]);
    writer.Put(request.relief_unit);
    // Values left over in an absent reflection material must not split keys. FlagWord has already
    // stored the presence bit, so the short and long forms cannot be confused.
    if (request.reflection_material_present != 0) {
        writer.Put(std::bit_cast<std::uint32_t>(request.reflection_strength));
        writer.Put(std::bit_cast<std::uint32_t>(request.reflection_roughness));
    }
    writer.Put(request.vertex_source_identity.hash_a);
    writer.Put(request.fragment_source_identity.hash_a);
    // The same request answered with other programs gets a key of its own.
    writer.Put(result.vertex_source_identity.hash_a);
    writer.Put(result.fragment_source_identity.hash_a);
    return key;
}

}  // namespace Fast::Tavro
