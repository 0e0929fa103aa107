// The canonical draw identity: the hash core, id formatting, which state changes which identity,
// the per-thread full-register cache and golden ids of two fixed draws.

#include "tavro_native/pica/decode/tavro_pica_canonical_draw_identity.h"

#include <gtest/gtest.h>

#include <array>
#include <bitset>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tavro_native/pica/decode/tavro_pica_canonical_hash_builder.h"
#include "tavro_native/pica/decode/tavro_pica_decoded_draw_state.h"
#include "tavro_native/pica/decode/tavro_pica_hash_span_memo.h"
#include "tavro_native/pica/tavro_pica_content_hash.h"
#include "tavro_native/pica/tavro_pica_draw_packet.h"
#include "tavro_test/temp_dir.h"

namespace {

using namespace TavroNativeGame;

constexpr std::uint64_t kStandardFnvBasis = 0xcbf29ce484222325ull;

// Views the characters as bytes without copying them, so the text must outlive the span; the
// callers here pass string literals.
std::span<const std::uint8_t> Text(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Copying clones the packet, so an edit to one draw leaves the other alone; a plain unique_ptr
// member would forbid the copy. The lighting table state behind the packet's shared pointer is
// still shared between copies, so a test that changes it has to install a new object instead of
// writing through the pointer.
struct Draw {
    std::unique_ptr<TavroPicaDrawPacket> packet = std::make_unique<TavroPicaDrawPacket>();
    TavroPicaDecodedDrawState state;

    Draw() = default;
    Draw(const Draw& other) : packet(std::make_unique<TavroPicaDrawPacket>(*other.packet)), state(other.state) {}
};

// A draw with every register, table and program word set from the seed by simple formulas, so that
// the reference script beside the golden fixture can build the same draw.
Draw SyntheticDraw(std::uint32_t seed) {
    Draw draw;
    TavroPicaDrawPacket& p = *draw.packet;
    // Unsigned arithmetic wraps modulo 2^32, so the registers get varied bit patterns that depend
    // on both the index and the seed. The two registers after this are forced to known settings
    // because the rows that switch those features on start from them being off.
    for (std::uint32_t i = 0; i < kTavroPicaRegisterCount; ++i) p.registers[i] = i * 0x9E3779B1u + seed * 0x01000193u;
    p.registers[0x80] &= ~(1u << 10);  // procedural texture off
    p.registers[0x8F] = 0;             // fragment lighting off
    // 64 swizzle words are written but only 32 are counted, and program word 64 is left as the
    // packet had it. The sensitivity table edits that word to show that a word past the count has
    // no effect.
    for (std::uint32_t i = 0; i < 64; ++i) {
        p.vertex_shader.program[i] = (i * 0x01000193u) ^ seed;
        p.vertex_shader.swizzles[i] = i * 3 + seed;
        p.geometry_shader.program[i] = i * 5 + seed;
    }
    p.vertex_shader.program_word_count = 64;
    p.vertex_shader.swizzle_word_count = 32;
    p.geometry_shader.program_word_count = 64;
    for (std::uint32_t u = 0; u < 96; ++u) p.vertex_shader.float_uniforms[u] = {u * 0.5f, -float(u), 0.25f, 1.0f};
    p.vertex_shader.integer_uniforms[1] = {1, 2, 3, 4};
    p.vertex_shader.boolean_uniforms[3] = true;
    for (std::uint32_t i = 0; i < 128; ++i) {
        p.fog_lut[i] = i * 7 + seed;
        p.noise[i] = i * 11;
        p.color_map[i] = i * 13;
        p.alpha_map[i] = i * 17;
    }
    for (std::uint32_t i = 0; i < 256; ++i) {
        p.color[i] = i * 19;
        p.color_difference[i] = i * 23;
    }
    for (std::uint32_t k = 0; k < 16; ++k) p.default_attributes[k] = {float(k), 0.5f, -2.0f, 1.0f};
    auto luts = std::make_shared<TavroPicaLightingLutState>();
    luts->content_hash = 0x1234567890ABCDEFull + seed;
    luts->content_hash_valid = true;
    p.lighting_luts = luts;

    // The decoded state is written by hand and does not come from decoding the registers above, so
    // a test can change a register or a decoded field alone and see which identity reacts.
    TavroPicaDecodedDrawState& s = draw.state;
    s.attribute_base_address = 0x18000000u + seed;
    s.attribute_count = 3;
    s.attributes[0] = {3, 3, false};
    s.attributes[1] = {1, 4, false};
    s.attributes[2] = {3, 4, true};
    s.loaders[0] = {0x40, 0x18000040u, 16, 2, {0, 1}};
    s.indexed = true;
    s.indices_are_16_bit = true;
    s.index_physical_address = 0x18100000u;
    s.vertex_count = 36;
    s.textures[0] = {true, 128, 64, 0x18200000u, 3, 0, 1, 2, true, false};
    s.color_physical_address = 0x18300000u;
    s.depth_physical_address = 0x18400000u;
    s.width = 400;
    s.height = 240;
    s.half_width = 200.0f;
    s.half_height = 120.0f;
    s.depth_range = -1.0f;
    s.near_plane = 0.0f;
    s.depth_test_enabled = true;
    s.depth_write_enabled = true;
    s.stencil_write_mask = 0xFF;
    s.blend_enabled = true;
    s.blend_constant = {0.125f, 0.25f, 0.5f, 1.0f};
    s.vertex_shader_output_mask = 0x7;
    s.vertex_shader_input_permutation = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    return draw;
}

TavroPicaCanonicalDrawIdentity Identity(const Draw& draw) {
    return BuildTavroPicaCanonicalDrawIdentity(*draw.packet, draw.state);
}

TEST(TavroPicaCanonicalDrawIdentity, HashCoreMatchesFnv1a) {
    EXPECT_EQ(TavroPicaContentHash(Text("a"), kStandardFnvBasis), 0xaf63dc4c8601ec8cull);
    EXPECT_EQ(TavroPicaContentHash(Text("foobar"), kStandardFnvBasis), 0x85944171f73967e8ull);
    // No input leaves the starting value unchanged, so this pins the default basis, which is not
    // the standard one used above.
    EXPECT_EQ(HashTavroPicaCanonicalBytes({}), 0x14650FB0739D0383ull);
    EXPECT_EQ(HashTavroPicaCanonicalBytes(Text("foobar")), TavroPicaContentHash(Text("foobar")));

    // Values go in as their little-endian bytes.
    CanonicalHashBuilder values(kStandardFnvBasis);
    values.U16(0x6F66);      // "fo"
    values.U32(0x7261626F);  // "obar"
    EXPECT_EQ(values.Value(), 0x85944171f73967e8ull);
    CanonicalHashBuilder wide(kTavroPicaContentHashBasis);
    wide.U64(0x0807060504030201ull);
    wide.F32(1.0f);
    const std::array<std::uint8_t, 12> bytes{1, 2, 3, 4, 5, 6, 7, 8, 0x00, 0x00, 0x80, 0x3F};
    EXPECT_EQ(wide.Value(), TavroPicaContentHash(bytes));
}

// The recorder keeps its buffer across draws: a refill shorter than the fill before shows only its own
// bytes, the ones the builder hashes.
TEST(TavroPicaCanonicalDrawIdentity, RecorderRefillHoldsExactlyTheBuilderBytes) {
    CanonicalByteRecorder recorder;
    // Fills 800 bytes with 0xFF. The refill below is 30 bytes long, so a stale length or leftover
    // byte would show up as extra 0xFF values.
    for (int i = 0; i < 100; ++i) recorder.U64(~0ull);
    recorder.Clear();
    CanonicalHashBuilder builder(kTavroPicaContentHashBasis);
    const std::array<std::uint32_t, 2> words{0x13121110, 0x17161514};
    const std::array<std::uint8_t, 2> raw{0x18, 0x19};
    // One generic sequence is run against the recorder, the builder and the writer, so a mismatch
    // can only come from those classes and not from different calls. The values are chosen so that
    // the little-endian bytes mostly count upward: 0x0302 gives 2, 3 and 0x07060504 gives 4 to 7.
    const auto append = [&](auto& hash) {
        hash.U8(1);
        hash.Bool(true);
        hash.U16(0x0302);
        hash.U32(0x07060504);
        hash.U64(0x0F0E0D0C0B0A0908ull);
        hash.F32(1.0f);
        hash.Words(words);
        hash.Raw(raw);
    };
    append(recorder);
    append(builder);
    const std::vector<std::uint8_t> expected{1,    1,    2,    3,    4,    5,    6,    7,    8,    9,    10,
                                             11,   12,   13,   14,   15,   0x00, 0x00, 0x80, 0x3F, 0x10, 0x11,
                                             0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19};
    const std::span<const std::uint8_t> recorded = recorder.Recorded();
    EXPECT_EQ(std::vector<std::uint8_t>(recorded.begin(), recorded.end()), expected);
    EXPECT_EQ(TavroPicaContentHash(recorded), builder.Value());

    // A writer fills its recorder with the same bytes: from an empty buffer it grows value by value,
    // and a shorter refill after a longer one leaves only its own.
    CanonicalByteRecorder written;
    for (const int fills : {40, 1}) {
        {
            // The inner block ends the writer's life before the recorder is read, so the check
            // covers the state a finished writer leaves behind.
            CanonicalByteRecorder::Writer writer(written);
            for (int i = 0; i < fills; ++i) append(writer);
        }
        std::vector<std::uint8_t> repeated;
        for (int i = 0; i < fills; ++i) repeated.insert(repeated.end(), expected.begin(), expected.end());
        const std::span<const std::uint8_t> bytes = written.Recorded();
        EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), repeated) << fills << " fills";
    }
}

