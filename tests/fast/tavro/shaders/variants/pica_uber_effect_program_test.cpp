// The uber effect program over generated programs: every combination of the request's inputs
// compiles before and after the render-interface rewrite, and the text keeps its fixed shape.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "fast/tavro/shaders/analysis/pica_fragment_hook_analysis.h"
#include "fast/tavro/shaders/variants/pica_nri_fragment_shader_variant.h"
#include "fast/tavro/shaders/variants/pica_rigid_motion.h"
#include "fast/tavro/shaders/variants/pica_shadow_receiver_shaders.h"
#include "fast/tavro/shaders/variants/pica_uber_effect_block.h"
#include "fast/tavro/shaders/variants/pica_uber_effect_program.h"
#include "fragment_shader_fixtures.h"
#include "generated_fragment_support.h"
#include "spirv_disassembly_support.h"
#include "tavro_test/spirv_in_process.h"

namespace Fast::Tavro {
namespace {

using Renderer3ds::PicaShaderHookLayout;

// The offsets in layout index into exactly this source, so the two travel together; a layout
// paired with another text, or with an edited copy, points at the wrong places.
struct UberProgram {
    std::string name;
    std::string source;
    PicaShaderHookLayout layout;
};

void UberPlain(fragment_shader_test::Fixture& f) { f.PassThrough(0); }

void ThreeTextures(fragment_shader_test::Fixture& f) {
    for (std::size_t unit = 0; unit < 3; ++unit) f.EnableUnit(unit);
    f.PassThrough(3);
    // Multiplying by 0x10001 copies the low 16 bits into the high half, so both halves of the
    // register get the same value: 15 | 4 << 4 is 0x4F and is written as 0x004F004F. The 0x0D0
    // line does the same with 0x5F.
    f.Reg(0x0C8) = (15 | 4 << 4) * 0x10001u;
    f.Reg(0x0CA) = 1 | 1 << 16;
    f.Reg(0x0D0) = (15 | 5 << 4) * 0x10001u;
    f.Reg(0x0D2) = 1 | 1 << 16;
}

// The second argument is what sets unit 0 apart from the plain EnableUnit calls; the relief test
// relies on this program having no branch for texture 0.
void UberUnsignedTexture(fragment_shader_test::Fixture& f) {
    f.EnableUnit(0, 2);
    f.PassThrough(3);
}

// Parametric programs always declare the fog factor, specialised ones only with fog.
void WithFog(fragment_shader_test::Fixture& f) { f.Reg(0x0E0) |= 5u; }

UberProgram UberGenerate(const std::string& name, const std::function<void(fragment_shader_test::Fixture&)>& build,
                         TavroNativeGame::TavroPicaTevMode mode) {
    fragment_shader_test::Fixture f;
    build(f);
    TavroNativeGame::TavroPicaGeneratedFragmentShader shader;
    std::string error;
    // This is an EXPECT because an ASSERT cannot be used in a function that returns a value. A
    // failed generation is therefore recorded, but the program still enters the list with whatever
    // the shader then holds.
    EXPECT_TRUE(TavroNativeGame::GenerateTavroPicaFragmentShader(
        *f.packet, f.state, shader, &error, TavroNativeGame::TavroPicaShaderBuildPurpose::LiveDraw, mode))
        << error;
    return {name, shader.source, shader.hook_layout};
}

// The list is built on the first call and kept for the whole run, so the tests share one
// generation and the references given out by Named stay valid. A generation failure shows up in
// whichever test asks first.
const std::vector<UberProgram>& UberPrograms() {
    static const std::vector<UberProgram> programs = [] {
        using Mode = TavroNativeGame::TavroPicaTevMode;
        // The returned lambda captures build by value because it runs after this one has returned.
        // Fog comes second: WithFog ORs its bits into the register, so what the builder set there
        // is kept.
        const auto fogged = [](void (*build)(fragment_shader_test::Fixture&)) {
            return [build](fragment_shader_test::Fixture& f) {
                build(f);
                WithFog(f);
            };
        };
        return std::vector<UberProgram>{
            UberGenerate("plain", UberPlain, Mode::Parametric),
            UberGenerate("three_textures", ThreeTextures, Mode::Parametric),
            UberGenerate("fragment_lit", fragment_shader_test::FragmentLit, Mode::Parametric),
            UberGenerate("unsigned_texture", UberUnsignedTexture, Mode::Parametric),
            UberGenerate("specialised_fogged_three_textures", fogged(ThreeTextures), Mode::Specialized),
            UberGenerate("specialised_fogged_lit", fogged(fragment_shader_test::FragmentLit), Mode::Specialized),
            UberGenerate("specialised_three_textures", ThreeTextures, Mode::Specialized),
            UberGenerate("specialised_lit", fragment_shader_test::FragmentLit, Mode::Specialized),
        };
    }();
    return programs;
}

// An unknown name throws, so a misspelt program fails the asking test instead of quietly testing
// another one.
const UberProgram& Named(const std::string& name) {
    for (const UberProgram& program : UberPrograms())
        if (program.name == name) return program;
    throw std::logic_error("no program " + name);
}

// The three flags are the inputs the tests vary. The layout is copied in, so a test may damage
// request.hooks without touching the shared program. source_identity is left at its default.
PicaUberEffectProgramRequest UberRequest(const UberProgram& program, bool clip, bool surface, bool seams) {
    PicaUberEffectProgramRequest request;
    request.source = program.source;
    request.hooks = program.layout;
    request.clip_motion_inputs = clip;
    request.surface_normal_input = surface;
    request.seams_available = seams;
    return request;
}

bool Has(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

// The compiler's messages, empty when the text compiles.
std::string UberCompileProblems(const std::string& glsl) {
    std::string problems;
    // A compile that yields no words and no message would look like success to callers, which
    // compare with the empty string. The substitute text makes that case fail. Messages that come
    // with valid words are returned too, so they also count as problems.
    if (tavro_test::CompileGlslInProcess(glsl, tavro_test::GlslStage::Fragment, problems).empty() && problems.empty())
        problems = "no SPIR-V";
    return problems;
}

// A message is recorded as a failure but does not stop the caller, which gets whatever words were
// produced, possibly none.
std::vector<std::uint32_t> Compile(const std::string& glsl) {
    std::string problems;
    std::vector<std::uint32_t> words = tavro_test::CompileGlslInProcess(glsl, tavro_test::GlslStage::Fragment, problems);
    EXPECT_EQ(problems, "");
    return words;
}

// The compiler's messages for each text, compiled over the machine's cores.
std::vector<std::string> CompileAll(const std::vector<std::string>& texts) {
    // The results are sized before any thread starts, so each worker writes its own element and
    // the vector never reallocates. That is why no lock is needed, and it keeps problems[i]
    // matched to texts[i] whatever order the compiles finish in.
    std::vector<std::string> problems(texts.size());
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        // The atomic increment hands out each index once, so a slow text holds up one worker and
        // not the rest. With three texts and two workers, indices 0 to 2 are compiled, and the
        // workers then draw 3 and 4 and stop.
        for (std::size_t i = next++; i < texts.size(); i = next++) problems[i] = UberCompileProblems(texts[i]);
    };
    // hardware_concurrency may return 0 when the count is unknown; the lower bound of 1 covers
    // that.
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::thread> workers;
    // Counting starts at 1 because the calling thread runs work itself. Eight cores and 128 texts
    // give seven threads plus the caller; with zero or one text no thread is started.
    for (std::size_t n = 1; n < std::min(cores, texts.size()); ++n) workers.emplace_back(work);
    work();
    // The workers refer to texts, problems and next by reference, so they must all be joined
    // before the function returns. The joins also make their writes visible to the caller.
    for (auto& worker : workers) worker.join();
    return problems;
}

// Eight programs, eight flag combinations and two forms of each text give 128 compiles. The texts
// are gathered first and compiled together so that CompileAll can spread them over threads; the
// assertions stay on the test's own thread.
TEST(PicaUberEffectProgram, EveryRequestCompilesBeforeAndAfterTheRenderInterfaceRewrite) {
    std::vector<std::string> names;
    std::vector<std::string> texts;
    for (const UberProgram& program : UberPrograms()) {
        // The bits of combination are the three inputs: bit 0 clip, bit 1 surface, bit 2 seams.
        // Combination 5 is clip with seams and is named with the suffix _clip_seams.
        for (int combination = 0; combination < 8; ++combination) {
            const bool clip = (combination & 1) != 0;
            const bool surface = (combination & 2) != 0;
            const bool seams = (combination & 4) != 0;
            const std::string name = program.name + (clip ? "_clip" : "") + (surface ? "_surface" : "") +
                                     (seams ? "_seams" : "");
            SCOPED_TRACE(name);
            std::string text = BuildPicaUberEffectProgram(UberRequest(program, clip, surface, seams));
            ASSERT_FALSE(text.empty());
            const auto nri = Renderer3ds::BuildPicaNriFragmentShaderVariant(
                text, {"pica_vsm_atlas", "pica_point_shadow_atlas", "pica_contact_shadow"});
            ASSERT_TRUE(nri.valid) << nri.error;
            names.push_back(name);
            // The text is moved only here, after the rewrite has read it. names and texts must
            // grow in step, because a failure is reported by the shared index.
            texts.push_back(std::move(text));
            names.push_back(name + "_nri");
            texts.push_back(nri.source);
        }
    }
    const std::vector<std::string> problems = CompileAll(texts);
    for (std::size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(problems[i], "") << names[i] << "\n" << texts[i];
}

TEST(PicaUberEffectProgram, TheBlockMembersLieWhereThePackedBlockPutsThem) {
    const std::string text = BuildPicaUberEffectProgram(UberRequest(Named("fragment_lit"), true, true, true));
    ASSERT_FALSE(text.empty());
    const std::string disassembly =
        spirv_test::Disassemble(Compile(text));
    const auto block = spirv_test::MemberOffsets(disassembly, "TavroUberEffects");
    ASSERT_EQ(block.size(), 3u) << disassembly;
    // The shader reads the block by these offsets while the C++ side lays it out as a struct. A
    // member added or reordered on one side alone would make the shader read other bytes without
    // any compile error, so the two are compared here.
    EXPECT_EQ(block.at(0), offsetof(PicaUberEffectBlock, toon));
    EXPECT_EQ(block.at(1), offsetof(PicaUberEffectBlock, control));
    EXPECT_EQ(block.at(2), offsetof(PicaUberEffectBlock, values));
    // The local copy of the parameters is a second, undecorated struct type of the same name.
    auto toon = spirv_test::MemberOffsets(disassembly, "ToonSurfaceParameters");
    // The disassembler adds a suffix when two types share a name, and either of them may end up
    // with it. MemberOffsets reads Offset decorations, so an empty map means the plain name
    // belonged to the undecorated copy.
    if (toon.empty()) toon = spirv_test::MemberOffsets(disassembly, "ToonSurfaceParameters_0");
    ASSERT_EQ(toon.size(), 6u) << "control, shadow, rim, flags, levels[2], thresholds[2]";
    // Four 16-byte members stand at 0, 16, 32 and 48. levels[2] starts at 64 and takes two 16-byte
    // elements, which puts thresholds[2] at 96.
    const std::size_t expected[] = {0, 16, 32, 48, 64, 96};
    for (std::size_t member = 0; member < std::size(expected); ++member)
        EXPECT_EQ(toon.at(static_cast<int>(member)), expected[member]) << member;
}

TEST(PicaUberEffectProgram, RefusesLayoutsItCannotSplice) {
    const UberProgram& program = Named("plain");
    PicaUberEffectProgramRequest request = UberRequest(program, false, false, false);
    // This proves that the untouched request builds, so an empty text further down comes from the
    // change made to it.
    ASSERT_FALSE(BuildPicaUberEffectProgram(request).empty());

    // The text analysis never sets the combiner end; the draw is still eligible but has no uber text.
    request.hooks = AnalyzePicaFragmentShaderHooks(program.source);
    ASSERT_EQ(request.hooks.lighting_end_offset, Renderer3ds::kPicaShaderOffsetNone);
    // Support and building are separate answers: a request can be supported and still produce an
    // empty text, so a caller has to check the text as well.
    EXPECT_TRUE(PicaUberEffectSupports(PicaEffectDecisions{}, request));
    EXPECT_EQ(BuildPicaUberEffectProgram(request), "");

    using Hooks = PicaShaderHookLayout;
    const std::pair<const char*, void (*)(Hooks&)> kBroken[] = {
        {"no body", [](Hooks& h) { h.body_offset = Renderer3ds::kPicaShaderOffsetNone; }},
        {"no lighting", [](Hooks& h) { h.lighting_offset = Renderer3ds::kPicaShaderOffsetNone; }},
        {"no depth line", [](Hooks& h) { h.depth_line_offset = Renderer3ds::kPicaShaderOffsetNone; }},
        {"combiner end before lighting", [](Hooks& h) { h.lighting_end_offset = h.lighting_offset - 1; }},
        {"body before main", [](Hooks& h) { h.body_offset = h.main_offset - 1; }},
        {"depth line past main's end", [](Hooks& h) { h.depth_line_offset = h.main_end_offset + 1; }},
        {"another length", [](Hooks& h) { h.source_size += 1; }},
        {"colour output missing", [](Hooks& h) { h.output_contract.output_locations = 0; }},
    };
    // Every case starts from a fresh request, so one broken field is tested at a time and the
    // damage does not add up.
    for (const auto& [name, breakIt] : kBroken) {
        PicaUberEffectProgramRequest broken = UberRequest(program, true, true, true);
        breakIt(broken.hooks);
        EXPECT_EQ(BuildPicaUberEffectProgram(broken), "") << name;
    }
}

TEST(PicaUberEffectProgram, APointReceiverWithoutItsHeaderRefusesOnlyWithSurfaceInput) {
    const UberProgram& program = Named("fragment_lit");
    const std::string receiver(Renderer3ds::PointShadowReceiverShader());
    std::string renamed = receiver;
    // 17 is the length of pica_point_shadow; the bracket in the search text stays in place.
    // Searching with the bracket avoids longer names that merely begin the same way. If the
    // receiver no longer held the function, find would give npos and replace would throw.
    renamed.replace(renamed.find("pica_point_shadow("), 17, "pica_point_occlusion");
    EXPECT_EQ(UberEffect::BuildProgram(UberRequest(program, false, true, false), renamed), "");
    EXPECT_FALSE(UberEffect::BuildProgram(UberRequest(program, false, false, false), renamed).empty());

    const std::string text = UberEffect::BuildProgram(UberRequest(program, false, true, false), receiver);
    EXPECT_EQ(text, BuildPicaUberEffectProgram(UberRequest(program, false, true, false)));
    EXPECT_FALSE(Has(text, "float pica_point_shadow(float slot, vec3 light_to_fragment, float radius) {\n    return 1.0;"));
    // The receiver's own function is given a new name, and a wrapper takes over the old one, so
    // code calling pica_point_shadow need not change. With flag 2048 clear the wrapper returns 1.0
    // and the receiver is not called.
    EXPECT_TRUE(Has(text, "float pica_point_shadow_receiver(float slot, vec3 light_to_fragment, float radius) {\n"));
    EXPECT_TRUE(Has(text, "\nfloat pica_point_shadow(float slot, vec3 light_to_fragment, float radius) {\n    return "
                          "TAVRO_U(2048u) ? pica_point_shadow_receiver(slot, light_to_fragment, radius) : 1.0;\n}\n"));
}

TEST(PicaUberEffectProgram, WithoutSurfaceInputEverySurfacePieceIsLeftOut) {
    const UberProgram& program = Named("fragment_lit");
    // Both texts have seams on, so the surface input is the one difference between them.
    const std::string plain = BuildPicaUberEffectProgram(UberRequest(program, false, false, true));
    const std::string surface = BuildPicaUberEffectProgram(UberRequest(program, false, true, true));
    const char* kSurfacePieces[] = {
        "PicaSurfaceLighting",        "pica_surface_shadow",         "pica_point_shadow",
        "surface_native_primary",     "vec2 pica_texcoord0 = tavro_native_texcoord0;",
        "pbr_",                       "pica_vsm",                    "surface_gi_albedo",
        "tavro_normal_guide_typed",   "Water keeps its native fog",  "pica_surface_water_fragment",
    };
    for (const char* piece : kSurfacePieces) {
        // Checking for absence alone would also pass if a piece were renamed or dropped
        // altogether. Requiring it in the surface text keeps the list honest.
        EXPECT_FALSE(Has(plain, piece)) << piece;
        EXPECT_TRUE(Has(surface, piece)) << piece;
    }
    // control.y packs several selectors of four bits each, read by a shift and a mask of 15. For
    // 0x00200004 the field at bit 0 is 4 and the field at bit 20 is 2, which picks the first and
    // the fifth of these pieces, the latter only with flag 32768 set.
    const std::string kShared[] = {
        "    if ((((tavro_uber.control.y >> 0u) & 15u) == 4u)) {\n",
        "    if ((((tavro_uber.control.y >> 0u) & 15u) == 5u)) {\n",
        "    if (TAVRO_U(8u) && TAVRO_U(16u)) {\n    pica_fog_guide = vec4(fragment_uniforms.fog_color.rgb, fog_factor);\n",
        "    pica_geometry_guide = uvec4(0u, 0u, 0u, 0x3F800000u);\n",
        "    if (TAVRO_U(32768u) && (((tavro_uber.control.y >> 20u) & 15u) == 2u)) {\n",
        "    if (TAVRO_U(32768u) && (((tavro_uber.control.y >> 20u) & 15u) == 3u)) {\n",
        "// TAVRO calibrated specular material\n",
        "    pica_material_guide = vec4(tavro_uber.values.y, tavro_uber.values.z, (127.0 / 255.0), 0.0);\n",
    };
    for (const std::string& piece : kShared) {
        EXPECT_TRUE(Has(plain, piece)) << piece;
        EXPECT_TRUE(Has(surface, piece)) << piece;
    }
    EXPECT_FALSE(Has(plain, "(((tavro_uber.control.y >> 0u) & 15u) == 0u)"));
    EXPECT_FALSE(Has(plain, "(((tavro_uber.control.y >> 0u) & 15u) == 3u)"));
    EXPECT_FALSE(Has(plain, "(((tavro_uber.control.y >> 20u) & 15u) == 0u)"));
}

TEST(PicaUberEffectProgram, WithoutTheFogFactorOnlyTheNeutralFogGuideIsWritten) {
    const std::string colour = "    if (TAVRO_U(8u) && TAVRO_U(16u)) {\n";
    const std::string neutral = "    if (TAVRO_U(8u) && !TAVRO_U(16u)) {\n    pica_fog_guide = vec4(0.0, 0.0, 0.0, 1.0);\n";
    PicaEffectDecisions fog_colour;
    // interface_flags uses the same bit values as TAVRO_U in the text: 8 asks for the fog guide
    // and 16 for its colour form. The second request sets 8 alone and must be supported with or
    // without a fog factor.
    fog_colour.interface_flags = 0x8 | 0x10;
    PicaEffectDecisions fog_guide;
    fog_guide.interface_flags = 0x8;
    for (const UberProgram& program : UberPrograms()) {
        SCOPED_TRACE(program.name);
        const bool factor = (program.layout.flags & PicaShaderHookFlag::kFogFactor) != 0;
        // The layout flag decides what is built, so it is first checked against the source: a flag
        // set without the variable would splice in a name the program does not declare.
        ASSERT_EQ(factor, Has(program.source, "fog_factor"));
        for (const bool surface : {false, true}) {
            const PicaUberEffectProgramRequest request = UberRequest(program, false, surface, false);
            const std::string text = BuildPicaUberEffectProgram(request);
            EXPECT_EQ(Has(text, colour), factor);
            EXPECT_TRUE(Has(text, neutral));
            EXPECT_EQ(PicaUberEffectSupports(fog_colour, request), factor);
            EXPECT_TRUE(PicaUberEffectSupports(fog_guide, request));
        }
    }
    // At least one program must lack the factor, or the loop above would never exercise the
    // neutral-only case.
    EXPECT_FALSE(Named("specialised_lit").layout.flags & PicaShaderHookFlag::kFogFactor);
}

TEST(PicaUberEffectProgram, ClipInputsDecideTheMotionBranch) {
    const UberProgram& program = Named("plain");
    const std::string with = BuildPicaUberEffectProgram(UberRequest(program, true, false, false));
    const std::string without = BuildPicaUberEffectProgram(UberRequest(program, false, false, false));
    const std::string inputs = "layout(location=7) in vec4 tavro_current_clip;\nlayout(location=8) in vec4 tavro_previous_clip;\n";
    EXPECT_TRUE(Has(with, inputs));
    // 268435456 is bit 28. The flag guards the motion branch in both texts; the clip inputs decide
    // its body. With them it is the shared motion block, without them it takes the vector from the
    // draw's push constant and writes 0.0 as the last component.
    EXPECT_TRUE(Has(with, "    if (TAVRO_U(268435456u)) {\n" + std::string(PicaRigidMotionGuideBlock()) + "    }\n"));
    EXPECT_FALSE(Has(without, "layout(location=7) in"));
    EXPECT_FALSE(Has(without, "layout(location=8) in"));
    EXPECT_TRUE(Has(without, "    if (TAVRO_U(268435456u)) {\n"
                             "    pica_rigid_motion_guide = vec4(tavro_draw.rigid_motion.xyz, 0.0);\n    }\n"));
}

TEST(PicaUberEffectProgram, ReliefBranchesSkipAnUnsignedTexture0) {
    const std::string unsigned_text =
        BuildPicaUberEffectProgram(UberRequest(Named("unsigned_texture"), false, false, false));
    const std::string float_text =
        BuildPicaUberEffectProgram(UberRequest(Named("three_textures"), false, false, false));
    // The opening is passed in because the first remaining unit must start the chain with a plain
    // if. When unit 0 is left out, unit 1 takes that place; an else if there would have nothing to
    // follow.
    const auto branch = [](const char* opening, int unit) {
        return std::string(opening) + " ((tavro_uber.control.w & 3u) == " + std::to_string(unit) + "u) {\n";
    };
    EXPECT_FALSE(Has(unsigned_text, "(tavro_uber.control.w & 3u) == 0u"));
    EXPECT_TRUE(Has(unsigned_text, branch("        if", 1)));
    EXPECT_TRUE(Has(unsigned_text, branch("        else if", 2)));
    EXPECT_TRUE(Has(float_text, branch("        if", 0)));
    EXPECT_TRUE(Has(float_text, branch("        else if", 1)));
    EXPECT_TRUE(Has(float_text, branch("        else if", 2)));
    for (const std::string* text : {&unsigned_text, &float_text}) {
        // The five relief values stand at function scope, declared once, and are assigned in the branches.
        const std::size_t marker = text->find("\n    // TAVRO_AO_TEXTURE_RELIEF\n    vec2 tavro_relief_slope;\n");
        ASSERT_NE(marker, std::string::npos);
        EXPECT_EQ(text->find("vec3 tavro_relief_dpdx;"), text->rfind("vec3 tavro_relief_dpdx;"));
        // control.w holds two fields of two bits: the texture unit in bits 0 and 1, the relief
        // index in bits 2 and 3. A value of 9 means unit 1 and index 2.
        EXPECT_TRUE(Has(*text, "    if (TAVRO_U(64u)) {\n    uint tavro_relief_index = (tavro_uber.control.w >> 2u) & 3u;\n"));
        EXPECT_TRUE(Has(*text, "    tavro_relief_dpdx = -dFdx(pica_view);\n"));
    }
}

TEST(PicaUberEffectProgram, DepthLinesUseTheProgramsDepth) {
    for (const UberProgram& program : UberPrograms()) {
        SCOPED_TRACE(program.name);
        const std::string text = BuildPicaUberEffectProgram(UberRequest(program, false, true, false));
        // A program that writes gl_FragDepth may store a depth other than the rasterised
        // gl_FragCoord.z, so the guides must take the written value. A program that does not write
        // it has to use gl_FragCoord.z. The checks on the other name rule out a mix of both.
        const bool writes = Has(program.source, "gl_FragDepth = pica_depth;");
        const std::string depth = writes ? "gl_FragDepth" : "gl_FragCoord.z";
        const std::string other = writes ? "gl_FragCoord.z" : "gl_FragDepth";
        const std::string line = "    pica_geometry_guide.a = floatBitsToUint(" + depth + ");\n";
        const std::size_t first = text.find(line);
        ASSERT_NE(first, std::string::npos);
        EXPECT_NE(text.find(line, first + 1), std::string::npos) << "both geometry depth lines";
        EXPECT_TRUE(Has(text, "clamp(1.0 - " + depth + ", 0.0000152588, 1.0)"));
        EXPECT_FALSE(Has(text, "floatBitsToUint(" + other + ")"));
        EXPECT_FALSE(Has(text, "clamp(1.0 - " + other));
    }
}

TEST(PicaUberEffectProgram, TheFixedTextsKeepTheirBytes) {
    const UberProgram& program = Named("fragment_lit");
    const PicaUberEffectProgramRequest request = UberRequest(program, true, true, true);
    const std::string text = BuildPicaUberEffectProgram(request);
    EXPECT_EQ(text, BuildPicaUberEffectProgram(request)) << "building twice gives the same bytes";

    const std::size_t main = program.layout.main_offset;
    // Everything before main is carried over byte for byte, and the effect layer starts exactly at
    // main_offset.
    EXPECT_EQ(text.substr(0, main), program.source.substr(0, main));
    const std::string opening = "\n// TAVRO always-available effect layer\n"
                                "#define TAVRO_U(bit) ((tavro_uber.control.x & (bit)) != 0u)\n"
                                "\nuint pica_geometry_encode_normal(vec3 normal) {\n";
    EXPECT_EQ(text.substr(main, opening.size()), opening);
    EXPECT_EQ(text.substr(text.size() - 2), "}\n");
    EXPECT_TRUE(Has(text, "    if (TAVRO_U(2147483648u)) {\n    pica_geometry_guide.g = pica_geometry_encode_normal(\n"));
    // The define makes both names one output at location 3, so a write through either name
    // replaces what the other wrote before it.
    EXPECT_TRUE(Has(text, "layout(location=3) out vec4 pica_rigid_motion_guide;\n"
                          "#define pica_transparent_depth_guide pica_rigid_motion_guide\n"
                          "layout(push_constant) uniform TavroDrawState { vec4 rigid_motion; vec4 jitter; } tavro_draw;\n"));
    EXPECT_TRUE(Has(text, "layout(set=0,binding=15,std140) uniform TavroUberEffects {\n    ToonSurfaceParameters toon;\n"
                          "    uvec4 control;\n    vec4 values;\n} tavro_uber;\n"));
    EXPECT_TRUE(Has(text, "    p.flags.y = TAVRO_U(16384u) ? 1.0 : 0.0;\n"));
    EXPECT_TRUE(Has(text, "    return normalize(n - tavro_uber.values.x * (slope.x"));
    // The rotation ends with an empty line, then the surface function follows after its own newline.
    EXPECT_TRUE(Has(text, "1.0 - 2.0 * (q.x * q.x + q.y * q.y));\n}\n\n\n// Vertex-lit PICA programs"));
    EXPECT_TRUE(Has(text, "\n    vec3 tavro_view_dx = dFdx(pica_view), tavro_view_dy = dFdy(pica_view);\n"
                          "\n    // TAVRO_AO_TEXTURE_RELIEF\n"));
    // This branch needs one flag set and another clear: control.x of 0x1000 runs it, 0x3000 does
    // not.
    EXPECT_TRUE(Has(text, "    if (TAVRO_U(4096u) && !TAVRO_U(8192u)) {\n"
                          "    combiner_output.rgb = tavro_apply_toon(combiner_output.rgb);\n    }\n"));
    EXPECT_TRUE(Has(text, "    if (TAVRO_U(1u) && !TAVRO_U(2u)) {\n"));
    // The comparison works both ways: the ambient guide line must be there when the layout has the
    // flag and missing when it has not.
    EXPECT_TRUE(Has(text, "\n    pica_ambient_guide = vec4(clamp(tavro_ao_response_rgb, vec3(0.0), vec3(1.0)), 1.0);\n") ==
                ((program.layout.flags & PicaShaderHookFlag::kAmbientOcclusionReady) != 0));
}

TEST(PicaUberEffectProgram, BothNormalWritersRunTheSameStatementsAtOnePoint) {
    const std::string text = BuildPicaUberEffectProgram(UberRequest(Named("fragment_lit"), false, true, false));
    const std::string one = "    if ((((tavro_uber.control.y >> 4u) & 15u) == 1u)) {\n";
    const std::string two = "    if ((((tavro_uber.control.y >> 4u) & 15u) == 2u)) {\n";
    const std::size_t a = text.find(one);
    const std::size_t b = text.find(two);
    ASSERT_NE(a, std::string::npos);
    ASSERT_NE(b, std::string::npos);
    // The order must hold before the lengths below are computed; with b before a the unsigned
    // subtraction would wrap.
    ASSERT_LT(a, b);
    const std::string first = text.substr(a + one.size(), b - a - one.size());
    const std::size_t geometry = text.find("    pica_geometry_guide = uvec4(", b);
    ASSERT_NE(geometry, std::string::npos);
    // The second branch is cut from its opening to the geometry guide that follows, closing brace
    // included, just as the first is cut up to the second's opening. Equality therefore also shows
    // that nothing stands between the branches or before the guide.
    EXPECT_EQ(text.substr(b + two.size(), geometry - b - two.size()), first);
    EXPECT_FALSE(Has(text, "(((tavro_uber.control.y >> 4u) & 15u) == 0u)"));
    // The normal's source is chosen inside the writer by the low four bits of control.y. For 0x25
    // the writer field is 2 and the source field is 5.
    for (int source = 0; source <= 5; ++source)
        EXPECT_TRUE(Has(first, "(((tavro_uber.control.y >> 0u) & 15u) == " + std::to_string(source) + "u)")) << source;
}

}  // namespace
}  // namespace Fast::Tavro
