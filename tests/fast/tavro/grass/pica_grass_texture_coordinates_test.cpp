// The grass texture-coordinate transform: each eligibility from its cause on synthetic texts (the text
// route) and on programs our generators make (the hook route), the identity example, and the applied
// transform against a python3 model of the same registers.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "fast/tavro/grass/pica_grass_texture_coordinates.h"
#include "grass_python_reference.h"
#include "tavro_native/pica/decode/tavro_pica_decoded_draw_state.h"
#include "tavro_native/pica/tavro_pica_draw_packet.h"
#include "tavro_native/shader/fragment/tavro_pica_fragment_shader_generator.h"
#include "tavro_native/shader/vertex/tavro_pica_vertex_shader.h"
#include "tavro_test/pica_shader_assembler.h"

namespace {

using namespace Fast::Tavro;
using Fast::Renderer3ds::PicaShaderHookLayout;
using Fast::Renderer3ds::PicaVertexShaderHookLayout;

// The vertex uniform snapshot: booleans, integers, then c0..c95 from byte 80.
struct Snapshot {
    // 80 bytes of booleans and integers plus 96 registers of 16 bytes make 1616. The vector starts
    // zeroed, so a register that a test does not set reads as 0 and a boolean as false.
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(1616);

    // Reads the first word, changes one bit and writes it back, so the other booleans survive.
    // Like the other setters it returns the snapshot, which lets a case copy a good one, alter it
    // and take its bytes in a single expression. The number must be below 32.
    Snapshot& Bool(std::uint32_t n, bool on = true) {
        std::uint32_t word = 0;
        std::memcpy(&word, bytes.data(), 4);
        word = on ? word | (1u << n) : word & ~(1u << n);
        std::memcpy(bytes.data(), &word, 4);
        return *this;
    }
    // Register r starts at 80 + 16 r, so c10 is at byte 240 and c95 fills the last 16 bytes.
    // Nothing checks the range; a number above 95 would write past the vector.
    Snapshot& Reg(std::uint32_t r, std::array<float, 4> v) {
        std::memcpy(bytes.data() + 80 + 16 * r, v.data(), 16);
        return *this;
    }
    // Components are 4 bytes apart: c93.y is at 80 + 1488 + 4 = 1572.
    Snapshot& Component(std::uint32_t r, std::uint32_t c, float v) {
        std::memcpy(bytes.data() + 80 + 16 * r + 4 * c, &v, 4);
        return *this;
    }
};

constexpr std::string_view kVertexText =
    "void main() {\n"
    "reg_tmp10.xy = uniforms.f[91].xxxx * pica_input2.xy;\n"
    "reg_tmp3.x = dot(uniforms.f[10].xyzw, reg_tmp10.xyzw);\n"
    "reg_tmp3.y = dot(uniforms.f[11].xyzw, reg_tmp10.xyzw);\n"
    "pica_output2.xy = (reg_tmp3.xyyy).xy;\n"
    "}\n";
constexpr std::string_view kFragmentText =
    "void main() { vec4 t0 = texture(pica_texture0, vec2(pica_texcoord0.x, 1.0 - pica_texcoord0.y)); }\n";

// The text route's registers: scale s in c91.x, offset o in c93.y, the matrix rows in c10 and c11,
// coordinates on (b1), taken from the attribute (b6, c89.x = 0), not procedural (c92.x apart from c95).
Snapshot TextRouteUniforms(float s, float o, std::array<float, 4> row0, std::array<float, 4> row1) {
    Snapshot snapshot;
    snapshot.Bool(1).Bool(6).Reg(10, row0).Reg(11, row1).Component(91, 0, s).Component(93, 1, o);
    snapshot.Component(92, 0, 7.0f).Reg(95, {8.0f, 9.0f, 0.0f, 0.0f});
    return snapshot;
}

// Replaces the first match only. The searched text must be present: otherwise find returns npos
// and replace throws, so a case cannot silently run on unchanged text.
std::string Replace(std::string_view text, std::string_view from, std::string_view to) {
    std::string out(text);
    out.replace(out.find(from), from.size(), to);
    return out;
}

// Passing no hook layouts leaves the decoder only the shader texts, which is what selects the text
// route.
PicaGrassTextureCoordinateTransform DecodeText(std::string_view vertex, std::string_view fragment,
                                               const std::vector<std::uint8_t>& uniforms, std::uint8_t location = 2) {
    return DecodePicaGrassTextureCoordinateTransform(vertex, fragment, uniforms, location, nullptr, nullptr);
}

TEST(PicaGrassTextureCoordinates, TextRouteGivesEachEligibilityFromItsCause) {
    const Snapshot good = TextRouteUniforms(1.0f, 0.0f, {1, 0, 0, 0}, {0, 1, 0, 0});
    const std::string vertex(kVertexText);
    const std::string fragment(kFragmentText);
    std::vector<std::uint8_t> shortSnapshot = good.bytes;
    // One byte less than the full snapshot, so a decoder that only checked the registers it reads
    // would wrongly accept it.
    shortSnapshot.resize(1615);
    const float inf = std::numeric_limits<float>::infinity();
    // Each case alters the accepted input in one respect and expects the code for that cause: 1
    // vertex text, 2 fragment sampling, 3 snapshot size, 4 coordinates off, 5 procedural, 6
    // attribute route, 7 non-finite result.
    struct Case {
        const char* name;
        std::string vertex;
        std::string fragment;
        std::vector<std::uint8_t> uniforms;
        std::uint8_t location;
        int expected;
    };
    // Some cases need care. The procedural comparison has a tolerance: 0.5 against 0.500005 still
    // counts as a match. For location 16 the text is changed as well, or the mismatch would give 1
    // instead of 6. For the overflow both factors are finite, but 1e30 times 1e30 exceeds the
    // float range.
    const std::vector<Case> cases = {
        {"affine", vertex, fragment, good.bytes, 2, 0},
        {"no output line", Replace(vertex, "pica_output2.xy = (reg_tmp3.xyyy).xy", "pica_output2 = reg_tmp3"), fragment,
         good.bytes, 2, 1},
        {"no second row", Replace(vertex, "uniforms.f[11]", "uniforms.f[12]"), fragment, good.bytes, 2, 1},
        {"empty vertex text", "", fragment, good.bytes, 2, 1},
        {"scaled input is another register", vertex, fragment, good.bytes, 3, 1},
        {"projective sampling too", vertex, fragment + "textureProj(pica_texture0, pica_texcoord0_w);", good.bytes, 2,
         2},
        {"V not flipped", vertex, Replace(fragment, "1.0 - pica_texcoord0.y", "pica_texcoord0.y"), good.bytes, 2, 2},
        {"no sampling", vertex, "", good.bytes, 2, 2},
        {"1615 bytes", vertex, fragment, shortSnapshot, 2, 3},
        {"empty snapshot", vertex, fragment, {}, 2, 3},
        {"b1 clear", vertex, fragment, Snapshot(good).Bool(1, false).bytes, 2, 4},
        {"c92.x near c95.y", vertex, fragment, Snapshot(good).Component(92, 0, 0.5f).Component(95, 1, 0.500005f).bytes,
         2, 5},
        {"c92.x equals c95.x", vertex, fragment, Snapshot(good).Component(92, 0, 8.0f).bytes, 2, 5},
        {"c89.x = 0.4", vertex, fragment, Snapshot(good).Component(89, 0, 0.4f).bytes, 2, 6},
        {"b6 clear", vertex, fragment, Snapshot(good).Bool(6, false).bytes, 2, 6},
        {"location 16", Replace(vertex, "pica_input2", "pica_input16"), fragment, good.bytes, 16, 6},
        {"scale infinite", vertex, fragment, Snapshot(good).Component(91, 0, inf).bytes, 2, 7},
        {"product overflows", vertex, fragment, Snapshot(good).Component(91, 0, 1e30f).Component(10, 0, 1e30f).bytes, 2,
         7},
        {"offset NaN", vertex, fragment, Snapshot(good).Component(93, 1, std::numeric_limits<float>::quiet_NaN()).bytes,
         2, 7},
    };
    for (const Case& c : cases) {
        const PicaGrassTextureCoordinateTransform t = DecodeText(c.vertex, c.fragment, c.uniforms, c.location);
        EXPECT_EQ(t.eligibility, c.expected)
            << c.name << ": " << PicaGrassTextureCoordinateEligibilityName(t.eligibility);
        if (c.expected != 0) {
            // A refused decode returns the plain identity without the V flip. An accepted identity
            // matrix gives {1, 0, 0, 0, -1, 1}, so the two results can be told apart.
            EXPECT_EQ(t.m, (std::array<float, 6>{1, 0, 0, 0, 1, 0})) << c.name;
        }
    }
}

TEST(PicaGrassTextureCoordinates, IdentityMatrixFlipsV) {
    const Snapshot uniforms = TextRouteUniforms(1.0f, 0.0f, {1, 0, 0, 0}, {0, 1, 0, 0});
    const PicaGrassTextureCoordinateTransform t = DecodeText(kVertexText, kFragmentText, uniforms.bytes);
    ASSERT_EQ(t.eligibility, 0);
    // The six values are two rows of three, each ending in its offset: u' = u and v' = 1 - v. The
    // corner (0, 0) maps to (0, 1).
    EXPECT_EQ(t.m, (std::array<float, 6>{1, 0, 0, 0, -1, 1}));
}

TEST(PicaGrassTextureCoordinates, AppliedTransformMapsTheQuadAsPythonDoes) {
    // Each set lists the scale, the offset, then the rows c10 and c11. The last set pairs a scale
    // of 1/1024 with a matrix entry of 1024, whose product is 1, to exercise factors of very
    // different size.
    const std::vector<std::array<float, 10>> registers = {
        {1.0f, 0.0f, 1, 0, 0, 0, 0, 1, 0, 0},
        {0.5f, 2.0f, 2.0f, 0.25f, 0.125f, -0.5f, -1.5f, 3.0f, 0.75f, 0.0f},
        {1.0f / 1024.0f, 0.001f, 1024.0f, -7.5f, 3.0f, 1.0f, 0.1f, 512.0f, -2.0f, 0.3f},
    };
    for (const auto& r : registers) {
        const Snapshot uniforms = TextRouteUniforms(r[0], r[1], {r[2], r[3], r[4], r[5]}, {r[6], r[7], r[8], r[9]});
        const PicaGrassTextureCoordinateTransform t = DecodeText(kVertexText, kFragmentText, uniforms.bytes);
        ASSERT_EQ(t.eligibility, 0);
        std::ostringstream args;
        // Nine significant digits are enough for a float to survive the trip through text, so the
        // script works from the same register values.
        args.precision(9);
        for (const float v : r) args << ' ' << v;
        // The output is read as one sequence: six matrix values, then two mapped coordinates per
        // corner. The corner order below therefore has to agree with the script's.
        std::istringstream reference(
            grass_test::RunReference(std::string(TAVRO_GRASS_TEXCOORD_REFERENCE) + args.str()));
        std::array<float, 6> m{};
        for (float& v : m) reference >> v;
        // A script that failed or printed too little leaves the stream in a failed state, which
        // stops the test before meaningless values are compared.
        ASSERT_TRUE(reference) << "python3 gave no transform";
        for (std::size_t i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(t.m[i], m[i]) << i;
        const std::array<std::array<float, 2>, 4> corners{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
        for (const auto& corner : corners) {
            std::array<float, 2> expected{};
            reference >> expected[0] >> expected[1];
            const std::array<float, 2> mapped = ApplyPicaGrassTextureCoordinateTransform(t, corner);
            // The tolerance is absolute up to 1 and relative above it: an expected 512 allows an
            // error of about 0.0005.
            EXPECT_NEAR(mapped[0], expected[0], 1e-6f * std::max(1.0f, std::fabs(expected[0])));
            EXPECT_NEAR(mapped[1], expected[1], 1e-6f * std::max(1.0f, std::fabs(expected[1])));
        }
    }
}

// ---- programs our generators make ----

using namespace tavro_test::pica;

struct VertexProgram {
    TavroNativeGame::TavroPicaDrawPacket packet;
    TavroNativeGame::TavroPicaDecodedDrawState decoded;
    TavroNativeGame::TavroPicaGeneratedVertexShader shader;
};

// o0 = v0; o2.xy = (c10, c11) . r6, where r6 comes from one of three routes (attribute v5, v6 or v7
// scaled by c14.x, c16.x or c17.x, z and w from c15.y, under b6, b7, b8), picked by comparing c32.w
// against c33; the whole window runs under b5 and not when c30.z matches c31 (procedural).
ProgramBuilder TextureMatrixProgram(bool guarded) {
    ProgramBuilder p;
    const Condition none{false, false, 1};
    // The guarded window covers words 1 to 9 and ends at the End in word 10. Adding or removing an
    // instruction inside it means moving this target and the one of the inner condition.
    p.Emit(guarded ? FlowOnBool(Op::Ifu, 5, 10, 0) : Flow(Op::Nop));
    p.Emit(Arith(Op::Mov, Tmp(7), Uni(30), 0, p.Descriptor({.mask = "xy", .src1 = "zzzz"})));
    p.Emit(Compare(0, 0, Uni(31), Tmp(7), p.Descriptor({})));
    p.Emit(FlowOnCondition(Op::Ifc, none, 6, 0));
    p.Emit(Arith(Op::Mov, Tmp(8), Uni(32), 0, p.Descriptor({.mask = "xy", .src1 = "wwww"})));
    // The subroutine fills exactly 14 words, 100 to 113, including its two Nops. The count must
    // follow any change to the routes.
    p.Emit(Flow(Op::Call, 100, 14));
    p.Emit(Arith(Op::Dp4, Tmp(4), Uni(10), Tmp(6), p.Descriptor({.mask = "x"})));
    p.Emit(Arith(Op::Dp4, Tmp(4), Uni(11), Tmp(6), p.Descriptor({.mask = "y"})));
    p.Emit(Arith(Op::Mov, Out(2), Tmp(4), 0, p.Descriptor({.mask = "xy"})));
    p.Emit(Arith(Op::Mov, Out(0), In(0), 0, p.Descriptor({})));
    p.Emit(Flow(Op::End));
    const auto route = [&](std::uint32_t boolean, std::uint32_t input, std::uint32_t scale) {
        // The route's own address is taken before emitting, and its jump goes just past its three
        // words. The first route starts at 103 and jumps to 106.
        const std::uint32_t at = p.Here();
        p.Emit(FlowOnBool(Op::Ifu, boolean, at + 3, 0));
        p.Emit(Arith(Op::Mul, Tmp(6), Uni(scale), In(input), p.Descriptor({.mask = "xy", .src1 = "xxxx"})));
        // Both z and w take c15.y, so the last two entries of a matrix row act together as a
        // constant offset, as in (c10.z + c10.w) o.
        p.Emit(Arith(Op::Mov, Tmp(6), Uni(15), 0, p.Descriptor({.mask = "zw", .src1 = "yyyy"})));
    };
    p.Seek(100);
    p.Emit(Compare(0, 0, Uni(33), Tmp(8), p.Descriptor({})));
    p.Emit(Flow(Op::Nop));
    // When this condition holds, words 103 to 105 run and the 8 words from 106 are skipped.
    // Otherwise control reaches the nested condition at 106, which chooses between 107 to 109 and
    // the four words from 110.
    p.Emit(FlowOnCondition(Op::Ifc, {true, false, 1}, 106, 8));
    route(6, 5, 14);
    p.Emit(FlowOnCondition(Op::Ifc, {false, true, 1}, 110, 4));
    route(7, 6, 16);
    route(8, 7, 17);
    p.Emit(Flow(Op::Nop));
    return p;
}

// Generation failures are reported as test failures, with the generator's message, but the program
// is still returned. The result owns the shader and its hook layout, so callers that keep a
// pointer to the layout must keep the program alive.
std::unique_ptr<VertexProgram> GenerateVertex(const ProgramBuilder& p) {
    auto program = std::make_unique<VertexProgram>();
    for (std::size_t n = 0; n < p.program.size(); ++n) {
        program->packet.vertex_shader.program[n] = p.program[n];
        program->packet.vertex_shader.swizzles[n] = p.swizzles[n];
    }
    // After the jump to 100 and 14 emitted words this is 114, so the subroutine lies within the
    // declared program.
    program->packet.vertex_shader.program_word_count = p.Here();
    program->packet.vertex_shader.swizzle_word_count = 64;
    // The output mask is given both in the raw register and in the decoded state, and the two must
    // agree. 0x5 has bits 0 and 2 set, for the outputs o0 and o2 that the program writes.
    program->packet.registers[0x2BD] = 0x5;
    program->decoded.vertex_shader_output_mask = 0x5;
    program->packet.registers[0x50] = 0 | 1 << 8 | 2 << 16 | 3u << 24;
    program->packet.registers[0x51] = 12 | 13 << 8 | 31 << 16 | 31u << 24;
    std::string error;
    EXPECT_TRUE(
        TavroNativeGame::GenerateTavroPicaVertexShader(program->packet, program->decoded, program->shader, &error))
        << error;
    return program;
}

struct FragmentProgram {
    std::unique_ptr<TavroNativeGame::TavroPicaDrawPacket> packet =
        std::make_unique<TavroNativeGame::TavroPicaDrawPacket>();
    TavroNativeGame::TavroPicaDecodedDrawState state;
    TavroNativeGame::TavroPicaGeneratedFragmentShader shader;
};

// Every stage passes the previous result on; stage 0 reads `source` (3: texture 0, 0: primary colour).
std::unique_ptr<FragmentProgram> GenerateFragment(std::uint32_t source, std::uint8_t texture0Type) {
    auto f = std::make_unique<FragmentProgram>();
    auto& r = f->packet->registers;
    // The texture unit is likewise described twice, enable and type in the registers and again in
    // the decoded state, so that the generator sees a consistent draw.
    r[0x080] |= 1u;
    f->state.textures[0].enabled = true;
    r[0x083] = static_cast<std::uint32_t>(texture0Type) << 28;
    f->state.textures[0].type = texture0Type;
    for (const std::size_t base : {0x0C0, 0x0C8, 0x0D0, 0x0D8, 0x0F0, 0x0F8}) {
        r[base] = 0x000F000Fu;
        r[base + 1] = 0;
        r[base + 2] = 0;
    }
    // Has to follow the loop, which writes the same register for stage 0. The source goes into
    // both halves of the word: 3 gives 0x00030003.
    r[0x0C0] = source | (source << 16);
    std::string error;
    EXPECT_TRUE(TavroNativeGame::GenerateTavroPicaFragmentShader(*f->packet, f->state, f->shader, &error,
                                                                 TavroNativeGame::TavroPicaShaderBuildPurpose::LiveDraw,
                                                                 TavroNativeGame::TavroPicaTevMode::Specialized))
        << error;
    return f;
}

// Route 0 selected (c32.w = c33.x), not procedural (c30.z apart from c31), the window on (b5, b6).
Snapshot HookRouteUniforms() {
    Snapshot snapshot;
    snapshot.Bool(5).Bool(6);
    snapshot.Reg(10, {2.0f, 0.5f, 0.25f, 0.25f}).Reg(11, {0.0f, 1.0f, 0.0f, 0.5f});
    snapshot.Component(14, 0, 0.5f).Component(15, 1, 1.0f);
    // c30.z is 1 and c31 starts with 2 and 3, so nothing matches and the draw is not procedural.
    // In the same way c32.w = 4 matches c33.x = 4 but not c33.y = 5, which selects one route only.
    snapshot.Component(30, 2, 1.0f).Reg(31, {2.0f, 3.0f, 0.0f, 0.0f});
    snapshot.Component(32, 3, 4.0f).Reg(33, {4.0f, 5.0f, 0.0f, 0.0f});
    return snapshot;
}

TEST(PicaGrassTextureCoordinates, GeneratedTexturedDrawDecodesByTheHookRoute) {
    const auto vertex = GenerateVertex(TextureMatrixProgram(true));
    const auto fragment = GenerateFragment(3, 0);
    ASSERT_NE(vertex->shader.temporal_program, nullptr);
    const PicaVertexShaderHookLayout& layout = vertex->shader.temporal_program->hook_layout;
    // Decoding by layout depends on the layout belonging to exactly this text, so this is checked
    // first; a mismatch would look like an ineligible program.
    ASSERT_TRUE(layout.ValidFor(vertex->shader.source));
    ASSERT_TRUE(layout.texture_coordinates[0].Available());
    ASSERT_TRUE(fragment->shader.hook_layout.ValidFor(fragment->shader.source));

    const std::string& vs = vertex->shader.source;
    const std::string& fs = fragment->shader.source;
    const PicaShaderHookLayout* fl = &fragment->shader.hook_layout;
    const Snapshot good = HookRouteUniforms();
    const PicaGrassTextureCoordinateTransform t =
        DecodePicaGrassTextureCoordinateTransform(vs, fs, good.bytes, 5, &layout, fl);
    ASSERT_EQ(t.eligibility, 0) << PicaGrassTextureCoordinateEligibilityName(t.eligibility);
    // s = c14.x, offset c15.y: (s c10.x, s c10.y, (c10.z + c10.w) o, -s c11.x, -s c11.y, 1 - (c11.z + c11.w) o).
    EXPECT_EQ(t.m, (std::array<float, 6>{1.0f, 0.25f, 0.5f, -0.0f, -0.5f, 0.5f}));

    // Without the layout the text route reads our generator's text, which lacks its lines: the
    // generator multiplies through sanitize_mul and samples through pica_sample_texture0, so only
    // the layouts can accept its programs.
    EXPECT_EQ(DecodePicaGrassTextureCoordinateTransform(vs, fs, good.bytes, 5, nullptr, fl).eligibility, 1);
    EXPECT_EQ(DecodePicaGrassTextureCoordinateTransform(vs, fs, good.bytes, 5, &layout, nullptr).eligibility, 2);
    EXPECT_EQ(vs.find("reg_tmp3.x = dot(uniforms.f[10].xyzw"), std::string::npos);
    EXPECT_EQ(fs.find("texture(pica_texture0"), std::string::npos);
    // A layout recorded for another text is no route either.
    EXPECT_EQ(DecodePicaGrassTextureCoordinateTransform(vs + " ", fs, good.bytes, 5, &layout, fl).eligibility, 1);

    std::vector<std::uint8_t> shortSnapshot = good.bytes;
    shortSnapshot.resize(1615);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> uniforms;
        std::uint8_t location;
        int expected;
    };
    // Location 5 is the attribute read by the selected route, so 2 fails as another attribute.
    // Setting c31.y to 1 makes it match c30.z, and setting c33.y to 4 makes c32.w match both
    // routes. A zero scale is refused with the same code as an infinite entry.
    const std::vector<Case> cases = {
        {"other attribute", good.bytes, 2, 6},
        {"1615 bytes", shortSnapshot, 5, 3},
        {"b5 clear", Snapshot(good).Bool(5, false).bytes, 5, 4},
        {"procedural", Snapshot(good).Component(31, 1, 1.0f).bytes, 5, 5},
        {"both routes selected", Snapshot(good).Component(33, 1, 4.0f).bytes, 5, 6},
        {"route boolean clear", Snapshot(good).Bool(6, false).bytes, 5, 6},
        {"zero scale", Snapshot(good).Component(14, 0, 0.0f).bytes, 5, 7},
        {"infinite row", Snapshot(good).Component(10, 0, std::numeric_limits<float>::infinity()).bytes, 5, 7},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DecodePicaGrassTextureCoordinateTransform(vs, fs, c.uniforms, c.location, &layout, fl).eligibility,
                  c.expected)
            << c.name;
    }
}

TEST(PicaGrassTextureCoordinates, GeneratedProgramsOutsideTheAffineCase) {
    const Snapshot good = HookRouteUniforms();
    // The fragment program is one the decoder accepts, so the results of 1 below come from the
    // vertex side.
    const auto fragment = GenerateFragment(3, 0);
    const PicaShaderHookLayout* fl = &fragment->shader.hook_layout;

    // Without the boolean guard the generator records no texture-coordinate hook.
    const auto unguarded = GenerateVertex(TextureMatrixProgram(false));
    ASSERT_NE(unguarded->shader.temporal_program, nullptr);
    const PicaVertexShaderHookLayout& bare = unguarded->shader.temporal_program->hook_layout;
    ASSERT_TRUE(bare.ValidFor(unguarded->shader.source));
    EXPECT_FALSE(bare.texture_coordinates[0].Available());
    EXPECT_EQ(DecodePicaGrassTextureCoordinateTransform(unguarded->shader.source, fragment->shader.source, good.bytes,
                                                        5, &bare, fl)
                  .eligibility,
              1);

    // A usable hook whose flag word lacks the texture-coordinate bit.
    const auto vertex = GenerateVertex(TextureMatrixProgram(true));
    // The layout is copied so that only its flag word changes; the hook itself remains usable,
    // which shows that the flag is required in addition to it.
    PicaVertexShaderHookLayout flagless = vertex->shader.temporal_program->hook_layout;
    flagless.flags &= ~Fast::Renderer3ds::PicaVertexHookFlag::kTextureCoordinates;
    EXPECT_EQ(DecodePicaGrassTextureCoordinateTransform(vertex->shader.source, fragment->shader.source, good.bytes, 5,
                                                        &flagless, fl)
                  .eligibility,
              1);

    // Projective unit 0, or a program that samples no texture, is not plain sampling of coordinate 0.
    const PicaVertexShaderHookLayout& layout = vertex->shader.temporal_program->hook_layout;
    for (const auto& [source, type] : {std::pair<std::uint32_t, std::uint8_t>{3, 3}, {0, 0}}) {
        const auto other = GenerateFragment(source, type);
        // The layout is confirmed valid first, so the result 2 comes from how the program samples
        // and not from a layout that does not fit its text.
        ASSERT_TRUE(other->shader.hook_layout.ValidFor(other->shader.source));
        EXPECT_EQ(DecodePicaGrassTextureCoordinateTransform(vertex->shader.source, other->shader.source, good.bytes, 5,
                                                            &layout, &other->shader.hook_layout)
                      .eligibility,
                  2)
            << "source " << source << " type " << int{type};
    }
}

}  // namespace
