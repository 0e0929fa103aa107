/*
 * Gives each draw a set of 64-bit ids: one each for its vertex program, fragment program and
 * raster state, one for the pipeline those three form, one for its dynamic state and one for its
 * full registers. Each id hashes a fixed list of inputs, so the order and width of the fields are
 * part of the id, and adding, dropping or moving one changes it. The Append functions are
 * templates so that one list can feed either a hash or a memo that records the bytes. Memos are
 * thread-local, so building ids shares no memo state between threads.
 */
#include "tavro_native/pica/decode/tavro_pica_canonical_draw_identity.h"

#include <algorithm>
#include <bit>
#include <cstdio>

#include "tavro_native/pica/decode/tavro_pica_canonical_hash_builder.h"
#include "tavro_native/pica/decode/tavro_pica_decoded_draw_state.h"
#include "tavro_native/pica/decode/tavro_pica_fragment_features.h"
#include "tavro_native/pica/decode/tavro_pica_hash_span_memo.h"
#include "tavro_native/pica/shader_state/pica_fragment_lighting_state.h"
#include "tavro_native/pica/shader_state/tavro_pica_fragment_depth.h"
#include "tavro_native/pica/shader_state/tavro_pica_proctex_config.h"
#include "tavro_native/pica/tavro_pica_draw_packet.h"