TEST(TavroPicaCanonicalDrawIdentity, FormatsSixteenLowerCaseDigits) {
    EXPECT_EQ(FormatTavroPicaCanonicalId(1), "0x0000000000000001");
    EXPECT_EQ(FormatTavroPicaCanonicalId(0xFFFFFFFFFFFFFFFFull), "0xffffffffffffffff");
    EXPECT_EQ(FormatTavroPicaCanonicalId(0x00ABCDEF01234567ull), "0x00abcdef01234567");
}

TEST(TavroPicaCanonicalDrawIdentity, GivenVertexProgramIdIsUsedAsIs) {
    const Draw draw = SyntheticDraw(1);
    const auto fresh = Identity(draw);
    EXPECT_EQ(fresh.schema_version, 3u);
    EXPECT_EQ(fresh.vertex_program, BuildTavroPicaCanonicalVertexProgramId(*draw.packet, draw.state));
    // A caller that already has the vertex program id can pass it in. It then feeds the pipeline
    // id, which must change with it, while the fragment and dynamic ids stay the same.
    const auto given = BuildTavroPicaCanonicalDrawIdentity(*draw.packet, draw.state, 77);
    EXPECT_EQ(given.vertex_program, 77u);
    EXPECT_NE(given.pipeline, fresh.pipeline);
    EXPECT_EQ(given.fragment_program, fresh.fragment_program);
    EXPECT_EQ(given.dynamic_state, fresh.dynamic_state);
    // An explicit 0 is not the same as leaving the argument out: the id becomes 1 instead of the
    // program's own.
    EXPECT_EQ(BuildTavroPicaCanonicalDrawIdentity(*draw.packet, draw.state, 0).vertex_program, 1u);
}

