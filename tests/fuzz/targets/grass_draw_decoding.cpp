// Guest program texts, hook layouts and uniform snapshots as the grass decoders meet them: the
// texture-coordinate transform and the overlay's vertex colour alpha source.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fast/tavro/grass/grass_overlay_alpha.h"
#include "fast/tavro/grass/pica_grass_texture_coordinates.h"
#include "fuzz_byte_reader.h"
#include "fuzz_targets.h"
#include "tavro_native/shader/pica_shader_hook_layout.h"
#include "tavro_native/shader/vertex/pica_vertex_shader_hook_layout.h"

namespace tavro_fuzz_grass_draw_decoding {

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

using Reader = tavro_fuzz::ByteReader;

}  // namespace

// Bytes: the texture-coordinate location, a flag byte (bit 0 a vertex layout, bit 1 a fragment
// layout), the vertex layout (version, text length, five offsets, flag word, texture-coordinate
// bytes, surface bytes), the fragment layout (version, source size, main start and end, sampled
// units, unit 0's coordinate and mode, the output contract), the lengths of the two texts (u16
// each), the texts, and the vertex uniform snapshot as the rest.
TAVRO_FUZZ_TARGET(grass_draw_decoding) {
    using namespace Fast::Renderer3ds;
    Reader in(data, size);
    const auto location = in.Take<std::uint8_t>();
    const auto flags = in.Take<std::uint8_t>();

    PicaVertexShaderHookLayout vertex;
    vertex.version = in.Take<std::uint32_t>();
    vertex.text_length = in.Take<std::uint64_t>();
    for (std::uint64_t& offset : vertex.offsets) offset = in.Take<std::uint64_t>();
    vertex.flags = in.Take<std::uint32_t>();
    in.Fill(vertex.texture_coordinates[0].bytes);
    in.Fill(vertex.surface.bytes);

    PicaShaderHookLayout fragment;
    fragment.version = in.Take<std::uint32_t>();
    fragment.source_size = in.Take<std::uint64_t>();
    fragment.main_offset = in.Take<std::uint64_t>();
    fragment.main_end_offset = in.Take<std::uint64_t>();
    fragment.sampled_textures = in.Take<std::uint8_t>();
    fragment.texture_coordinates[0].coordinate = in.Take<std::uint8_t>();
    fragment.texture_coordinates[0].mode = in.Take<std::uint8_t>();
    fragment.output_contract.status = in.Take<std::uint32_t>();
    fragment.output_contract.output_locations = in.Take<std::uint32_t>();
    fragment.output_contract.color_location = in.Take<std::uint8_t>();
    fragment.output_contract.depth_output = in.Take<std::uint8_t>();
    fragment.output_contract.location_overflow = in.Take<std::uint8_t>();
    fragment.output_contract.conflicting_outputs = in.Take<std::uint8_t>();

    const auto vertexLength = in.Take<std::uint16_t>();
    const auto fragmentLength = in.Take<std::uint16_t>();
    // Copies of exactly their bytes, so that a read past a text or the snapshot is caught.
    const std::string vertexText(in.Text(vertexLength));
    const std::string fragmentText(in.Text(fragmentLength));
    const std::span<const std::uint8_t> rest = in.Rest();
    const std::vector<std::uint8_t> uniforms(rest.begin(), rest.end());

    const Fast::Tavro::PicaGrassTextureCoordinateTransform transform =
        Fast::Tavro::DecodePicaGrassTextureCoordinateTransform(vertexText, fragmentText, uniforms, location,
                                                               (flags & 1) != 0 ? &vertex : nullptr,
                                                               (flags & 2) != 0 ? &fragment : nullptr);
    Check(transform.eligibility <= 7);
    Check(std::string_view(Fast::Tavro::PicaGrassTextureCoordinateEligibilityName(transform.eligibility)) != "unknown");
    if (transform.eligibility == 0) {
        for (const float v : transform.m) Check(std::isfinite(v));
        Fast::Tavro::ApplyPicaGrassTextureCoordinateTransform(transform, {0.5f, 0.5f});
    } else {
        Check(transform.m == (std::array<float, 6>{1, 0, 0, 0, 1, 0}));
    }

    const Fast::Tavro::GrassOverlayPrimaryAlpha primary = Fast::Tavro::DecodeGrassOverlayPrimaryAlpha(vertex, uniforms);
    if (primary.ok) {
        Check(std::isfinite(primary.scale));
        Check(primary.location == 0xFF || primary.location <= 15);
    } else {
        Check(primary.location == 0xFF && primary.scale == 1.0f);
    }
}

}  // namespace tavro_fuzz_grass_draw_decoding