namespace TavroNativeGame {

namespace {

// Each kind of id starts from its own value, so equal input bytes in two kinds do not begin from
// the same hash state. Changing one changes the ids of that kind, and changing any of the first
// three also changes the pipeline id.
constexpr std::uint64_t kVertexProgramStart = 0x78F1D90276F3B9BAull;
constexpr std::uint64_t kFragmentProgramStart = 0x8F55C2939769BA2Eull;
constexpr std::uint64_t kRasterStateStart = 0xC3E95D29CA3CB782ull;
constexpr std::uint64_t kPipelineStart = 0xE9C767BC15B9B0E3ull;
constexpr std::uint64_t kDynamicStateStart = 0xE67E01B3A990E677ull;

constexpr std::uint32_t kProcTexEnableBit = 1u << 10;
constexpr std::uint8_t kShadowTextureUnit3 = 3;

using Registers = std::array<std::uint32_t, kTavroPicaRegisterCount>;

// The range must lie inside the register file, as subspan does not check it.
template <class Hash>
void AppendRegisters(Hash& hash, const Registers& r, std::size_t first, std::size_t count) {
    hash.Words(std::span<const std::uint32_t>(r).subspan(first, count));
}

// The front end keeps counts within the storage; a larger one still reads no further than it.
template <std::size_t N>
std::span<const std::uint32_t> FirstWords(const TavroPicaSharedArray<unsigned int, N>& words, std::uint64_t count) {
    // The smaller value is chosen in 64 bits and narrowed afterwards, so a huge count cannot wrap
    // to a small one on a host with a 32-bit size_t.
    return {words.data, static_cast<std::size_t>(std::min<std::uint64_t>(count, N))};
}

template <class Hash>
void AppendShaderProgram(Hash& hash, const TavroPicaShaderState& shader) {
    // Each length goes in ahead of its words so that the border between the two lists is part of
    // the hash. Without it, three program words and two swizzles could give the same bytes as two
    // and three.
    hash.U32(static_cast<std::uint32_t>(shader.program_word_count));
    hash.Words(FirstWords(shader.program, shader.program_word_count));
    hash.U32(static_cast<std::uint32_t>(shader.swizzle_word_count));
    hash.Words(FirstWords(shader.swizzles, shader.swizzle_word_count));
}

// The length comes first here too. The memo path of the dynamic state writes the fog table's
// length by hand to match, so a change here must be made there as well.
template <class Hash, std::size_t N>
void AppendTable(Hash& hash, const std::array<std::uint32_t, N>& table) {
    hash.U32(static_cast<std::uint32_t>(N));
    hash.Words(table);
}

template <class Hash>
void AppendLightingLutHash(Hash& hash, const TavroPicaLightingLutState* luts) {
    // Uses the hash already stored with the tables instead of walking them. With no tables, or a
    // hash not marked valid, nothing is appended.
    if (luts != nullptr && luts->content_hash_valid) {
        hash.U64(luts->content_hash);
    }
}

// The procedural-texture tables shape the program only while the unit is on and something samples it.
bool ProcTexTablesMatter(const TavroPicaDrawPacket& packet) {
    // The tests go from cheap to costly: one register bit, then the search for a reference, and
    // the lighting decode only when both leave the question open.
    if ((packet.registers[0x80] & kProcTexEnableBit) == 0) {
        return false;
    }
    if (TavroPicaReferencesProceduralTexture(packet)) {
        return true;
    }
    const auto lighting = Fast::Tavro::DecodePicaFragmentLighting(packet.registers);
    // Lighting can sample the unit for its shadow term without the earlier test finding a
    // reference, so this case is checked separately.
    return lighting.enabled && lighting.shadow_enable && lighting.shadow_selector == kShadowTextureUnit3;
}

template <class Hash>
void AppendFragmentProgram(Hash& hash, const TavroPicaDrawPacket& packet, const TavroPicaDecodedDrawState& s) {
    const Registers& r = packet.registers;
    hash.U32(r[0x80]);
    hash.Bool(s.texture2_uses_texture1_coordinates);
    for (const auto& texture : s.textures) {
        hash.Bool(texture.enabled);
        hash.U8(texture.type);
    }
    hash.U32(r[0x8F]);
    AppendRegisters(hash, r, 0xA8, 8);
    // Leaving unused tables out lets draws that differ only in them share one fragment program.
    if (ProcTexTablesMatter(packet)) {
        AppendTable(hash, packet.noise);
        AppendTable(hash, packet.color_map);
        AppendTable(hash, packet.alpha_map);
        AppendTable(hash, packet.color);
        AppendTable(hash, packet.color_difference);
    }
    hash.U32(r[0xE0]);
    // Keeps bits 0 and 4 to 6, so 0x7F51 counts as 0x51 and the other bits do not split the
    // fragment program. They still reach the pipeline id, because the raster state takes registers
    // 0x100 to 0x107 whole.
    hash.U32(r[0x104] & 0x71u);
    hash.U32(r[0x100] & 3u);
    for (const std::uint32_t base : kTevStageBases) {
        // The constant colour at base + 3 is a uniform, not program state.
        hash.U32(r[base]);
        hash.U32(r[base + 1]);
        hash.U32(r[base + 2]);
        hash.U32(r[base + 4]);
    }
    // These registers and the one per light below lie in the lighting range that the dynamic state
    // hashes in full. Only the listed ones also count as program inputs, so a change elsewhere in
    // the range leaves this id alone.
    for (const std::size_t reg : {0x1C2, 0x1C3, 0x1C4, 0x1C6, 0x1D0, 0x1D1, 0x1D2, 0x1D9}) {
        hash.U32(r[reg]);
    }
    for (std::size_t light = 0; light < 8; ++light) {
        // The lights' registers are 16 apart, from 0x149 for light 0 to 0x1B9 for light 7.
        hash.U32(r[0x149 + 16 * light]);
    }
    if (TavroPicaFragmentDepthIsRasterDepth(s, TavroPicaTevMode::Specialized)) {
        // A fixed marker, added only in this case, keeps two draws apart when their other inputs
        // match but this depth test differs. Draws without it hash nothing in its place.
        hash.Raw(std::array<std::uint8_t, 4>{0x53, 0x41, 0x52, 0x5A});
    }
}

// The hash of the bytes `append` records, from `start`, kept per thread and per use in `memo`.
template <class Append>
std::uint64_t RememberedHash(CanonicalInputsMemo& memo, std::uint64_t start, Append append) {
    // The start value reaches the memo only inside the hashing function, not among the recorded
    // bytes. A memo must therefore stay with one start value, as each one here does.
    return memo.Value(append, [start](std::span<const std::uint8_t> bytes) { return TavroPicaContentHash(bytes, start); });
}

template <class Append>
std::uint64_t RememberedId(CanonicalInputsMemo& memo, std::uint64_t start, Append append) {
    // The non-zero step comes after the memo, so the memo deals in plain hashes. The dynamic state
    // calls RememberedHash directly because it has to continue from the plain value.
    return NonZeroTavroPicaHash(RememberedHash(memo, start, append));
}

// The fragment program's inputs (the fog table and the lighting registers among them) are over a
// kilobyte.
std::uint64_t FragmentProgramId(const TavroPicaDrawPacket& packet, const TavroPicaDecodedDrawState& s) {
    // One memo per thread needs no lock, and it belongs to this use alone, so other kinds of id do
    // not disturb it.
    thread_local CanonicalInputsMemo memo;
    return RememberedId(memo, kFragmentProgramStart,
                        [&](auto& bytes) { AppendFragmentProgram(bytes, packet, s); });
}

template <class Hash>
void AppendRasterState(Hash& hash, const TavroPicaDrawPacket& packet, const TavroPicaDecodedDrawState& s) {
    hash.U8(s.topology);
    hash.U8(s.cull_mode);
    hash.U8(s.attribute_count);
    for (const auto& attribute : s.attributes) {
        hash.U8(attribute.format);
        hash.U8(attribute.component_count);
        hash.Bool(attribute.fixed);
    }
    // Loader offsets and addresses move with the data, not with the pipeline.
    for (const auto& loader : s.loaders) {
        // The stride and component layout belong to the pipeline, while the same loader's offset
        // and address go into the dynamic state's head.
        hash.U8(loader.stride);
        hash.U8(loader.component_count);
        hash.Raw(loader.components);
    }
    hash.Bool(s.indexed);
    hash.Bool(s.indices_are_16_bit);
    hash.U8(s.color_format);
    hash.U8(s.depth_format);
    hash.Bool(s.flipped);
    hash.Bool(s.color_write_allowed);
    hash.Bool(s.depth_stencil_write_allowed);
    hash.U8(s.scissor_mode);
    hash.U8(s.fragment_operation_mode);
    hash.U8(s.color_write_mask);
    hash.U8(s.logic_operation);
    hash.Bool(s.depth_test_enabled);
    hash.Bool(s.depth_write_enabled);
    hash.U8(s.depth_compare);
    hash.Bool(s.stencil_enabled);
    hash.U8(s.stencil_compare);
    hash.U8(s.stencil_compare_mask);
    hash.U8(s.stencil_write_mask);
    hash.U8(s.stencil_fail_operation);
    hash.U8(s.stencil_depth_fail_operation);
    hash.U8(s.stencil_pass_operation);
    hash.Bool(s.blend_enabled);
    hash.U8(s.blend_color_equation);
    hash.U8(s.blend_alpha_equation);
    hash.U8(s.blend_source_color);
    hash.U8(s.blend_destination_color);
    hash.U8(s.blend_source_alpha);
    hash.U8(s.blend_destination_alpha);
    for (const auto& texture : s.textures) {
        hash.U8(texture.wrap_s);
        hash.U8(texture.wrap_t);
        hash.Bool(texture.min_linear);
        hash.Bool(texture.mag_linear);
    }
    // The raw registers 0x100 to 0x107 are added on top of the decoded fields, so a change to any
    // bit in them gives a new raster state and with it a new pipeline.
    AppendRegisters(hash, packet.registers, 0x100, 8);
}

// A raster state's few hundred bytes also cost more to hash than to compare.
std::uint64_t RasterStateId(const TavroPicaDrawPacket& packet, const TavroPicaDecodedDrawState& s) {
    thread_local CanonicalInputsMemo memo;
    return RememberedId(memo, kRasterStateStart,
                        [&](auto& bytes) { AppendRasterState(bytes, packet, s); });
}

constexpr std::size_t kUniformChunks = 8;
// Twelve vec4 uniforms, or 192 bytes, go into each chunk. The chunk count must divide 96 evenly:
// seven chunks of 13 would cover 91 uniforms and leave the last five out of the id.
constexpr std::size_t kUniformsPerChunk = 96 / kUniformChunks;
// Both dynamic-state paths walk this list in this order, so an entry added here reaches both.
constexpr std::array<std::size_t, 10> kDynamicStateRegisters{0xC3, 0xCB, 0xD3, 0xDB, 0xF3,
                                                             0xFB, 0xE1, 0xFD, 0x8B, 0x130};
constexpr std::size_t kLightingFirst = 0x140;
// The last register is included, which is why the lengths below add one: 0x1D9 - 0x140 + 1 = 154
// registers.
constexpr std::size_t kLightingLast = 0x1D9;

// The memo path hashes these vectors straight from memory, so padding between components would put
// bytes into the hash that the value-by-value path does not have.
static_assert(sizeof(TavroPicaVec4) == 16, "a vec4 is four packed floats");

// This is a view, not a copy, so the values must outlive it. Its bytes are in host order.
template <class T, std::size_t N>
std::span<const std::uint8_t> MemoryBytes(std::span<T, N> values) {
    return {reinterpret_cast<const std::uint8_t*>(values.data()), values.size_bytes()};
}

// The dynamic state's uniforms and tables value by value, as the memo path hashes their bytes.
template <class Hash>
void AppendDynamicStateTail(Hash& hash, const TavroPicaDrawPacket& packet) {
    // The order here is the contract for the memo path: uniforms, default attributes, single
    // registers, fog table with its length, lighting registers, then the lighting tables' hash.
    for (const auto& uniform : packet.vertex_shader.float_uniforms) {
        for (const float component : uniform) {
            hash.F32(component);
        }
    }
    for (const auto& attribute : packet.default_attributes) {
        for (const float component : attribute) {
            hash.F32(component);
        }
    }
    for (const std::size_t reg : kDynamicStateRegisters) {
        hash.U32(packet.registers[reg]);
    }
    AppendTable(hash, packet.fog_lut);
    AppendRegisters(hash, packet.registers, kLightingFirst, kLightingLast - kLightingFirst + 1);
    AppendLightingLutHash(hash, packet.lighting_luts.get());
}

// The draw's addresses, sizes, viewport and small uniforms, where the dynamic state starts.
template <class Hash>
void AppendDynamicStateHead(Hash& hash, const TavroPicaDrawPacket& packet, const TavroPicaDecodedDrawState& s) {
    hash.U32(s.attribute_base_address);
    hash.U32(s.index_physical_address);
    hash.U32(s.vertex_count);
    hash.U32(s.base_vertex);
    for (const auto& loader : s.loaders) {
        hash.U32(loader.offset);
        hash.U32(loader.physical_address);
    }
    for (const auto& texture : s.textures) {
        hash.U32(texture.physical_address);
        hash.U16(texture.width);
        hash.U16(texture.height);
        hash.U8(texture.format);
    }
    hash.U32(s.color_physical_address);
    hash.U32(s.depth_physical_address);
    hash.U16(s.width);
    hash.U16(s.height);
    hash.F32(s.half_width);
    hash.F32(s.half_height);
    hash.F32(s.depth_range);
    hash.F32(s.near_plane);
    // The cast keeps the low 16 bits, so a corner of -1 is hashed as 0xFFFF and stays distinct
    // from 1.
    hash.U16(static_cast<std::uint16_t>(s.corner_x));
    hash.U16(static_cast<std::uint16_t>(s.corner_y));
    hash.Bool(s.z_buffering);
    hash.U16(s.scissor_x1);
    hash.U16(s.scissor_y1);
    hash.U16(s.scissor_x2);
    hash.U16(s.scissor_y2);
    hash.U8(s.stencil_reference);
    for (const float component : s.blend_constant) {
        hash.F32(component);
    }
    const TavroPicaShaderState& vertex = packet.vertex_shader;
    for (const bool flag : vertex.boolean_uniforms) {
        hash.Bool(flag);
    }
    for (const auto& integer : vertex.integer_uniforms) {
        hash.Raw(integer);
    }
}

std::uint64_t DynamicStateId(const TavroPicaDrawPacket& packet, const TavroPicaDecodedDrawState& s) {
    const Registers& r = packet.registers;
    const TavroPicaShaderState& vertex = packet.vertex_shader;
    // On other hosts the bytes in memory are not those of the little-endian form, so the values go
    // through the builder one at a time.
    if constexpr (std::endian::native != std::endian::little) {
        CanonicalHashBuilder hash(kDynamicStateStart);
        AppendDynamicStateHead(hash, packet, s);
        AppendDynamicStateTail(hash, packet);
        return NonZeroTavroPicaHash(hash.Value());
    }
    // The head's couple of hundred bytes, hashed one at a time, are a long chain of multiplies; a draw
    // with the last draw's head takes its state.
    thread_local CanonicalInputsMemo head;
    // Takes the plain hash rather than a finished id, since the spans below carry on from it.
    std::uint64_t state = RememberedHash(head, kDynamicStateStart,
                                         [&](auto& bytes) { AppendDynamicStateHead(bytes, packet, s); });
    // The uniforms and tables are over 2.5 kB and mostly repeat from draw to draw; on a little-endian
    // host their bytes in memory are the bytes hashed, so each span continues the hash through a memo.
    thread_local std::array<TavroPicaHashSpanMemo, kUniformChunks + 4> memos;
    for (std::size_t chunk = 0; chunk < kUniformChunks; ++chunk) {
        // Each call takes the state the previous one returned, so the result depends on every span
        // and on their order. These calls cannot be rearranged or run side by side.
        state = memos[chunk].Continue(MemoryBytes(std::span(vertex.float_uniforms).subspan(
                                          chunk * kUniformsPerChunk, kUniformsPerChunk)),
                                      state);
    }
    state = memos[kUniformChunks].Continue(MemoryBytes(std::span(packet.default_attributes)), state);
    // The scattered registers are gathered into one block so that a single memo covers them. The
    // array starts uninitialised: the loop fills ten words and the line after it the eleventh, so
    // no stray value is hashed.
    std::array<std::uint32_t, kDynamicStateRegisters.size() + 1> middle;
    for (std::size_t index = 0; index < kDynamicStateRegisters.size(); ++index) {
        middle[index] = r[kDynamicStateRegisters[index]];
    }
    // Stands for the length that AppendTable writes ahead of the fog table in the other path.
    middle.back() = static_cast<std::uint32_t>(packet.fog_lut.size());
    state = memos[kUniformChunks + 3].Continue(MemoryBytes(std::span(middle)), state);
    state = memos[kUniformChunks + 1].Continue(MemoryBytes(std::span(packet.fog_lut)), state);
    state = memos[kUniformChunks + 2].Continue(
        MemoryBytes(std::span(r).subspan(kLightingFirst, kLightingLast - kLightingFirst + 1)), state);
    // At most one 64-bit value is left, so it is hashed directly from the running state.
    CanonicalHashBuilder tail(state);
    AppendLightingLutHash(tail, packet.lighting_luts.get());
    return NonZeroTavroPicaHash(tail.Value());
}

}  // namespace

std::uint64_t HashTavroPicaCanonicalBytes(std::span<const std::uint8_t> bytes) {
    return NonZeroTavroPicaHash(TavroPicaContentHash(bytes));
}

std::string FormatTavroPicaCanonicalId(std::uint64_t id) {
    // Two characters of prefix, sixteen digits and the closing zero make 19. An id of 0x1F becomes
    // 0x000000000000001f, so every id prints at the same width.
    char text[19];
    std::snprintf(text, sizeof(text), "0x%016llx", static_cast<unsigned long long>(id));
    return text;
}

// The program words are hashed afresh on each call, with no memo. A caller that already has this
// id for the same program and state can pass it to the three-argument form below and skip the
// work.
std::uint64_t BuildTavroPicaCanonicalVertexProgramId(const TavroPicaDrawPacket& packet,
                                                     const TavroPicaDecodedDrawState& s) {
    const Registers& r = packet.registers;
    CanonicalHashBuilder hash(kVertexProgramStart);
    AppendShaderProgram(hash, packet.vertex_shader);
    // The flag goes in even when it is false, so a draw without a geometry shader differs from one
    // with it. In the false case the geometry shader's contents are ignored.
    hash.Bool(s.uses_geometry_shader);
    if (s.uses_geometry_shader) {
        AppendShaderProgram(hash, packet.geometry_shader);
    }
    hash.U16(s.vertex_shader_entry_point);
    hash.U8(s.vertex_shader_max_input_index);
    hash.Raw(s.vertex_shader_input_permutation);
    hash.U16(s.vertex_shader_output_mask);
    AppendRegisters(hash, r, 0x4F, 8);
    for (const std::size_t reg : {0x229, 0x2B9, 0x2BA, 0x2BD}) {
        hash.U32(r[reg]);
    }
    return NonZeroTavroPicaHash(hash.Value());
}

TavroPicaCanonicalDrawIdentity BuildTavroPicaCanonicalDrawIdentity(const TavroPicaDrawPacket& packet,
                                                                   const TavroPicaDecodedDrawState& state,
                                                                   std::uint64_t vertex_program) {
    TavroPicaCanonicalDrawIdentity identity;
    // The id comes from the caller, so it goes through the same non-zero step as the ids made
    // here.
    identity.vertex_program = NonZeroTavroPicaHash(vertex_program);
    identity.fragment_program = FragmentProgramId(packet, state);
    identity.raster_state = RasterStateId(packet, state);
    // The pipeline id hashes the three finished ids rather than their inputs, so all three must be
    // set first. The dynamic state stays out: a draw that changes nothing but its float uniforms
    // keeps its pipeline id.
    CanonicalHashBuilder pipeline(kPipelineStart);
    pipeline.U64(identity.vertex_program);
    pipeline.U64(identity.fragment_program);
    pipeline.U64(identity.raster_state);
    identity.pipeline = NonZeroTavroPicaHash(pipeline.Value());
    identity.dynamic_state = DynamicStateId(packet, state);
    // Covers the whole register file and the lighting tables, so it can differ between draws whose
    // other ids agree.
    identity.full_register_state =
        NonZeroTavroPicaHash(HashTavroPicaFullRegisterState(packet.registers, packet.lighting_luts.get()));
    return identity;
}

TavroPicaCanonicalDrawIdentity BuildTavroPicaCanonicalDrawIdentity(const TavroPicaDrawPacket& packet,
                                                                   const TavroPicaDecodedDrawState& state) {
    return BuildTavroPicaCanonicalDrawIdentity(packet, state, BuildTavroPicaCanonicalVertexProgramId(packet, state));
}

}  // namespace TavroNativeGame