TEST(TavroPicaCanonicalDrawIdentity, WordCountsPastTheStorageReadOnlyTheStorage) {
    Draw draw = SyntheticDraw(4);
    draw.packet->vertex_shader.program_word_count = kTavroPicaShaderWordCount;
    const auto whole = Identity(draw).vertex_program;
    // A count of 2^40 words is far more than the array holds, so the identity has to stop reading
    // at the end of the storage. The repeated call then has to give the same id, which would not
    // be certain if bytes outside the array were read.
    draw.packet->vertex_shader.program_word_count = std::uint64_t{1} << 40;
    const auto beyond = Identity(draw).vertex_program;
    EXPECT_NE(beyond, whole);  // the count itself is hashed, the words stop at the storage's end
    EXPECT_EQ(Identity(draw).vertex_program, beyond);
}

// The order matches the digits of each expected string in the table below, and kColumns must stay
// last because it is the number of columns.
enum Column { kVertex, kFragment, kRaster, kPipeline, kDynamic, kFull, kColumns };

std::bitset<kColumns> Changed(const TavroPicaCanonicalDrawIdentity& a, const TavroPicaCanonicalDrawIdentity& b) {
    std::bitset<kColumns> changed;
    changed[kVertex] = a.vertex_program != b.vertex_program;
    changed[kFragment] = a.fragment_program != b.fragment_program;
    changed[kRaster] = a.raster_state != b.raster_state;
    changed[kPipeline] = a.pipeline != b.pipeline;
    changed[kDynamic] = a.dynamic_state != b.dynamic_state;
    changed[kFull] = a.full_register_state != b.full_register_state;
    return changed;
}

