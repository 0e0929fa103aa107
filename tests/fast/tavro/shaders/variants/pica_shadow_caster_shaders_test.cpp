// Shadow caster programs spliced from generated vertex and fragment programs, and the directional
// receiver's declarations, block layout and instrumentation.

#include "fast/tavro/shaders/variants/pica_shadow_caster_shaders.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "fast/pica/pica_directional_shadow_receiver_uniforms.h"
#include "fast/tavro/shaders/variants/pica_shadow_receiver_shaders.h"
#include "generated_fragment_support.h"
#include "tavro_native/shader/vertex/tavro_pica_vertex_shader.h"
#include "tavro_pica_vertex_shader_fixtures.h"
#include "tavro_test/glsl_compiler.h"
#include "tavro_test/spirv_in_process.h"

namespace Fast::Tavro {
namespace {

using Renderer3ds::PicaShaderHookLayout;
using Renderer3ds::PicaVertexShaderHookLayout;

// The expected keys are derived from this value, by XOR with a tag for the casters and by a
// byte-wise hash for the receiver. Its eight bytes all differ, so a hash that took them in another
// order would be noticed.
constexpr std::uint64_t kKey = 0x0123456789ABCDEFull;

// glslangValidator -V and spirv-val both accept the text.
void ExpectValid(const std::string& source, tavro_test::GlslStage stage, const std::string& what) {
    const auto result = tavro_test::RunGlslangValidator(source, stage);
    EXPECT_EQ(result.exit_code, 0) << what << "\n" << result.output << "\n" << source;
    std::string problems;
    const auto words = tavro_test::CompileGlslInProcess(source, stage, problems);
    // ASSERT leaves this helper, not the calling test, so a text that fails to compile skips the
    // SPIR-V validation below while the caller carries on with its next program.
    ASSERT_TRUE(problems.empty()) << what << "\n" << problems;
    EXPECT_EQ(tavro_test::ValidateSpirvInProcess(words), "") << what;
}

// The layout holds byte offsets into `source`, so the two belong together: a test that edits the
// text without the layout gets a refusal, not a caster.
struct VertexProgram {
    std::string name;
    std::string source;
    PicaVertexShaderHookLayout layout;
};

// Output map entries: position, colour, texture coordinate 0 and the view vector when asked for.
VertexProgram GenerateVertex(const std::string& name, bool textured, bool skinned) {
    using namespace tavro_test::pica;
    ProgramBuilder program;
    const std::uint32_t all = program.Descriptor({});
    if (skinned) {
        // A bone-like transform: four dot products against float registers.
        for (std::uint32_t c = 0; c < 4; ++c) program.Emit(Arith(Op::Dp4, Out(0), Uni(20 + c), In(0), all));
    } else {
        program.Emit(Arith(Op::Mov, Out(0), In(0), 0, all));
    }
    program.Emit(Arith(Op::Mov, Out(1), In(1), 0, all));
    program.Emit(Arith(Op::Mov, Out(2), In(2), 0, all));
    program.Emit(Arith(Op::Mov, Out(3), In(3), 0, all));
    program.Emit(Flow(Op::End));
    auto draw = pica_vertex_test::MakeDraw(program, skinned ? 9 : 6);
    // One bit for each of the four output registers written above, o0 to o3; the four map entries
    // below follow the same order.
    draw.SetOutputMask(0xF);
    draw.SetOutputMap(0, 0, 1, 2, 3);
    draw.SetOutputMap(1, 8, 9, 10, 11);
    // 31 stands where a component feeds no semantic. The untextured program still writes o2 but
    // maps none of it, so both forms run the same instructions and differ in what leaves the
    // vertex stage.
    draw.SetOutputMap(2, textured ? 12 : 31, textured ? 13 : 31, 31, 31);
    draw.SetOutputMap(3, 18, 19, 20, 31);
    TavroNativeGame::TavroPicaGeneratedVertexShader shader;
    std::string error;
    // ASSERT_TRUE needs a void function, so a failed generation is recorded here with the
    // generator's message and does not end the function.
    EXPECT_TRUE(TavroNativeGame::GenerateTavroPicaVertexShader(draw.packet, draw.decoded, shader, &error)) << error;
    VertexProgram out{name, shader.source, shader.temporal_program->hook_layout};
    // The skeleton bytes are put in by hand after generation, so the caster builders also meet a
    // layout that carries skeleton data. Neither the source nor the splice offsets change with
    // them.
    if (skinned) out.layout.skeleton.bytes = {1, 3, 4, 20, 3, 2, 5, 2};
    return out;
}

// The programs are generated on the first call and shared by the tests after that, so callers must
// copy one before changing it. The order counts too: VertexCasterStatuses takes element 0, the
// untextured program.
const std::vector<VertexProgram>& VertexPrograms() {
    static const std::vector<VertexProgram> programs{GenerateVertex("untextured", false, false),
                                                     GenerateVertex("textured", true, false),
                                                     GenerateVertex("skinned", true, true)};
    return programs;
}

using CasterBuilder = PicaShadowShaderText (*)(std::string_view, std::uint64_t, const PicaVertexShaderHookLayout&);

// Both builders have the same signature, so each vertex test runs once per kind. The tag is what
// the builder XORs into the program's key, and pushBlock is a name that must turn up in the
// declarations it inserts.
struct CasterKind {
    const char* name;
    CasterBuilder build;
    std::uint64_t tag;
    const char* pushBlock;
};
const CasterKind kCasterKinds[] = {
    {"directional", BuildPicaDirectionalShadowCasterShader, 0x56534d5041474532ull, "TavroVirtualShadowPage"},
    {"point", BuildPicaPointShadowCasterShader, 0x50545348444f5731ull, "TavroPointShadowFace"},
};

// A vertex caster is the original text with two inserts: source[0, P3), declarations, source[P3,
// P5), statements, source[P5, end). The test cuts the result at those seams and compares the three
// original pieces byte for byte.
TEST(PicaShadowCasterShaders, VertexCastersKeepTheProgramAroundTheirSplices) {
    for (const CasterKind& kind : kCasterKinds) {
        for (const VertexProgram& program : VertexPrograms()) {
            const std::string what = std::string(kind.name) + " " + program.name;
            // Without the view vector the builder answers status 3 and an empty text, so this is
            // checked on the input before the splice is examined.
            ASSERT_NE(program.layout.flags & Renderer3ds::PicaVertexHookFlag::kViewVector, 0u) << what;
            const PicaShadowShaderText caster = kind.build(program.source, kKey, program.layout);
            ASSERT_EQ(caster.status, 0) << what;
            EXPECT_EQ(caster.key, kKey ^ kind.tag) << what;
            // The points are numbered from one and the array from zero: P3 is offsets[2] and P5 is
            // offsets[4].
            const std::size_t p3 = program.layout.offsets[2];
            const std::size_t p5 = program.layout.offsets[4];
            const std::string_view source = program.source;
            const std::string_view text = caster.source;
            EXPECT_EQ(text.substr(0, p3), source.substr(0, p3)) << what;
            // The inserted declarations have no known length, so the middle piece is searched for,
            // starting at P3. With P3 = 100, P5 = 400 and 50 bytes of declarations it is found at
            // 150.
            const std::size_t middle = text.find(source.substr(p3, p5 - p3), p3);
            ASSERT_NE(middle, std::string_view::npos) << what;
            const std::string_view declarations = text.substr(p3, middle - p3);
            EXPECT_NE(declarations.find("binding=30,std140) uniform TavroDirectionalShadowTransform"), std::string::npos);
            EXPECT_NE(declarations.find(kind.pushBlock), std::string::npos) << what;
            // The tail is measured from the end of the text, because both inserts have shifted it
            // by then.
            EXPECT_EQ(text.substr(text.size() - (source.size() - p5)), source.substr(p5)) << what;
            // What lies between the middle piece and the tail is the second insert. Continuing the
            // example with a 500-byte source and 30 bytes of statements, the text has 580 bytes;
            // the insert starts at 150 + 300 = 450 and its length is 580 - 100 - 150 - 300 = 30.
            const std::string_view statements = text.substr(middle + (p5 - p3), text.size() - (source.size() - p5) - middle - (p5 - p3));
            // The caster takes its position from the negated view vector instead of the program's
            // own clip position, which is why a program without that output cannot be used.
            EXPECT_NE(statements.find("vec4(-pica_view, 1.0)"), std::string::npos) << what;
            ExpectValid(caster.source, tavro_test::GlslStage::Vertex, what);
        }
    }
}

// Each case makes one change to a good program and expects one status: 1 for an empty source, 2
// for a layout that does not fit the text, 3 for a missing view vector.
TEST(PicaShadowCasterShaders, VertexCasterStatuses) {
    const VertexProgram& program = VertexPrograms()[0];
    struct Case {
        const char* name;
        std::function<void(std::string&, PicaVertexShaderHookLayout&)> change;
        std::uint8_t status;
    };
    // An empty source also has the wrong length, yet it must give 1 and not 2, so emptiness has to
    // be tested before the layout. The last case leaves the offsets intact and therefore gets as
    // far as 3.
    const Case cases[] = {
        {"empty source", [](auto& s, auto&) { s.clear(); }, 1},
        {"length differs", [](auto& s, auto&) { s += "\n"; }, 2},
        {"version 9", [](auto&, auto& l) { l.version = 9; }, 2},
        {"P1 and P2 differ", [](auto&, auto& l) { l.offsets[1] += 1; }, 2},
        {"P4 before P3", [](auto&, auto& l) { l.offsets[3] = l.offsets[2] - 1; }, 2},
        {"P5 absent", [](auto&, auto& l) { l.offsets[4] = Renderer3ds::kPicaVertexOffsetUnset; }, 2},
        {"no view vector", [](auto&, auto& l) { l.flags &= ~Renderer3ds::PicaVertexHookFlag::kViewVector; }, 3},
    };
    for (const CasterKind& kind : kCasterKinds) {
        for (const Case& c : cases) {
            // `program` refers to the shared static list, so the change is made on copies; editing
            // it in place would spoil later cases and tests.
            std::string source = program.source;
            PicaVertexShaderHookLayout layout = program.layout;
            c.change(source, layout);
            const PicaShadowShaderText caster = kind.build(source, kKey, layout);
            EXPECT_EQ(caster.status, c.status) << kind.name << " " << c.name;
            EXPECT_TRUE(caster.source.empty()) << kind.name << " " << c.name;
        }
    }
}

struct FragmentProgram {
    std::string source;
    PicaShaderHookLayout layout;
};

// Texture 0 through the combiners, alpha-tested against 128.
FragmentProgram AlphaTested() {
    FragmentProgram program;
    program.source = fragment_shader_test::GenerateFragment(
        [](fragment_shader_test::Fixture& f) {
            f.EnableUnit(0);
            f.PassThrough(3);
            // The three parts give 1 + 80 + 32768 = 0x8051: the enable bit, the compare function
            // from bit 4 and the reference value 128 in bits 8 to 15.
            f.Reg(0x104) = 1u | (5u << 4) | (128u << 8);
        },
        &program.layout);
    return program;
}

// Inserts `text` at byte `at`, moving the layout's offsets behind it.
void Insert(FragmentProgram& program, std::uint64_t at, const std::string& text) {
    // An edit made through this function leaves text and layout in step, so a refusal that follows
    // comes from what was inserted and not from a stale layout.
    program.source.insert(at, text);
    auto& l = program.layout;
    for (std::uint64_t* offset : {&l.main_offset, &l.body_offset, &l.lighting_offset, &l.depth_line_offset,
                                  &l.color_line_offset, &l.main_end_offset, &l.lighting_end_offset}) {
        // An offset equal to `at` moves as well, so it still points at the same text: 20 bytes
        // inserted at 300 turn 300 into 320 and leave 299 alone. The "none" marker is skipped,
        // since adding to it would make an absent point look present.
        if (*offset != Renderer3ds::kPicaShaderOffsetNone && *offset >= at) *offset += text.size();
    }
    // Without the new size the builder would stop at the length check with status 2.
    l.source_size = program.source.size();
}

TEST(PicaShadowCasterShaders, AlphaCasterKeepsTheAlphaTestAndWritesNoColour) {
    const FragmentProgram program = AlphaTested();
    // Checking the input first separates a generator that no longer emits the alpha test from a
    // builder that loses it.
    ASSERT_NE(program.source.find("discard"), std::string::npos);
    const PicaShadowShaderText caster = BuildPicaShadowCasterAlphaFragmentShader(program.source, kKey, program.layout);
    ASSERT_EQ(caster.status, 0);
    EXPECT_EQ(caster.key, kKey ^ 0x56534d414c504832ull);
    EXPECT_NE(caster.source.find("discard"), std::string::npos);
    // With no colour output and no write to gl_FragDepth, the fragment stage does nothing but
    // discard, and the surviving fragments keep their rasterised depth.
    EXPECT_EQ(caster.source.find("out vec4 pica_color"), std::string::npos);
    EXPECT_EQ(caster.source.find("pica_z_over_w"), std::string::npos);
    EXPECT_EQ(caster.source.find("gl_FragDepth"), std::string::npos);
    EXPECT_NE(caster.source.find("pica_texture0_sampler"), std::string::npos);  // render-interface form
    ExpectValid(caster.source, tavro_test::GlslStage::Fragment, "alpha caster");
}

// The alpha test lies between lighting_end_offset and depth_line_offset, which must be in that
// order and no later than main_end_offset. A missing start is status 2, a missing end 4, a colour
// declaration that cannot be removed 6, and a failed render-interface conversion 5.
TEST(PicaShadowCasterShaders, AlphaCasterStatuses) {
    // This must stay byte for byte what the generator emits, because a case below searches the
    // generated text for it and replaces what it finds.
    constexpr std::string_view kColor = "layout(location=0) out vec4 pica_color;";
    struct Case {
        const char* name;
        std::function<void(FragmentProgram&)> change;
        std::uint8_t status;
    };
    const Case cases[] = {
        {"empty source", [](auto& p) { p.source.clear(); }, 1},
        {"version 9", [](auto& p) { p.layout.version = 9; }, 2},
        {"length differs", [](auto& p) { p.source += "\n"; }, 2},
        {"contract not analysed", [](auto& p) { p.layout.output_contract.status = 0; }, 2},
        {"conflicting outputs", [](auto& p) { p.layout.output_contract.conflicting_outputs = 1; }, 2},
        {"no alpha-test start", [](auto& p) { p.layout.lighting_end_offset = Renderer3ds::kPicaShaderOffsetNone; }, 2},
        {"no alpha-test end", [](auto& p) { p.layout.depth_line_offset = Renderer3ds::kPicaShaderOffsetNone; }, 4},
        {"alpha-test end before its start", [](auto& p) { p.layout.depth_line_offset = p.layout.lighting_end_offset - 1; }, 2},
        {"alpha-test end after main", [](auto& p) { p.layout.depth_line_offset = p.layout.main_end_offset + 1; }, 2},
        {"two colour declarations", [&](auto& p) { Insert(p, 0, std::string(kColor) + "\n"); }, 6},
        {"a second output location", [](auto& p) { p.layout.output_contract.output_locations = 3; }, 6},
        {"colour declared after the alpha test",
         [&](auto& p) {
             // The declaration is overwritten with the same number of spaces, so no offset moves.
             // Inserting it again at the end of main leaves exactly one declaration, now behind
             // the alpha test, and the layout still fits; the refusal is therefore 6 and not 2.
             const std::size_t at = p.source.find(kColor);
             p.source.replace(at, kColor.size(), std::string(kColor.size(), ' '));
             Insert(p, p.layout.main_end_offset, std::string(kColor));
         },
         6},
        {"render-interface form fails",
         [](auto& p) { Insert(p, 0, "layout(set=0,binding=2) uniform sampler2D pica_texture1;\n"); }, 5},
    };
    for (const Case& c : cases) {
        // A fresh program for each case, since the changes edit text and layout in place.
        FragmentProgram program = AlphaTested();
        c.change(program);
        const PicaShadowShaderText caster = BuildPicaShadowCasterAlphaFragmentShader(program.source, kKey, program.layout);
        EXPECT_EQ(caster.status, c.status) << c.name;
        EXPECT_TRUE(caster.source.empty()) << c.name;
    }
}

// ---- Receiver ----

const std::string kFragmentPrefix = "#version 450\nlayout(location=6) in vec3 pica_view;\nlayout(location=0) out vec4 color;\n";
// Both entry points are called, so neither goes uncompiled. pica_vsm_visibility yields one float,
// and the other call supplies the remaining three components of the vec4.
const std::string kFragmentMain =
    "void main() {\n    color = vec4(tavro_directional_shadow_visibility(vec3(0.0, 0.0, 1.0)),"
    " pica_vsm_visibility(pica_view, dFdx(pica_view), dFdy(pica_view), vec3(0.0)));\n}\n";

// The declarations use pica_view without declaring it, so the including shader must do so first:
// as an input in the fragment stage, as a plain global in the compute stage. Compute also passes
// zero vectors where the fragment shader passes dFdx and dFdy.
TEST(PicaShadowReceiverShaders, DeclarationsCompileWithAndWithoutLayoutAtlases) {
    const std::string declarations(PicaDirectionalShadowLightingDeclarations());
    EXPECT_EQ(PicaDirectionalShadowLightingDeclarations(), declarations);
    ExpectValid(kFragmentPrefix + declarations + kFragmentMain, tavro_test::GlslStage::Fragment, "fragment");
    ExpectValid("#version 450\n#define PICA_VSM_LAYOUT_ATLASES\nlayout(local_size_x = 8) in;\nvec3 pica_view = vec3(0.0);\n" +
                    declarations +
                    "layout(set=0,binding=1,std430) buffer Out { float v[]; } o;\n"
                    "void main() { o.v[gl_LocalInvocationIndex] = pica_vsm_visibility(vec3(1.0), vec3(0.0), vec3(0.0), vec3(0.0)); }\n",
                tavro_test::GlslStage::Compute, "compute with layout atlases");
    EXPECT_NE(declarations.find("layout(set=0,binding=10) uniform sampler2D pica_vsm_atlas;"), std::string::npos);
    EXPECT_NE(declarations.find("layout(set=0,binding=29) uniform sampler2D pica_contact_shadow;"), std::string::npos);
}

// The C++ packer writes the block by byte offset, so its constants have to agree with the layout
// the GLSL compiler works out. This test reads the compiler's reflection listing and compares the
// two.
TEST(PicaShadowReceiverShaders, ReflectedBlockMatchesThePacker) {
    namespace at = PicaVirtualShadowReceiverOffset;
    // -q prints the reflection of the linked program. kFragmentMain calls the lookup functions,
    // which keeps the block in use and so in the listing.
    const auto result = tavro_test::RunGlslangValidator(
        kFragmentPrefix + std::string(PicaDirectionalShadowLightingDeclarations()) + kFragmentMain,
        tavro_test::GlslStage::Fragment, {"-q"});
    ASSERT_EQ(result.exit_code, 0) << result.output;
    // Lines of the form "<name>: offset <n>, type ..., size <n>, ...".
    std::map<std::string, std::string> lines;
    // A last line without a newline ends at the size of the text; `from` then becomes size + 1 and
    // the loop stops.
    std::size_t from = 0;
    while (from < result.output.size()) {
        std::size_t end = result.output.find('\n', from);
        if (end == std::string::npos) end = result.output.size();
        const std::string line = result.output.substr(from, end - from);
        if (const std::size_t colon = line.find(": offset "); colon != std::string::npos) {
            // The value starts at the word "offset": "A.b: offset 16, size 1" is stored under
            // "A.b" as "offset 16, size 1", so field() can find the offset like any other name.
            lines[line.substr(0, colon)] = line.substr(colon + 2);
        }
        from = end + 1;
    }
    // Reads the number after `name` and a space; stol stops at the comma. A missing name gives -2,
    // distinct from the -1 that glslang prints for a property that does not apply.
    const auto field = [](const std::string& text, const std::string& name) -> long {
        const std::size_t at = text.find(name + " ");
        return at == std::string::npos ? -2 : std::stol(text.substr(at + name.size() + 1));
    };
    // This has to come before the lookups below, because operator[] would quietly add an empty
    // entry for a missing block.
    ASSERT_EQ(lines.count("PicaVirtualShadowReceiver"), 1u) << result.output;
    EXPECT_EQ(field(lines["PicaVirtualShadowReceiver"], "size"), long(kPicaDirectionalShadowReceiverBytes));
    EXPECT_EQ(field(lines["PicaVirtualShadowReceiver"], "binding"), 12);

    const std::string prefix = "PicaVirtualShadowReceiver.";
    std::map<std::string, std::size_t> seen;
    for (const auto& [name, text] : lines) {
        if (name.rfind(prefix, 0) != 0) continue;
        const std::string member = name.substr(prefix.size());
        seen[member] = static_cast<std::size_t>(field(text, "offset"));
        // Reflection gives offsets within the first element of `layouts`, so the stride is
        // compared as well; together they fix the position of members in later elements.
        if (member.rfind("layouts.", 0) == 0) {
            EXPECT_EQ(field(text, "topLevelArrayStride"), long(at::kLayoutStride)) << member;
        }
    }
    const std::map<std::string, std::size_t> expected{
        {"shadow_state", at::kShadowState},
        {"receiver", at::kReceiver},
        {"extent", at::kExtent},
        {"dissolve", at::kDissolve},
        {"contact_projection", at::kContactProjection},
        {"layouts.input_to_light", at::kLayouts + at::kInputToLight},
        {"layouts.camera_light", at::kLayouts + at::kCameraLight},
        {"layouts.levels", at::kLayouts + at::kLevels},
        {"layouts.page_table", at::kLayouts + at::kPageTable},
    };
    // Comparing whole maps also catches a member that was added to or dropped from the GLSL block,
    // not just one that moved.
    EXPECT_EQ(seen, expected) << result.output;
}

// An independent computation of the receiver key: XOR a byte in, multiply by the 64-bit FNV prime,
// wrap modulo 2^64. The key goes in low byte first (0xEF for kKey), then the label, then 1 for
// kind 3 or 0 otherwise. A change of order or label changes every key.
std::uint64_t ReceiverKey(std::uint64_t key, std::uint8_t kind) {
    std::uint64_t h = 0x14650fb0739d0383ull;
    const auto fold = [&](std::uint8_t b) { h = (h ^ b) * 0x100000001b3ull; };
    for (int i = 0; i < 8; ++i) fold(static_cast<std::uint8_t>(key >> (8 * i)));
    for (const char c : std::string_view("TAVRO_PICA_VIRTUAL_SHADOW_LIGHTING_V10")) fold(static_cast<std::uint8_t>(c));
    fold(kind == 3 ? 1 : 0);
    return h;
}

TEST(PicaShadowReceiverShaders, InstrumentationKindsAndKeys) {
    PicaShaderHookLayout lit;
    fragment_shader_test::GenerateFragment(fragment_shader_test::FragmentLit, &lit);
    PicaShaderHookLayout plain;
    fragment_shader_test::GenerateFragment([](fragment_shader_test::Fixture& f) { f.PassThrough(0); }, &plain);

    // When switched off, the builder hands the key back unchanged with no text, so the program
    // keeps its identity.
    const PicaShadowShaderText off = BuildPicaDirectionalShadowLightingInstrumentation(kKey, false, lit);
    EXPECT_EQ(off.status, 0);
    EXPECT_EQ(off.key, kKey);
    EXPECT_TRUE(off.source.empty());

    // Here a non-zero status is not a failure as it is for the casters: 3 is the kind for a lit
    // program, 2 for one without lighting, and 1 means refused.
    const PicaShadowShaderText kind3 = BuildPicaDirectionalShadowLightingInstrumentation(kKey, true, lit);
    const PicaShadowShaderText kind2 = BuildPicaDirectionalShadowLightingInstrumentation(kKey, true, plain);
    EXPECT_EQ(kind3.status, 3);
    EXPECT_EQ(kind2.status, 2);
    EXPECT_EQ(kind3.key, ReceiverKey(kKey, 3));
    EXPECT_EQ(kind2.key, ReceiverKey(kKey, 2));
    EXPECT_NE(kind3.key, kind2.key);
    EXPECT_EQ(kind3.source, PicaDirectionalShadowLightingDeclarations());

    struct Case {
        const char* name;
        std::function<void(PicaShaderHookLayout&)> change;
    };
    // Every case starts from `plain`, which is accepted as kind 2 above, so a status of 1 comes
    // from the one change made.
    const Case refusals[] = {
        {"version 9", [](auto& l) { l.version = 9; }},
        {"no lighting point", [](auto& l) { l.lighting_offset = Renderer3ds::kPicaShaderOffsetNone; }},
        {"main end past the text", [](auto& l) { l.main_end_offset = l.source_size + 1; }},
        {"no rounded primary", [](auto& l) { l.flags &= ~0x800u; }},
        {"no primary colour", [](auto& l) { l.flags &= ~0x100u; }},
    };
    for (const Case& c : refusals) {
        PicaShaderHookLayout layout = plain;
        c.change(layout);
        const PicaShadowShaderText refused = BuildPicaDirectionalShadowLightingInstrumentation(kKey, true, layout);
        EXPECT_EQ(refused.status, 1) << c.name;
        EXPECT_TRUE(refused.source.empty()) << c.name;
    }
}

}  // namespace
}  // namespace Fast::Tavro
