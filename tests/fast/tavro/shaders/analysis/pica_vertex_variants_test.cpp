// The vertex surface shader and the temporal vertex variants over generated vertex programs.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fast/tavro/shaders/variants/pica_temporal_vertex_variant.h"
#include "fast/tavro/shaders/variants/pica_vertex_surface_shader.h"
#include "tavro_native/shader/vertex/tavro_pica_vertex_shader.h"
#include "tavro_pica_vertex_shader_fixtures.h"
#include "tavro_test/glsl_compiler.h"

namespace {

using Fast::Renderer3ds::BuildPicaVertexSurfaceShader;
using Fast::Renderer3ds::PicaTemporalVertexProgramView;
using Fast::Renderer3ds::PicaVertexShaderHookLayout;
using Fast::Renderer3ds::PicaVertexSkeletonLayout;
using Fast::Renderer3ds::PicaVertexSurfaceLayout;
using Fast::Tavro::BuildPicaTemporalVertexVariant;
using Fast::Tavro::BuildPicaVertexInstrumentation;
using Fast::Tavro::kPicaSurfaceVertexKeySalt;
using Fast::Tavro::kPicaTemporalVertexKeySalt;
namespace Text = Fast::Renderer3ds::PicaVertexSurfaceText;

// Base key passed to every build here; expected variant keys are this value XORed with the salt of
// each part that was really included.
constexpr std::uint64_t kKey = 0x0123456789ABCDEFull;

// Keeps the generated shader beside a separate copy of its hook layout, so a test can alter the
// layout without touching the one stored in temporal_program.
struct Program {
    TavroNativeGame::TavroPicaGeneratedVertexShader shader;
    PicaVertexShaderHookLayout layout;
    PicaTemporalVertexProgramView View() const {
        // The view starts from the generator's own program data, and then the edited layout
        // replaces the original, so changes to `layout` show up only in views made after them.
        PicaTemporalVertexProgramView view(*shader.temporal_program);
        view.hook_layout = layout;
        return view;
    }
};

// A generated program with the transform and surface parts a recognised program would carry:
// projection 0, view 4, model 7, normal input 1; lighting boolean 9, tint boolean 15 on input 3.
Program Generated() {
    Program program;
    const auto draw = pica_vertex_test::PassThroughDraw();
    std::string error;
    EXPECT_TRUE(TavroNativeGame::GenerateTavroPicaVertexShader(draw.packet, draw.decoded, program.shader, &error))
        << error;
    // The generated layout is copied first because its offsets and text length describe the real
    // source; only the transform and surface bytes are replaced below.
    program.layout = program.shader.temporal_program->hook_layout;
    program.layout.transform.bytes = {1, 0, 4, 4, 3, 7, 3, 0, 1};
    auto& s = program.layout.surface.bytes;
    // Scalars are stored as a register followed by a component: 32, 1 is read as uniforms.f[32].y
    // and 40, 2 as uniforms.f[40].z. Bytes 13 and 14 are therefore the register and component of
    // the bone offset scale, 40 and 0, which UnavailableParts relies on.
    s = {0, 9, 30, 31, 15, 3, 32, 1, 33, 0, 80, 83, 86,
         // bone offset scale, bone weight scale, normal scale, unread, bone limit, comparisons 2 and 3
         40, 0, 40, 1, 40, 2, 255, 255, 41, 0, 41, 1, 41, 2};
    return program;
}

// Skinning boolean 3, multiple-bones boolean `multiple`, bone base register 20, index input 2,
// weight input 5.
PicaVertexSkeletonLayout Skeleton(std::uint8_t multiple, std::uint8_t bones) { return {{1, 3, multiple, 20, 3, 2, 5, bones}}; }

// The failure message carries the validator's output and the whole source, because the text is
// generated and exists in no file. The check is not fatal, so a caller's loop goes on to its other
// variants.
void ExpectCompiles(const std::string& source, const std::string& what) {
    const auto result = tavro_test::RunGlslangValidator(source, tavro_test::GlslStage::Vertex);
    EXPECT_EQ(result.exit_code, 0) << what << "\n" << result.output << "\n" << source;
}

TEST(PicaVertexSurfaceShader, TextHelpers) {
    // The three consecutive registers hold matrix rows, while the GLSL mat3 constructor takes
    // columns, hence the transpose. Base 7 uses registers 7, 8 and 9.
    EXPECT_EQ(Text::Matrix(7, false), "transpose(mat3(uniforms.f[7].xyz, uniforms.f[8].xyz, uniforms.f[9].xyz))");
    // With the second argument true each register is reached through pica_bone_offset, so this
    // text is only usable where the generated body has declared that variable.
    EXPECT_EQ(Text::Matrix(20, true),
              "transpose(mat3(get_offset_register(20, pica_bone_offset).xyz, get_offset_register(21, "
              "pica_bone_offset).xyz, get_offset_register(22, pica_bone_offset).xyz))");
    EXPECT_EQ(Text::Enabled(0), "((uniforms.b & 1u) != 0u)");
    // Boolean i is bit i of uniforms.b, so 15 gives 1 << 15 = 32768.
    EXPECT_EQ(Text::Enabled(15), "((uniforms.b & 32768u) != 0u)");
    // Booleans run from 0 to 15. An index beyond that, here 16 and 255, becomes the constant false
    // instead of a shift past the sixteen flags.
    EXPECT_EQ(Text::Enabled(16), "false");
    EXPECT_EQ(Text::Enabled(255), "false");
    // Components 0 to 3 map to x, y, z and w.
    EXPECT_EQ(Text::Scalar({95, 3}), "uniforms.f[95].w");
}

// Each case changes only the skeleton, looks for telling pieces of the body, and then compiles the
// finished shader, since matching pieces alone would not show that the declarations fit together.
TEST(PicaVertexSurfaceShader, BodiesForEachSkeleton) {
    struct Case {
        const char* name;
        PicaVertexSkeletonLayout skeleton;
        bool skinned;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    // The expected masks follow from the Skeleton bytes: skinning boolean 3 tests 1 << 3 = 8, and
    // multiple-bones boolean 4 tests 1 << 4 = 16. In the three-bone case the first bone is
    // unconditional and reads component x, while the third reads z and also needs the comparison
    // on uniforms.f[41]. With a limit of three, component w of the index input must not appear.
    const std::vector<Case> cases = {
        {"unskinned", PicaVertexSkeletonLayout::Absent(), false,
         {"        vec3 pica_source_normal = pica_input1.xyz;\n",
          "pica_surface_transform_normal(transpose(mat3(uniforms.f[7].xyz, uniforms.f[8].xyz, uniforms.f[9].xyz)), "
          "pica_source_normal);\n",
          "        pica_surface_tint = ((uniforms.b & 32768u) != 0u) ? pica_input3 * uniforms.f[32].y : vec4(1.0);\n"},
         {"pica_bone_offset"}},
        {"three bones", Skeleton(4, 3), true,
         {"        if (((uniforms.b & 8u) != 0u)) {\n            pica_source_normal *= uniforms.f[40].z;\n",
          "            bool pica_multiple_bones = ((uniforms.b & 16u) != 0u);\n",
          "            if (true) {\n                int pica_bone_offset = int(uniforms.f[40].x * pica_input2.x);\n",
          "            if (pica_multiple_bones) {\n",
          "            if (pica_multiple_bones && uniforms.f[41].y <= uniforms.f[41].x) {\n"
          "                int pica_bone_offset = int(uniforms.f[40].x * pica_input2.z);\n"
          "                float pica_bone_weight = pica_multiple_bones ? uniforms.f[40].y * pica_input5.z : 1.0;\n"},
         {"pica_input2.w"}},
        {"multiple bones never", Skeleton(255, 3), true, {"            bool pica_multiple_bones = false;\n"}, {}},
        // Index 16 is out of the skeleton's range: the skeleton is unavailable and the body unskinned.
        {"multiple-bones index 16", Skeleton(16, 3), false, {}, {"pica_bone_offset"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh program for each case keeps one skeleton from leaking into the next.
        Program program = Generated();
        program.layout.skeleton = c.skeleton;
        const auto surface = BuildPicaVertexSurfaceShader(program.layout);
        ASSERT_TRUE(surface.valid);
        // The zero start value of pica_corrected_normal marks the skinned path, so finding it
        // tells which of the two bodies was built.
        EXPECT_EQ(surface.body.find("pica_corrected_normal = vec3(0.0);") != std::string::npos, c.skinned);
        for (const std::string& text : c.present) EXPECT_NE(surface.body.find(text), std::string::npos) << text;
        for (const std::string& text : c.absent) EXPECT_EQ(surface.body.find(text), std::string::npos) << text;
        // The body must be one complete braced block at the indent of main's statements, which
        // keeps its local variables out of the scope of the code around it. Four spaces, a brace
        // and a newline make the six characters compared at both ends.
        EXPECT_EQ(surface.body.substr(0, 6), "    {\n");
        EXPECT_EQ(surface.body.substr(surface.body.size() - 6), "    }\n");

        // The surface body is compiled both by itself and together with the temporal code, because
        // the two add declarations and statements to the same source.
        for (const bool temporal : {false, true}) {
            const auto variant =
                BuildPicaVertexInstrumentation(program.shader.source, kKey, program.View(), temporal, true);
            ASSERT_EQ(variant.built, 1);
            EXPECT_EQ(variant.surface, 1);
            // A value of 1 says that the regions were taken from the view's hook offsets and not
            // found by scanning the text.
            EXPECT_EQ(variant.from_view, 1);
            ExpectCompiles(variant.source, std::string(c.name) + (temporal ? " temporal" : " surface only"));
        }
    }
}

// Each refusal starts from a copy of the good layout, so that a single defect explains the result.
TEST(PicaVertexSurfaceShader, UnavailableParts) {
    Program program = Generated();
    auto layout = program.layout;
    // Without a transform there are no matrices to carry the normal through, so the surface shader
    // is refused as a whole.
    layout.transform = Fast::Renderer3ds::PicaVertexTransformLayout::Absent();
    EXPECT_FALSE(BuildPicaVertexSurfaceShader(layout).valid);
    layout = program.layout;
    // Byte 1 is the lighting boolean, 9 in the good layout; 16 is the first index past the valid
    // range. Unlike the skeleton's multiple-bones boolean, it has no fallback to a constant.
    layout.surface.bytes[1] = 16;
    EXPECT_FALSE(BuildPicaVertexSurfaceShader(layout).valid);
    // An available skeleton needs the skinned-normal components...
    layout = program.layout;
    layout.skeleton = Skeleton(4, 2);
    // Byte 14 is the component of the bone offset scale, and 4 is one past w.
    layout.surface.bytes[14] = 4;
    const auto refused = BuildPicaVertexSurfaceShader(layout);
    EXPECT_FALSE(refused.valid);
    // A refused result carries no partial text, so neither half can end up in a shader without the
    // other.
    EXPECT_TRUE(refused.declarations.empty());
    EXPECT_TRUE(refused.body.empty());
    // ...which are not looked at without one.
    layout.skeleton = PicaVertexSkeletonLayout::Absent();
    // The bad component in byte 14 is still set here; only the skeleton was replaced since the
    // refusal.
    EXPECT_TRUE(BuildPicaVertexSurfaceShader(layout).valid);
}

// A program the vertex generator itself recognises: model c8, view c4 and projection c0 chained over
// v0, the normal v1 through the model, and a lighting branch under b3 with the tint v4 scaled by c50.y
// under b4.
TEST(PicaVertexSurfaceShader, RecognisedLitProgramGivesACompilingVariant) {
    using namespace tavro_test::pica;
    constexpr std::string_view kRows[4] = {"x", "y", "z", "w"};
    ProgramBuilder p;
    // Emits one instruction per matrix row: row r reads constant base + r and writes only
    // component r of the destination. With base 0 and four rows, c0 to c3 fill x, y, z and w.
    const auto chain = [&](Op op, std::uint32_t destination, std::uint32_t base, std::uint32_t source, int rows) {
        for (int row = 0; row < rows; ++row) {
            p.Emit(Arith(op, destination, Uni(base + row), source, p.Descriptor({.mask = kRows[row]})));
        }
    };
    // Position goes from v0 through c8 to c10 into r1, through c4 to c6 into r0, and through c0 to
    // c3 into o0. Each step must read the register the previous one wrote, as this chain is what
    // the generator has to recognise.
    chain(Op::Dp4, Tmp(1), 8, In(0), 3);
    chain(Op::Dp4, Tmp(0), 4, Tmp(1), 3);
    chain(Op::Dp4, Out(0), 0, Tmp(0), 4);
    // The normal takes the same model and view rows, but through three-component products, which
    // leave the translation in w out.
    chain(Op::Dp3, Tmp(2), 8, In(1), 3);
    chain(Op::Dp3, Tmp(3), 4, Tmp(2), 3);
    const std::uint32_t a = p.Here();
    // Branch targets count from this instruction at slot a. Two moves, three products, the inner
    // branch, the multiply, three moves, the compare and the Nop fill a + 1 to a + 12, so a + 13
    // is the End. Adding or removing an instruction in between means changing the target.
    p.Emit(FlowOnBool(Op::Ifu, 3, a + 13, 0));
    p.Emit(Arith(Op::Mov, Tmp(8), Uni(30), 0, p.Descriptor({})));
    p.Emit(Arith(Op::Mov, Tmp(9), Uni(31), 0, p.Descriptor({})));
    for (std::uint32_t k = 0; k < 3; ++k) {
        // With k from 0 to 2 the negated sources are c40, c43 and c46, each filling one component
        // of r10.
        p.Emit(Arith(Op::Dp3, Tmp(10), Uni(40 + 3 * k), Tmp(3), p.Descriptor({.mask = kRows[k], .negate1 = true})));
    }
    // The inner branch sits at a + 6 and guards only the multiply at a + 7, so its target is a +
    // 8.
    p.Emit(FlowOnBool(Op::Ifu, 4, a + 8, 0));
    p.Emit(Arith(Op::Mul, Tmp(11), Uni(50), In(4), p.Descriptor({.src1 = "yyyy"})));
    // Selector k moves the w component into slot k and leaves the other slots as they are.
    constexpr std::string_view kLightSelectors[3] = {"wyzw", "xwzw", "xyww"};
    for (std::uint32_t k = 0; k < 3; ++k) {
        p.Emit(Arith(Op::Mov, Tmp(12), Uni(40 + 3 * k), 0, p.Descriptor({.src1 = kLightSelectors[k]})));
    }
    p.Emit(Compare(0, 0, Uni(60), Tmp(13), p.Descriptor({.src1 = "xxxx"})));
    p.Emit(Flow(Op::Nop));
    p.Emit(Flow(Op::End));
    pica_vertex_test::VertexDraw draw = pica_vertex_test::MakeDraw(p, p.Here());
    draw.SetOutputMask(0x1);
    draw.SetOutputMap(0, 0, 1, 2, 3);

    TavroNativeGame::TavroPicaGeneratedVertexShader shader;
    std::string error;
    ASSERT_TRUE(TavroNativeGame::GenerateTavroPicaVertexShader(draw.packet, draw.decoded, shader, &error)) << error;
    // The view is used as generated, with no layout bytes written by the test, so both
    // availability checks below depend on the generator's own recognition.
    const PicaTemporalVertexProgramView view(*shader.temporal_program);
    ASSERT_TRUE(view.hook_layout.transform.Available());
    ASSERT_TRUE(view.hook_layout.surface.Available());
    const auto variant = BuildPicaVertexInstrumentation(shader.source, kKey, view, true, true);
    ASSERT_EQ(variant.built, 1);
    EXPECT_EQ(variant.from_view, 1);
    EXPECT_EQ(variant.surface, 1);
    // Each part of this line comes from the program above: b4 gives the mask 1 << 4 = 16, v4 gives
    // pica_input4, and the yyyy selector on c50 gives uniforms.f[50].y.
    EXPECT_NE(variant.source.find("        pica_surface_tint = ((uniforms.b & 16u) != 0u) ? pica_input4 * "
                                  "uniforms.f[50].y : vec4(1.0);\n"),
              std::string::npos);
    ExpectCompiles(variant.source, "recognised lit program");
}

TEST(PicaTemporalVertexVariant, TemporalTextAndKeys) {
    const Program program = Generated();
    const std::string& source = program.shader.source;
    const auto variant = BuildPicaVertexInstrumentation(source, kKey, program.View(), true, false);
    ASSERT_EQ(variant.built, 1);
    EXPECT_EQ(variant.from_view, 1);
    EXPECT_EQ(variant.temporal, 1);
    EXPECT_EQ(variant.surface, 0);
    // Only the temporal salt is applied, because the surface part was not requested.
    EXPECT_EQ(variant.key, kKey ^ kPicaTemporalVertexKeySalt);
    ExpectCompiles(variant.source, "temporal");
    const std::string& text = variant.source;
    // The first offset is where the program's own declarations end and the added interface begins.
    const auto& o = program.layout.offsets;
    // The program's own declarations come first and unchanged, then the fixed interface.
    EXPECT_EQ(text.compare(0, o[0], source, 0, o[0]), 0);
    const std::string_view block = "layout(set=0,binding=6,std140) uniform PicaPreviousVertexUniforms {\n";
    EXPECT_EQ(text.compare(o[0], block.size(), block), 0);
    // The previous body leaves its result in gl_Position, which is saved before the current body
    // overwrites it. Jitter is added last, to both positions, and is scaled by w so that it stays
    // a constant shift after the perspective divide.
    for (const char* expected :
         {"layout(push_constant) uniform TavroDrawState { vec4 rigid_motion; vec4 jitter; } tavro_draw;\n",
          "layout(location=7) out vec4 tavro_current_clip;\nlayout(location=8) out vec4 tavro_previous_clip;\n",
          "    vec4 tavro_previous_position = gl_Position;\n",
          "    gl_Position.xy += tavro_draw.jitter.xy * gl_Position.w;\n"
          "    tavro_previous_position.xy += tavro_draw.jitter.zw * tavro_previous_position.w;\n"
          "    tavro_current_clip = gl_Position;\n    tavro_previous_clip = tavro_previous_position;\n}\n"}) {
        EXPECT_NE(text.find(expected), std::string::npos) << expected;
    }
    // The previous body runs before the current one.
    EXPECT_LT(text.find("uniforms_previous.flip_viewport"), text.find("uniforms.flip_viewport", text.find("void main()")));
    EXPECT_EQ(text.substr(text.size() - 2), "}\n");

    // Surface only: no previous evaluation, only the surface salt.
    const auto surface = BuildPicaVertexInstrumentation(source, kKey, program.View(), false, true);
    ASSERT_EQ(surface.built, 1);
    EXPECT_EQ(surface.temporal, 0);
    EXPECT_EQ(surface.key, kKey ^ kPicaSurfaceVertexKeySalt);
    // Neither the previous uniforms nor the draw state may be mentioned, since a surface-only
    // variant declares no temporal interface.
    EXPECT_EQ(surface.source.find("uniforms_previous"), std::string::npos);
    EXPECT_EQ(surface.source.find("tavro_draw"), std::string::npos);
    const auto both = BuildPicaVertexInstrumentation(source, kKey, program.View(), true, true);
    // The salts combine by XOR, so the temporal, surface and combined variants of one program get
    // separate keys.
    EXPECT_EQ(both.key, kKey ^ kPicaTemporalVertexKeySalt ^ kPicaSurfaceVertexKeySalt);

    // Neither asked, or the surface shader invalid without temporal: nothing.
    EXPECT_EQ(BuildPicaVertexInstrumentation(source, kKey, program.View(), false, false).built, 0);
    auto no_surface = program.View();
    no_surface.hook_layout.surface = PicaVertexSurfaceLayout::Absent();
    // With the surface unavailable and temporal not requested there is nothing to add, so no
    // variant is built.
    EXPECT_EQ(BuildPicaVertexInstrumentation(source, kKey, no_surface, false, true).built, 0);
    // The temporal part does not depend on the surface. The variant is still built, and its key
    // leaves out the surface salt, so it describes what the text contains and not what was
    // requested.
    const auto temporal_only = BuildPicaVertexInstrumentation(source, kKey, no_surface, true, true);
    EXPECT_EQ(temporal_only.surface, 0);
    EXPECT_EQ(temporal_only.key, kKey ^ kPicaTemporalVertexKeySalt);
}

// Each view below is a copy of the good one with a single defect. The direct builder must refuse
// it, while the temporal builder falls back to scanning the source.
TEST(PicaTemporalVertexVariant, UnusableViewsAndTheScanFallback) {
    const Program program = Generated();
    const std::string& source = program.shader.source;
    std::vector<std::pair<const char*, PicaTemporalVertexProgramView>> views;
    auto length = program.View();
    // The recorded length has to equal the size of the source; one character of difference means
    // the offsets may belong to another text.
    length.hook_layout.text_length += 1;
    views.emplace_back("length differs", length);
    auto version = program.View();
    version.hook_layout.version = 9;
    views.emplace_back("version 9", version);
    auto flags = program.View();
    flags.hook_layout.flags &= ~0x4u;
    views.emplace_back("flag bit 2 clear", flags);
    auto globals = program.View();
    globals.hook_layout.offsets[1] += 1;
    views.emplace_back("unequal globals", globals);
    auto beyond = program.View();
    // Offset 4 is the closing brace of main, placed here one past the end of the source.
    beyond.hook_layout.offsets[4] = source.size() + 1;
    views.emplace_back("closing brace beyond the text", beyond);
    auto order = program.View();
    // Offsets must not run backwards: main, at index 2, has to come before its body, at index 3.
    order.hook_layout.offsets[2] = order.hook_layout.offsets[3] + 1;
    views.emplace_back("main after the body", order);
    auto previous = program.View();
    previous.previous_body = {};
    views.emplace_back("no previous body", previous);
    for (const auto& [name, view] : views) {
        SCOPED_TRACE(name);
        EXPECT_EQ(BuildPicaVertexInstrumentation(source, kKey, view, true, false).built, 0);
        const auto scanned = BuildPicaTemporalVertexVariant(source, kKey, &view);
        // The fallback succeeds for every defect, reports the scan through from_view, and yields
        // the same key as the view path would.
        ASSERT_EQ(scanned.built, 1);
        EXPECT_EQ(scanned.from_view, 0);
        EXPECT_EQ(scanned.key, kKey ^ kPicaTemporalVertexKeySalt);
    }
    // The scan locates the same regions and previous texts as the generator's view.
    const PicaTemporalVertexProgramView view = program.View();
    // A null view goes straight to the scan. Equal output means that the choice of path cannot
    // change the shader stored under a key.
    EXPECT_EQ(BuildPicaTemporalVertexVariant(source, kKey, nullptr).source,
              BuildPicaTemporalVertexVariant(source, kKey, &view).source);
    ExpectCompiles(BuildPicaTemporalVertexVariant(source, kKey, nullptr).source, "scanned");

    // Texts the scan cannot place.
    for (const char* text : {"void main() { }", "vec4 pica_output0 = vec4(0.0);\nvoid main() {", "vec4 pica_output0 = "
                             "vec4(0.0);\n} void main() {", "void main() { }\nvec4 pica_output0 = vec4(0.0);\n"}) {
        // In order: no output declaration, a main that is never closed, a closing brace that comes
        // only before main, and an output declared after main.
        EXPECT_EQ(BuildPicaTemporalVertexVariant(text, kKey, nullptr).built, 0) << text;
    }
}

}  // namespace