TEST(TavroPicaCanonicalDrawIdentity, EachStateChangesTheIdentitiesThatDependOnIt) {
    using Edit = std::function<void(TavroPicaDrawPacket&, TavroPicaDecodedDrawState&)>;
    const Edit none = [](auto&, auto&) {};
    // Turning the unit on is not enough, since the tables count only when something samples them.
    // This also sets the low four bits of register 0xC0 to 6, while the row for the unsampled case
    // clears that register.
    const Edit proctex_sampled = [](TavroPicaDrawPacket& p, auto&) {
        p.registers[0x80] |= 1u << 10;
        p.registers[0xC0] = (p.registers[0xC0] & ~0xFu) | 6u;
    };
    // Together with the depth range of -1 and near plane of 0 from SyntheticDraw, this meets the
    // conditions for the raster depth marker. Moving the near plane to 0.5 then changes the
    // fragment id as well as the dynamic one.
    const Edit raster_depth = [](auto&, TavroPicaDecodedDrawState& s) {
        s.fragment_operation_mode = 0;
        s.z_buffering = true;
    };
    // Setup runs before the second draw is copied from the first, so the two differ by the change
    // alone.
    struct Row {
        const char* name;
        Edit setup;  // applied to both draws
        Edit change;  // applied to the second
        const char* expected;  // vertex, fragment, raster, pipeline, dynamic, full: 1 changed
    };
    // In each row the pipeline digit is 1 exactly when the vertex, fragment or raster digit is, as
    // the pipeline id follows those three. The last digit is 1 only for changes to a register or
    // to the lighting tables, because decoded fields, programs and uniforms are not part of the
    // full-register hash. For example, "010111" for light 0 means that fragment, pipeline, dynamic
    // and full changed.
    const Row rows[] = {
        {"combiner constant colour 0xC3", none, [](auto& p, auto&) { p.registers[0xC3] ^= 1; }, "000011"},
        {"combiner source 0xC0", none, [](auto& p, auto&) { p.registers[0xC0] ^= 1; }, "010101"},
        {"stencil reference", none, [](auto&, auto& s) { s.stencil_reference ^= 1; }, "000010"},
        {"stencil write mask", none, [](auto&, auto& s) { s.stencil_write_mask ^= 1; }, "001100"},
        {"blend source", none, [](auto&, auto& s) { s.blend_source_color ^= 1; }, "001100"},
        {"loader stride", none, [](auto&, auto& s) { s.loaders[0].stride += 4; }, "001100"},
        {"loader address", none, [](auto&, auto& s) { s.loaders[0].physical_address += 4; }, "000010"},
        {"texture 0 type", none, [](auto&, auto& s) { s.textures[0].type = 2; }, "010100"},
        {"texture 0 wrap", none, [](auto&, auto& s) { s.textures[0].wrap_s ^= 1; }, "001100"},
        {"texture 0 address", none, [](auto&, auto& s) { s.textures[0].physical_address += 256; }, "000010"},
        {"vertex program word", none, [](auto& p, auto&) { p.vertex_shader.program[5] ^= 1; }, "100100"},
        {"vertex word past the count", none, [](auto& p, auto&) { p.vertex_shader.program[64] ^= 1; }, "000000"},
        {"input permutation", none, [](auto&, auto& s) { s.vertex_shader_input_permutation[0] = 3; }, "100100"},
        {"output map 0x50", none, [](auto& p, auto&) { p.registers[0x50] ^= 1; }, "100101"},
        {"geometry program without a geometry stage", none,
         [](auto& p, auto&) { p.geometry_shader.program[3] ^= 1; }, "000000"},
        {"geometry program with a geometry stage", [](auto&, auto& s) { s.uses_geometry_shader = true; },
         [](auto& p, auto&) { p.geometry_shader.program[3] ^= 1; }, "100100"},
        {"procedural tables while off", none, [](auto& p, auto&) { p.noise[0] ^= 1; }, "000000"},
        {"procedural tables while on, not sampled",
         [](auto& p, auto&) {
             p.registers[0x80] |= 1u << 10;
             // Clears all six of these registers so that none of them still selects the procedural
             // unit through the values the seed gave them.
             for (const std::size_t base : {0xC0, 0xC8, 0xD0, 0xD8, 0xF0, 0xF8}) p.registers[base] = 0;
         },
         [](auto& p, auto&) { p.color[9] ^= 1; }, "000000"},
        {"procedural tables as the lighting shadow",
         [](auto& p, auto&) {
             p.registers[0x80] |= 1u << 10;
             for (const std::size_t base : {0xC0, 0xC8, 0xD0, 0xD8, 0xF0, 0xF8}) p.registers[base] = 0;
             p.registers[0x8F] = 1;
             p.registers[0x1C6] &= ~1u;
             p.registers[0x1C3] = 1u | (3u << 24);  // shadow on, from unit 3
         },
         [](auto& p, auto&) { p.alpha_map[0] ^= 1; }, "010100"},
        {"procedural tables while on and sampled", proctex_sampled, [](auto& p, auto&) { p.color[9] ^= 1; },
         "010100"},
        {"alpha test function", none, [](auto& p, auto&) { p.registers[0x104] ^= 0x10; }, "011101"},
        {"alpha reference", none, [](auto& p, auto&) { p.registers[0x104] ^= 0x100; }, "001101"},
        {"light 0 configuration", none, [](auto& p, auto&) { p.registers[0x149] ^= 1; }, "010111"},
        {"raster depth mapping", raster_depth, [](auto&, auto& s) { s.near_plane = 0.5f; }, "010110"},
        {"viewport half width", none, [](auto&, auto& s) { s.half_width = 100.0f; }, "000010"},
        {"float uniform", none, [](auto& p, auto&) { p.vertex_shader.float_uniforms[7][2] = 9.0f; }, "000010"},
        {"default attribute", none, [](auto& p, auto&) { p.default_attributes[2][0] = 3.0f; }, "000010"},
        {"fog table", none, [](auto& p, auto&) { p.fog_lut[4] ^= 1; }, "000010"},
        {"lighting table contents",
         none,
         [](auto& p, auto&) {
             // Both draws share this object, so it is cloned before the edit; flipping the bit in
             // place would change the first draw too and the ids would stay equal.
             auto luts = std::make_shared<TavroPicaLightingLutState>(*p.lighting_luts);
             luts->content_hash ^= 1;
             p.lighting_luts = luts;
         },
         "000011"},
        {"lighting tables without a valid hash", none,
         [](auto& p, auto&) {
             // The stored hash is kept and only the flag is dropped: the full-register id then
             // leaves the table hash out, and the dynamic id must change as well.
             auto luts = std::make_shared<TavroPicaLightingLutState>(*p.lighting_luts);
             luts->content_hash_valid = false;
             p.lighting_luts = luts;
         },
         "000011"},
        {"unread register 0x2FF", none, [](auto& p, auto&) { p.registers[0x2FF] ^= 1; }, "000001"},
    };
    for (const Row& row : rows) {
        Draw first = SyntheticDraw(7);
        row.setup(*first.packet, first.state);
        Draw second = first;
        row.change(*second.packet, second.state);
        const auto a = Identity(first);
        const auto b = Identity(second);
        const std::bitset<kColumns> changed = Changed(a, b);
        std::string text;
        for (int column = 0; column < kColumns; ++column) text += changed[column] ? '1' : '0';
        EXPECT_EQ(text, row.expected) << row.name;
        EXPECT_EQ(Identity(second), b) << "deterministic: " << row.name;
    }
}

