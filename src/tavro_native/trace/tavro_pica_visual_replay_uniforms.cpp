/*
 * Reads and writes the shader uniforms and the fragment lighting layout of the visual replay
 * payload. Readers and writers come in pairs that must keep the same field order, since the bytes
 * carry no field names or array lengths. Each public reader fills a local object and assigns the
 * caller's only on success, so a failed read leaves the old value intact. Fragment uniforms grew
 * in steps: the reader takes flags that say how far a payload goes, while the writer puts out
 * every section.
 */
#include "tavro_native/trace/tavro_pica_visual_replay_uniforms.h"

#include <cmath>

namespace TavroNativeGame {

namespace VisualReplay {

namespace {

// The length comes from the array type and is not stored, so resizing such an array changes the
// payload format. On failure the elements already read stay overwritten. Code further down reaches
// these helpers as VisualReplay:: names, which works because the unnamed namespace is visible
// throughout this source file.
template <std::size_t N>
bool ReadFloats(Reader& reader, std::array<float, N>& values) {
    for (float& value : values) {
        if (!reader.Float(value)) return false;
    }
    return true;
}

template <std::size_t N>
void WriteFloats(Writer& writer, const std::array<float, N>& values) {
    for (const float value : values) writer.Float(value);
}

template <std::size_t N>
bool ReadWords(Reader& reader, std::array<std::uint32_t, N>& values) {
    for (std::uint32_t& value : values) {
        if (!reader.U32(value)) return false;
    }
    return true;
}

template <std::size_t N>
void WriteWords(Writer& writer, const std::array<std::uint32_t, N>& values) {
    for (const std::uint32_t value : values) writer.U32(value);
}

// Highest accepted values: a sampler input of 5 or a bump mode of 2 passes, 6 or 3 fails the read.
constexpr std::uint8_t kMaxLutInput = 5;
constexpr std::uint8_t kMaxBumpMode = 2;

}  // namespace

bool ReadVertexUniforms(Reader& reader, TavroPicaVertexUniformState& uniforms) {
    TavroPicaVertexUniformState u;
    if (!reader.U32(u.boolean_mask)) return false;
    for (auto& integer : u.integer_uniforms) {
        if (!ReadWords(reader, integer)) return false;
    }
    for (auto& vector : u.float_uniforms) {
        if (!ReadFloats(reader, vector)) return false;
    }
    // Assigned only here, so a payload that ends among the float vectors does not leave the caller
    // with half-new uniforms.
    uniforms = u;
    return true;
}

void WriteVertexUniforms(Writer& writer, const TavroPicaVertexUniformState& u) {
    writer.U32(u.boolean_mask);
    for (const auto& integer : u.integer_uniforms) WriteWords(writer, integer);
    for (const auto& vector : u.float_uniforms) WriteFloats(writer, vector);
}

bool ReadFragmentLightingLayout(Reader& reader, Fast::Renderer3ds::PicaFragmentLightingLayout& layout) {
    bool present = false;
    if (!reader.Bool(present)) return false;
    Fast::Renderer3ds::PicaFragmentLightingLayout l;
    // An absent layout succeeds and resets the caller's to the default one; it does not keep what
    // was there before.
    if (!present) {
        layout = l;
        return true;
    }
    // The version number is not in the payload. The presence flag stands for it, as the writer
    // sets that flag for version 1 alone.
    l.schema_version = 1;
    if (!reader.U8(l.active_light_count)) return false;
    for (auto& slot : l.light_permutation) {
        if (!reader.U8(slot)) return false;
    }
    for (auto& light : l.lights) {
        if (!reader.Bool(light.directional) || !reader.Bool(light.two_sided_diffuse) ||
            !reader.Bool(light.geometric_factor_0) || !reader.Bool(light.geometric_factor_1) ||
            !reader.Bool(light.shadow) || !reader.Bool(light.spot_attenuation) ||
            !reader.Bool(light.distance_attenuation)) {
            return false;
        }
    }
    for (auto& sampler : l.lut_samplers) {
        // The input is range-checked before the scale is read, and a NaN or infinite scale is
        // refused.
        if (!reader.U8(sampler.input) || sampler.input > kMaxLutInput || !reader.Float(sampler.scale) ||
            !std::isfinite(sampler.scale) || !reader.Bool(sampler.absolute_input)) {
            return false;
        }
    }
    if (!reader.U8(l.environment_configuration) || !reader.U8(l.fresnel_selector) ||
        !reader.U8(l.bump_texture_unit) || !reader.U8(l.shadow_texture_unit) || !reader.U8(l.bump_mode) ||
        l.bump_mode > kMaxBumpMode) {
        return false;
    }
    if (!reader.Bool(l.clamp_highlights) || !reader.Bool(l.recalculate_bump_vectors) ||
        !reader.Bool(l.shadow_factor) || !reader.Bool(l.shadow_primary) || !reader.Bool(l.shadow_secondary) ||
        !reader.Bool(l.shadow_alpha) || !reader.Bool(l.invert_shadow)) {
        return false;
    }
    // The checks above look at single fields; the layout's own Valid() has the last word before it
    // is handed over.
    if (!l.Valid()) return false;
    layout = l;
    return true;
}

void WriteFragmentLightingLayout(Writer& writer, const Fast::Renderer3ds::PicaFragmentLightingLayout& l) {
    // A layout with any other version is stored as a single false flag and comes back as the
    // default layout, its remaining fields lost.
    const bool present = l.schema_version == 1;
    writer.Bool(present);
    if (!present) return;
    writer.U8(l.active_light_count);
    for (const std::uint8_t slot : l.light_permutation) writer.U8(slot);
    for (const auto& light : l.lights) {
        writer.Bool(light.directional);
        writer.Bool(light.two_sided_diffuse);
        writer.Bool(light.geometric_factor_0);
        writer.Bool(light.geometric_factor_1);
        writer.Bool(light.shadow);
        writer.Bool(light.spot_attenuation);
        writer.Bool(light.distance_attenuation);
    }
    for (const auto& sampler : l.lut_samplers) {
        writer.U8(sampler.input);
        writer.Float(sampler.scale);
        writer.Bool(sampler.absolute_input);
    }
    writer.U8(l.environment_configuration);
    writer.U8(l.fresnel_selector);
    writer.U8(l.bump_texture_unit);
    writer.U8(l.shadow_texture_unit);
    writer.U8(l.bump_mode);
    writer.Bool(l.clamp_highlights);
    writer.Bool(l.recalculate_bump_vectors);
    writer.Bool(l.shadow_factor);
    writer.Bool(l.shadow_primary);
    writer.Bool(l.shadow_secondary);
    writer.Bool(l.shadow_alpha);
    writer.Bool(l.invert_shadow);
}

}  // namespace VisualReplay

namespace {

using VisualReplay::Reader;
using VisualReplay::Writer;

bool ReadLighting(Reader& reader, TavroPicaFragmentLightingUniformState& l) {
    // The list order is the payload order and must match WriteLighting. The braces also need every
    // group to have the same type, so a member of another type has to be read separately, as the
    // single global ambient vector is.
    for (auto* group : {&l.specular0, &l.specular1, &l.diffuse, &l.ambient, &l.position, &l.spot_direction,
                        &l.attenuation}) {
        for (auto& vector : *group) {
            if (!VisualReplay::ReadFloats(reader, vector)) return false;
        }
    }
    return VisualReplay::ReadFloats(reader, l.global_ambient);
}

void WriteLighting(Writer& writer, const TavroPicaFragmentLightingUniformState& l) {
    for (const auto* group : {&l.specular0, &l.specular1, &l.diffuse, &l.ambient, &l.position, &l.spot_direction,
                              &l.attenuation}) {
        for (const auto& vector : *group) VisualReplay::WriteFloats(writer, vector);
    }
    VisualReplay::WriteFloats(writer, l.global_ambient);
}

}  // namespace

bool FragmentUniformCodec::ReadFragmentUniforms(Reader& reader, TavroPicaFragmentUniformState& uniforms, bool level2,
                                                bool level5, bool level7, bool letter_a, bool letter_b,
                                                bool letter_c) {
    using VisualReplay::ReadFloats;
    using VisualReplay::ReadWords;
    // Fields that the payload lacks keep the defaults of this fresh object, not the caller's
    // earlier values.
    TavroPicaFragmentUniformState u;
    for (auto& constant : u.tev_constants) {
        if (!ReadFloats(reader, constant)) return false;
    }
    if (!ReadFloats(reader, u.combiner_buffer_color) || !reader.U32(u.alpha_reference) ||
        !ReadFloats(reader, u.fog_color)) {
        return false;
    }
    for (auto& entry : u.fog_table) {
        if (!reader.Float(entry.value) || !reader.Float(entry.difference)) return false;
    }
    // Used at each point where a payload may end; it hands over what has been read so far and
    // reports success.
    const auto done = [&] {
        uniforms = u;
        return true;
    };
    // The levels build on each other: each missing one ends the read. With level2 and level5 set
    // but level7 clear, the bias and lighting are read and the letter flags are not even looked
    // at.
    if (!level2) return done();
    if (!ReadFloats(reader, u.texture_lod_bias)) return false;
    if (!level5) return done();
    if (!ReadLighting(reader, u.lighting)) return false;
    if (!level7) return done();
    std::int32_t bias = 0;
    std::int32_t orthographic = 0;
    if (!reader.I32(bias) || !reader.I32(orthographic) || !reader.Float(u.shadow_bias_constant) ||
        !reader.Float(u.shadow_bias_linear)) {
        return false;
    }
    // These two travel as signed words but are kept unsigned. The casts preserve the bits: -1
    // becomes 0xFFFFFFFF here and turns back into -1 in the writer.
    u.shadow_texture_bias = static_cast<std::uint32_t>(bias);
    u.shadow_orthographic = static_cast<std::uint32_t>(orthographic);
    // Unlike the levels, the letters are independent of one another: a payload may have C without
    // A. Their order is still fixed as A, B, C.
    if (letter_a) {
        for (auto& stage : u.tev_program.stages) {
            if (!ReadWords(reader, stage)) return false;
        }
        if (!ReadWords(reader, u.tev_program.control)) return false;
    }
    if (letter_b) {
        auto& program = u.lighting_program;
        if (!ReadWords(reader, program.control)) return false;
        for (auto& light : program.lights) {
            if (!ReadWords(reader, light)) return false;
        }
        for (auto& lut : program.luts) {
            if (!ReadFloats(reader, lut)) return false;
        }
        // The fragment control words belong to letter B although they lie outside the lighting
        // program.
        if (!ReadWords(reader, u.fragment_control)) return false;
    }
    if (letter_c) {
        for (auto& words : u.proctex_program.registers) {
            if (!ReadWords(reader, words)) return false;
        }
        for (auto& words : u.proctex_program.lut) {
            if (!ReadWords(reader, words)) return false;
        }
    }
    return done();
}

// Takes no flags and writes all levels and letters, so its output can be read back only with every
// flag of ReadFragmentUniforms set.
void FragmentUniformCodec::WriteFragmentUniforms(Writer& writer, const TavroPicaFragmentUniformState& u) {
    using VisualReplay::WriteFloats;
    using VisualReplay::WriteWords;
    for (const auto& constant : u.tev_constants) WriteFloats(writer, constant);
    WriteFloats(writer, u.combiner_buffer_color);
    writer.U32(u.alpha_reference);
    WriteFloats(writer, u.fog_color);
    for (const auto& entry : u.fog_table) {
        writer.Float(entry.value);
        writer.Float(entry.difference);
    }
    WriteFloats(writer, u.texture_lod_bias);
    WriteLighting(writer, u.lighting);
    writer.I32(static_cast<std::int32_t>(u.shadow_texture_bias));
    writer.I32(static_cast<std::int32_t>(u.shadow_orthographic));
    writer.Float(u.shadow_bias_constant);
    writer.Float(u.shadow_bias_linear);
    // From here on come the sections of letters A, B and C, in the order in which the reader tests
    // them.
    for (const auto& stage : u.tev_program.stages) WriteWords(writer, stage);
    WriteWords(writer, u.tev_program.control);
    WriteWords(writer, u.lighting_program.control);
    for (const auto& light : u.lighting_program.lights) WriteWords(writer, light);
    for (const auto& lut : u.lighting_program.luts) WriteFloats(writer, lut);
    WriteWords(writer, u.fragment_control);
    for (const auto& words : u.proctex_program.registers) WriteWords(writer, words);
    for (const auto& words : u.proctex_program.lut) WriteWords(writer, words);
}

}  // namespace TavroNativeGame