TEST(TavroPicaCanonicalDrawIdentity, RasterDepthMarkerNeedsEveryCondition) {
    Draw raster = SyntheticDraw(3);
    raster.state.fragment_operation_mode = 0;
    raster.state.z_buffering = true;
    // Mode 0, z-buffering and a usable depth range are all present, so this id carries the marker.
    // Each copy below breaks one condition.
    const auto marked = Identity(raster).fragment_program;
    Draw shadow = raster;
    shadow.state.fragment_operation_mode = 3;
    Draw w_buffer = raster;
    w_buffer.state.z_buffering = false;
    Draw nan_range = raster;
    nan_range.state.depth_range = std::numeric_limits<float>::quiet_NaN();
    // All three ways of losing the marker must give the same fragment id, so in these draws the
    // mode, the z-buffering flag and the depth range do not enter it on their own.
    const auto unmarked = Identity(shadow).fragment_program;
    EXPECT_NE(marked, unmarked);
    EXPECT_EQ(Identity(w_buffer).fragment_program, unmarked);
    EXPECT_EQ(Identity(nan_range).fragment_program, unmarked);
}

// A fresh computation of the full-register hash from its definition.
std::uint64_t ReferenceFullRegisterHash(const std::array<std::uint32_t, 0x300>& registers,
                                        const TavroPicaLightingLutState* luts) {
    // This hash starts from its own basis, and the table hash is appended after the registers. A
    // null table and a table without a valid hash therefore give the same value.
    CanonicalHashBuilder hash(0xFC0B6B81DA71B73Dull);
    hash.Words(registers);
    if (luts != nullptr && luts->content_hash_valid) hash.U64(luts->content_hash);
    return hash.Value();
}

// Random register files changed in 0, 1, a few or all of the 24 blocks between calls.
void CheckFullRegisterCache(std::uint32_t seed, int rounds) {
    // ASSERT_EQ returns from the enclosing function, which is why this helper returns void. The
    // fixed seed makes a failing round repeatable from the message.
    std::mt19937 random(seed);
    std::array<std::uint32_t, 0x300> registers{};
    for (auto& reg : registers) reg = random();
    TavroPicaLightingLutState luts;
    luts.content_hash_valid = true;
    for (int round = 0; round < rounds; ++round) {
        const int blocks = std::array{0, 1, 1, 3, 24}[random() % 5];
        for (int b = 0; b < blocks; ++b) {
            // For 24 the loop index visits each block once. Otherwise blocks are drawn at random
            // and may repeat, so three draws can touch fewer than three blocks. Block 23 covers
            // registers 736 to 767, the end of the 0x300.
            const std::size_t block = blocks == 24 ? b : random() % 24;
            registers[block * 32 + random() % 32] ^= 1u << (random() % 32);
        }
        // The table hash is redrawn in each round, even when no register changed, and in about one
        // round of three no table is passed, so a remembered register part must not bring an old
        // table hash along.
        luts.content_hash = random();
        const TavroPicaLightingLutState* table = random() % 3 == 0 ? nullptr : &luts;
        ASSERT_EQ(HashTavroPicaFullRegisterState(registers, table), ReferenceFullRegisterHash(registers, table))
            << "seed " << seed << " round " << round;
    }
}

TEST(TavroPicaCanonicalDrawIdentity, FullRegisterCacheEqualsAFreshComputation) {
    // The same file twice, then only the last block changed.
    const Draw draw = SyntheticDraw(5);
    const auto first = Identity(draw).full_register_state;
    EXPECT_EQ(Identity(draw).full_register_state, first);
    Draw last_block = draw;
    // 0x2E0 is 736 = 23 * 32, the first register of the last block.
    last_block.packet->registers[0x2E0] ^= 0x80;
    EXPECT_EQ(Identity(last_block).full_register_state,
              ReferenceFullRegisterHash(last_block.packet->registers, last_block.packet->lighting_luts.get()));
    EXPECT_EQ(Identity(draw).full_register_state, first);

    CheckFullRegisterCache(11, 400);
    // Each thread keeps its own cache; interleaved work on two threads must not mix them.
    std::thread other([] { CheckFullRegisterCache(12, 400); });
    CheckFullRegisterCache(13, 400);
    other.join();
}

// The fragment program and raster state ids are remembered for the last inputs: a repeat, a one-bit
// change of the last register each reads and the way back must each give what a first computation
// gives, on this thread and on a fresh one.
TEST(TavroPicaCanonicalDrawIdentity, RememberedProgramAndRasterIdsFollowTheirInputs) {
    // The member pointer lets one loop check either id. The register is the last one that id
    // reads, so a remembered input range that is one entry short would miss the change.
    struct Case {
        const char* name;
        std::size_t last_register;
        std::uint64_t TavroPicaCanonicalDrawIdentity::*id;
    };
    const Case cases[] = {
        {"fragment program", 0xAF, &TavroPicaCanonicalDrawIdentity::fragment_program},
        {"raster state", 0x107, &TavroPicaCanonicalDrawIdentity::raster_state},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Draw a = SyntheticDraw(7);
        Draw b = a;
        b.packet->registers[c.last_register] ^= 1;
        const auto first_a = Identity(a).*c.id;
        const auto first_b = Identity(b).*c.id;
        EXPECT_NE(first_a, first_b);
        EXPECT_EQ(Identity(b).*c.id, first_b);
        EXPECT_EQ(Identity(a).*c.id, first_a);
        EXPECT_EQ(Identity(a).*c.id, first_a);
        std::uint64_t on_other_thread = 0;
        // A new thread starts with nothing remembered. It is joined at once, so the captured
        // references stay valid.
        std::thread([&] { on_other_thread = Identity(b).*c.id; }).join();
        EXPECT_EQ(on_other_thread, first_b);
    }
}

// A span continued through the memo gives the serial hash for any state, the same bytes again, a
// one-byte change, a size change and the empty span.
TEST(TavroPicaCanonicalDrawIdentity, HashSpanMemoEqualsTheSerialHash) {
    std::mt19937_64 random(21);
    TavroPicaHashSpanMemo memo;
    std::vector<std::uint8_t> bytes(300);
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(random());
    for (int round = 0; round < 3000; ++round) {
        switch (random() % 8) {
            case 0:
                // The empty check avoids a modulo by zero after case 1 has shrunk the buffer.
                if (!bytes.empty()) bytes[random() % bytes.size()] ^= 1u << (random() % 8);
                break;
            // Half of the resizes empty the buffer and the rest give 1 to 400 bytes; bytes added
            // by growth are 0x5A.
            case 1: bytes.resize(random() % 2 == 0 ? 0 : 1 + random() % 400, 0x5A); break;
            default: break;
        }
        // Few distinct states, so the remembered offsets are used, and fresh ones.
        const std::uint64_t state = random() % 2 == 0 ? 0x9E3779B97F4A7C15ull * (random() % 16) : random();
        ASSERT_EQ(memo.Continue(bytes, state), TavroPicaContentHash(bytes, state)) << "round " << round;
    }
}

// The dynamic state id remembers its head, uniforms and tables per thread: after a run of draws with
// changed addresses, sizes, uniforms, tables and lighting registers, every id must equal a cold
// computation.
TEST(TavroPicaCanonicalDrawIdentity, RememberedDynamicStateIdFollowsItsInputs) {
    std::mt19937 random(31);
    std::vector<Draw> draws;
    // One draw is edited step by step and copied into the list after each step, so neighbouring
    // draws differ in at most one value.
    Draw draw = SyntheticDraw(9);
    for (int i = 0; i < 300; ++i) {
        TavroPicaDrawPacket& p = *draw.packet;
        switch (random() % 10) {
            case 0: p.vertex_shader.float_uniforms[random() % 96][random() % 4] += 1.0f; break;
            // -0.0f compares equal to 0.0f but has another bit pattern. Attribute 0 starts with
            // 0.0f, so comparing floats instead of bits could treat this change as a repeat.
            case 1: p.default_attributes[random() % 16][random() % 4] = -0.0f; break;
            case 2: p.fog_lut[random() % 128] ^= 1u << (random() % 32); break;
            // Picks one of the 154 registers from 0x140 to 0x1D9, both included.
            case 3: p.registers[0x140 + random() % (0x1D9 - 0x140 + 1)] ^= 1u << (random() % 32); break;
            case 4: p.registers[0xE1] ^= 1u << (random() % 32); break;
            case 5: draw.state.vertex_count = random() % 1000; break;
            case 6: draw.state.loaders[random() % draw.state.loaders.size()].physical_address += 16; break;
            case 7: {
                bool& flag = p.vertex_shader.boolean_uniforms[random() % 16];
                flag = !flag;
                break;
            }
            case 8: draw.state.textures[random() % draw.state.textures.size()].height ^= 8; break;
            default: break;  // the same draw again
        }
        draws.push_back(draw);
    }
    std::vector<std::uint64_t> warm;
    for (int pass = 0; pass < 2; ++pass) {
        for (const Draw& d : draws) warm.push_back(Identity(d).dynamic_state);
    }
    std::vector<std::uint64_t> cold;
    for (int pass = 0; pass < 2; ++pass) {
        for (const Draw& d : draws) {
            // A thread per draw means nothing is remembered from the one before. Joining before
            // the next starts keeps the ids in the order of the warm list and means only one
            // thread appends at a time.
            std::thread([&] { cold.push_back(Identity(d).dynamic_state); }).join();
        }
    }
    EXPECT_EQ(warm, cold);
}

std::map<std::string, std::string> GoldenIds(const std::string& name, const TavroPicaCanonicalDrawIdentity& id) {
    return {{name + " vertex_program", FormatTavroPicaCanonicalId(id.vertex_program)},
            {name + " fragment_program", FormatTavroPicaCanonicalId(id.fragment_program)},
            {name + " raster_state", FormatTavroPicaCanonicalId(id.raster_state)},
            {name + " pipeline", FormatTavroPicaCanonicalId(id.pipeline)},
            {name + " dynamic_state", FormatTavroPicaCanonicalId(id.dynamic_state)},
            {name + " full_register_state", FormatTavroPicaCanonicalId(id.full_register_state)}};
}

// Identities must stay the same in every run and on every machine: pinned for two fixed draws. The
// fixture is written by make_canonical_draw_identity_golden.py, an independent reading of the stream.
TEST(TavroPicaCanonicalDrawIdentity, GoldenIdsOfTwoFixedDraws) {
    std::map<std::string, std::string> actual = GoldenIds("plain", Identity(SyntheticDraw(1)));
    // The second draw turns on what SyntheticDraw leaves off: the procedural texture, a geometry
    // stage and the raster depth conditions. It is also not indexed.
    Draw procedural = SyntheticDraw(2);
    procedural.packet->registers[0x80] |= 1u << 10;
    procedural.packet->registers[0xD8] = 0x00060006u;
    procedural.state.uses_geometry_shader = true;
    procedural.state.indexed = false;
    procedural.state.fragment_operation_mode = 0;
    procedural.state.z_buffering = true;
    // merge moves over only keys that are absent; the different name prefixes keep all twelve ids.
    actual.merge(GoldenIds("procedural", Identity(procedural)));

    std::ifstream in(tavro_test::FixturesDir() / "pica" / "canonical_draw_identity_golden.txt");
    ASSERT_TRUE(in) << "missing fixture";
    std::map<std::string, std::string> expected;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        // The key itself contains a space, so the line is split at its last one: "plain pipeline
        // 0x..." gives the key "plain pipeline".
        const auto value = line.rfind(' ');
        expected[line.substr(0, value)] = line.substr(value + 1);
    }
    std::ostringstream text;
    for (const auto& [key, value] : actual) text << key << ' ' << value << '\n';
    EXPECT_EQ(actual, expected) << "computed:\n" << text.str();
}

}  // namespace
