// The shader source cache: shared texts and fresh uniforms on hits, the vertex structural key,
// uber fragments with their diagnostics, and the restore bases.

#include "tavro_native/planning/tavro_pica_vulkan_shader_source_cache.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include "plan_test_draws.h"
#include "tavro_native/pica/decode/tavro_pica_canonical_draw_identity.h"
#include "tavro_native/planning/tavro_pica_draw_plan_builder.h"
#include "tavro_native/shader/fragment/tavro_pica_fragment_shader_generator.h"
#include "tavro_native/shader/fragment/tavro_pica_fragment_state_key.h"
#include "tavro_test/child_process.h"
#include "tavro_test/temp_dir.h"

namespace {

using namespace TavroNativeGame;
using namespace plan_test;

// Takes the submission by value because the builder consumes its resources; callers can then build
// the same draw again or alter it. The cache is passed by reference and gathers entries and
// counters over the calls. A failed build is reported without stopping, so a plan is returned
// either way.
TavroPicaVulkanDrawPlan BuildCached(TavroPicaDrawSubmission submission, TavroPicaVulkanShaderSourceCache& cache) {
    TavroPicaVulkanDrawPlan plan;
    std::string error;
    EXPECT_TRUE(BuildTavroPicaVulkanDrawPlanAndConsumeResources(submission, plan, &error, &cache)) << error;
    ExpectPlanInvariants(plan);
    return plan;
}

// A combiner the parametric program cannot express. The generators share their combiner checks, so the
// draw's own program is planted in the cache, as an earlier draw of the same key would have left it.
TavroPicaDrawSubmission ParametricRefusedDraw() {
    auto submission = EmptyDraw();
    // The value 6 arrives as the modifier of color input 0 in stage 1, which is what the expected
    // diagnostic further down names.
    submission.packet.registers[0x0C9] = 6u;
    return submission;
}

// The key depends on the cache's tev_mode, so set the mode before planting. An entry already under
// that key is replaced, and the planted one carries only a text.
void PlantFragmentProgram(const TavroPicaDrawSubmission& draw, TavroPicaVulkanShaderSourceCache& cache) {
    const auto key = ComputeTavroPicaFragmentShaderStateKey(draw.packet, draw.draw_state, cache.tev_mode);
    cache.fragment_sources[key] = {std::make_shared<const std::string>("planted"), {}};
}

// The two draws share a program and fragment state and differ only in one vertex uniform and one
// combiner constant. The second build must therefore hit both caches, yet carry its own values.
TEST(TavroPicaVulkanShaderSourceCache, RepeatedProgramsShareTextAndKeepTheirUniforms) {
    TavroPicaVulkanShaderSourceCache cache;
    auto first_draw = EmptyDraw();
    first_draw.packet.vertex_shader.float_uniforms[3] = {1, 2, 3, 4};
    first_draw.packet.registers[0x0C3] = 0xFF0000FFu;
    auto second_draw = first_draw;
    second_draw.packet.vertex_shader.float_uniforms[3] = {5, 6, 7, 8};
    second_draw.packet.registers[0x0C3] = 0x00FF00FFu;

    const auto first = BuildCached(first_draw, cache);
    EXPECT_EQ(cache.vertex_misses, 1u);
    EXPECT_EQ(cache.fragment_misses, 1u);
    const auto second = BuildCached(second_draw, cache);
    EXPECT_EQ(cache.vertex_hits, 1u);
    EXPECT_EQ(cache.fragment_hits, 1u);
    EXPECT_EQ(cache.vertex_misses, 1u);
    EXPECT_EQ(cache.fragment_misses, 1u);
    EXPECT_EQ(cache.vertex_sources.size(), 1u);
    EXPECT_EQ(cache.fragment_sources.size(), 1u);
    // The second draw is a copy whose program words were not written, so it finds the structural
    // state that the first one left.
    EXPECT_EQ(cache.vertex_structural_states.size(), 1u);

    ASSERT_NE(first.vertex_source, nullptr);
    // Equal addresses, not merely equal texts: a hit hands out the stored string itself.
    EXPECT_EQ(second.vertex_source.get(), first.vertex_source.get());
    EXPECT_EQ(second.fragment_source.get(), first.fragment_source.get());
    // With a cache the text lives behind vertex_source and the shader's own string stays empty.
    // Code that needs the text has to allow for both places.
    EXPECT_TRUE(second.vertex_shader.source.empty());
    EXPECT_EQ(second.vertex_shader.key, first.vertex_shader.key);
    EXPECT_EQ(second.vertex_shader.source_identity, first.vertex_shader.source_identity);
    EXPECT_EQ(second.vertex_shader.temporal_program, first.vertex_shader.temporal_program);
    EXPECT_EQ(second.fragment_shader.hook_layout, first.fragment_shader.hook_layout);
    EXPECT_EQ(second.fragment_shader.source_identity, first.fragment_shader.source_identity);
    EXPECT_EQ(second.vertex_shader.uniforms.float_uniforms[3], (std::array<float, 4>{5, 6, 7, 8}));
    // The earlier plan must keep its values, which shows that uniforms are held per plan and not
    // in the shared entry.
    EXPECT_EQ(first.vertex_shader.uniforms.float_uniforms[3], (std::array<float, 4>{1, 2, 3, 4}));
    EXPECT_NE(second.fragment_shader.uniform_state.tev_constants[0],
              first.fragment_shader.uniform_state.tev_constants[0]);

    // The same draw without a cache: same programs and identity, texts in the shaders themselves.
    TavroPicaVulkanDrawPlan fresh;
    // The builder consumes what it is given, so it works on a copy. This call also passes null for
    // the error text and for the cache.
    auto copy = second_draw;
    ASSERT_TRUE(BuildTavroPicaVulkanDrawPlanAndConsumeResources(copy, fresh, nullptr, nullptr));
    EXPECT_EQ(fresh.vertex_source, nullptr);
    EXPECT_EQ(fresh.fragment_source, nullptr);
    EXPECT_EQ(fresh.vertex_shader.source, *first.vertex_source);
    EXPECT_EQ(fresh.fragment_shader.source, *first.fragment_source);
    EXPECT_EQ(fresh.identity, second.identity);
    EXPECT_EQ(fresh.vertex_shader.uniforms.float_uniforms, second.vertex_shader.uniforms.float_uniforms);
    EXPECT_EQ(fresh.fragment_shader.uniform_state, second.fragment_shader.uniform_state);
}

TEST(TavroPicaVulkanShaderSourceCache, RewrittenProgramWordsMissTheStructuralKey) {
    TavroPicaVulkanShaderSourceCache cache;
    auto draw = EmptyDraw();
    const auto first = BuildCached(draw, cache);

    // Reading through std::as_const leaves the write below as the only non-const access to the
    // program. The reference follows later writes, so words[0] is the current first word each
    // time.
    const auto& words = std::as_const(draw.packet).vertex_shader.program;
    // The same value written again: new storage identity, same program, same text.
    draw.packet.vertex_shader.program[0] = words[0];
    const auto rewritten = BuildCached(draw, cache);
    EXPECT_EQ(cache.vertex_structural_states.size(), 2u);
    // There are two levels of lookup. The structural key misses because the storage is new, but
    // the program's own key still finds the text, so this counts as a hit and no text is
    // generated.
    EXPECT_EQ(cache.vertex_hits, 1u);
    EXPECT_EQ(rewritten.vertex_source.get(), first.vertex_source.get());
    EXPECT_EQ(rewritten.identity, first.identity);

    // A different instruction: new key, new text, and the identity a fresh computation gives.
    draw.packet.vertex_shader.program[1] = words[0];
    // Word 1 now repeats word 0, which changes the program itself. This time both levels miss.
    const auto changed = BuildCached(draw, cache);
    EXPECT_EQ(cache.vertex_misses, 2u);
    EXPECT_NE(changed.vertex_shader.key, first.vertex_shader.key);
    EXPECT_NE(*changed.vertex_source, *first.vertex_source);
    EXPECT_NE(changed.identity.vertex_program, first.identity.vertex_program);
    // Compares against an identity computed without the cache, so a stale identity taken from an
    // earlier structural state would show up here.
    EXPECT_EQ(changed.identity, BuildTavroPicaCanonicalDrawIdentity(draw.packet, draw.draw_state));
}

// A title that uploads its vertex program again every frame: each upload is a new structural key, and the
// cache keeps only the most recently used ones, among them a program that was never rewritten and is
// drawn every frame.
TEST(TavroPicaVulkanShaderSourceCache, ProgramsUploadedEveryFrameKeepTheStructuralStatesBounded) {
    TavroPicaVulkanShaderSourceCache cache;
    auto uploaded = EmptyDraw();
    auto steady = EmptyDraw();
    steady.packet.registers[0x2BB] = 0x10;
    // The packet is not decoded again, so the decoded permutation is set by hand to match the
    // register: 0x10 has low digit 0 for input 0 and next digit 1 for input 1.
    steady.draw_state.vertex_shader_input_permutation[0] = 0;
    steady.draw_state.vertex_shader_input_permutation[1] = 1;
    const auto first = BuildCached(uploaded, cache);
    // Three times the limit, so the cache fills up and then has to evict for most of the run.
    constexpr std::size_t kFrames = 3 * kTavroPicaVertexStructuralStateLimit;
    for (std::size_t frame = 0; frame < kFrames; ++frame) {
        const auto& words = std::as_const(uploaded.packet).vertex_shader.program;
        uploaded.packet.vertex_shader.program[0] = words[0];
        const auto plan = BuildCached(uploaded, cache);
        EXPECT_EQ(plan.identity, first.identity);
        // Drawing the steady program in every frame renews its place among the recently used
        // states. Eviction by age of insertion would drop it, since it was inserted in the first
        // frame.
        BuildCached(steady, cache);
    }
    EXPECT_EQ(cache.vertex_structural_states.size(), kTavroPicaVertexStructuralStateLimit);
    // The states inserted are the first build, the steady draw and one upload per frame, which
    // makes kFrames + 2. All but the limit must have been evicted: with a limit of L that is 3L +
    // 2 - L = 2L + 2.
    EXPECT_EQ(cache.vertex_structural_evictions, kFrames + 2 - kTavroPicaVertexStructuralStateLimit);
    EXPECT_TRUE(cache.vertex_structural_states.contains(MakeTavroPicaVulkanVertexStructuralStateKey(steady.packet)));
    EXPECT_TRUE(
        cache.vertex_structural_states.contains(MakeTavroPicaVulkanVertexStructuralStateKey(uploaded.packet)));
    // Uploads and permutation alike leave the program's text unchanged, so hundreds of lookups or
    // a few all end at one stored source.
    EXPECT_EQ(cache.vertex_sources.size(), 1u);
}

TEST(TavroPicaVulkanShaderSourceCache, InputPermutationIsPartOfTheStructuralKey) {
    TavroPicaVulkanShaderSourceCache cache;
    auto draw = EmptyDraw();
    const auto first = BuildCached(draw, cache);
    // Only the input permutation changes, in the register and in the decoded state together. The
    // program words stay untouched, so a second structural state can come only from the
    // permutation.
    draw.packet.registers[0x2BB] = 0x10;
    draw.draw_state.vertex_shader_input_permutation[0] = 0;
    draw.draw_state.vertex_shader_input_permutation[1] = 1;
    const auto permuted = BuildCached(draw, cache);
    EXPECT_EQ(cache.vertex_structural_states.size(), 2u);
    // Reusing the first state would give this draw the wrong program identity, which is why the
    // permutation has to be in the key although the text is shared.
    EXPECT_NE(permuted.identity.vertex_program, first.identity.vertex_program);
    EXPECT_EQ(permuted.identity, BuildTavroPicaCanonicalDrawIdentity(draw.packet, draw.draw_state));
    EXPECT_EQ(permuted.vertex_source.get(), first.vertex_source.get());  // the program text does not read it
}

TEST(TavroPicaVulkanShaderSourceCache, FailedGenerationInsertsNothing) {
    TavroPicaVulkanShaderSourceCache cache;
    auto draw = EmptyDraw();
    // The value 10 is the 0xA in the expected error, reported as the color operation of stage 5.
    draw.packet.registers[0x0FA] = 10u;
    TavroPicaVulkanDrawPlan plan;
    std::string error;
    // The draw itself is kept intact so that it can be repaired and built again below.
    auto copy = draw;
    EXPECT_FALSE(BuildTavroPicaVulkanDrawPlanAndConsumeResources(copy, plan, &error, &cache));
    EXPECT_EQ(error, "PICA TEV stage 5 color operation 0xA");
    EXPECT_TRUE(cache.fragment_sources.empty());
    EXPECT_TRUE(cache.fragment_hook_layouts.empty());
    // A failed generation is not counted as a miss either; the counter moves only when a text is
    // stored.
    EXPECT_EQ(cache.fragment_misses, 0u);
    draw.packet.registers[0x0FA] = 0;
    BuildCached(draw, cache);
    EXPECT_EQ(cache.fragment_misses, 1u);
    // The failed build had already stored its vertex text before the fragment step refused the
    // draw, so the repaired draw hits it. Only fragment entries are held back by a fragment
    // failure.
    EXPECT_EQ(cache.vertex_hits, 1u);
}

TEST(TavroPicaVulkanShaderSourceCache, UberFragmentsFollowTheCachesTevMode) {
    // Each mode gets a fresh cache, and the mode is set before the first build because it is part
    // of the fragment key.
    for (const auto mode : {TavroPicaTevMode::Specialized, TavroPicaTevMode::Parametric}) {
        TavroPicaVulkanShaderSourceCache cache;
        cache.tev_mode = mode;
        cache.uber_fragments_enabled = true;
        const auto plan = BuildCached(EmptyDraw(), cache);
        ASSERT_NE(plan.uber_fragment_source, nullptr);
        EXPECT_EQ(cache.uber_fragments.size(), 1u);
        // In parametric mode the draw's own fragment program is already the uber program, so the
        // keys agree and the texts checked below are equal. In specialized mode the two must have
        // different keys.
        EXPECT_EQ(plan.uber_fragment_shader.state_key == plan.fragment_shader.state_key,
                  mode == TavroPicaTevMode::Parametric);
        EXPECT_NE(plan.uber_fragment_shader.hook_layout.version, 0u);
        if (mode == TavroPicaTevMode::Parametric) {
            EXPECT_EQ(*plan.uber_fragment_source, *plan.fragment_source);
        }
        const auto again = BuildCached(EmptyDraw(), cache);
        // The same address on a second build shows that the uber text is reused and not generated
        // again.
        EXPECT_EQ(again.uber_fragment_source.get(), plan.uber_fragment_source.get());
    }
    TavroPicaVulkanShaderSourceCache off;
    EXPECT_EQ(BuildCached(EmptyDraw(), off).uber_fragment_source, nullptr);
    EXPECT_TRUE(off.uber_fragments.empty());
}

// Builds the refused draw twice in a child with the diagnostics variable set as given (null: unset)
// and returns what the child wrote to standard error.
std::string UberDiagnosticsOutput(const char* value) {
    const tavro_test::TempDir dir;
    const std::string path = (dir.Path() / "stderr.txt").string();
    // Runs in a child so that the changed environment variable and the redirected standard error
    // do not reach the other tests in this process.
    const auto outcome = tavro_test::RunInChild([&]() -> std::string {
        if (value != nullptr) {
            setenv("CORVANE_UBER_DIAGNOSTICS", value, 1);
        } else {
            unsetenv("CORVANE_UBER_DIAGNOSTICS");
        }
        if (std::freopen(path.c_str(), "w", stderr) == nullptr) return "no stderr";
        TavroPicaVulkanShaderSourceCache cache;
        cache.uber_fragments_enabled = true;
        PlantFragmentProgram(ParametricRefusedDraw(), cache);
        // Two builds of the same key. The caller expects a single line of output, so the second
        // build must find the recorded failure and stay silent.
        for (int i = 0; i < 2; ++i) {
            const auto plan = BuildCached(ParametricRefusedDraw(), cache);
            // A refused uber program does not fail the build: the plan is still made, with a null
            // uber source and a zero key.
            if (plan.uber_fragment_source != nullptr || plan.uber_fragment_shader.state_key != 0) {
                return "uber attached";
            }
        }
        if (cache.uber_fragments.size() != 1 || cache.uber_fragments.begin()->second.available) return "not recorded";
        // The parent reads the file once the child has ended, so anything still buffered is
        // written out first.
        std::fflush(stderr);
        return "ok";
    });
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.output, "ok");
    // The file has to be read while dir is still in scope, as the temporary directory belongs to
    // that object.
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(TavroPicaVulkanShaderSourceCache, FailedUberGenerationIsRecordedOnceAndReportedWhenAsked) {
    // The reported key is that of the draw's own program. The child leaves the cache in its
    // default mode, so this mode has to agree with that default.
    const auto key = ComputeTavroPicaFragmentShaderStateKey(ParametricRefusedDraw().packet,
                                                            ParametricRefusedDraw().draw_state,
                                                            TavroPicaTevMode::Specialized);
    char expected[128];
    std::snprintf(expected, sizeof(expected),
                  "CORVANE_UBER_NO_PARAMETRIC key=%016llx error=PICA TEV stage 1 color input 0 modifier 0x6\n",
                  static_cast<unsigned long long>(key));
    // The five values pin down how the variable is read: a leading 1 turns reporting on whatever
    // follows it, while 0, a leading space or an unset variable leaves it off.
    EXPECT_EQ(UberDiagnosticsOutput("1"), expected);
    EXPECT_EQ(UberDiagnosticsOutput("1yes"), expected);
    EXPECT_EQ(UberDiagnosticsOutput("0"), "");
    EXPECT_EQ(UberDiagnosticsOutput(" 1"), "");
    EXPECT_EQ(UberDiagnosticsOutput(nullptr), "");
}

// Each case sets just the plan fields that choose a base and compares the attached shader with one
// generated directly for that base.
TEST(TavroPicaVulkanShaderSourceCache, RestoredPlansTakeTheirBase) {
    struct Case {
        const char* name;
        bool lighting;
        std::uint8_t unit0_type;
        bool unit0_enabled;
        int base;  // -1: none
    };
    // Lighting adds 1 to the base and a type 2 texture on an enabled unit 0 adds 2. The last case
    // has type 2 on a disabled unit, so it gets base 1 and not 3.
    const Case cases[] = {
        {"plain", false, 0, true, 0},
        {"lighting", true, 0, false, 1},
        {"shadow texture", false, 2, true, 2},
        {"lighting and shadow texture", true, 2, true, 3},
        {"shadow type on a disabled unit", true, 2, false, 1},
    };
    for (const Case& c : cases) {
        TavroPicaVulkanDrawPlan plan;
        plan.fragment_features.fragment_lighting = c.lighting;
        plan.draw_state.textures[0].enabled = c.unit0_enabled;
        plan.draw_state.textures[0].type = c.unit0_type;
        AttachTavroPicaRestoredUberFragment(plan);
        TavroPicaGeneratedFragmentShader base;
        // Turns the base number back into its two switches: base 3 gives true and true, base 2
        // gives false and true.
        ASSERT_TRUE(GenerateTavroPicaParametricBaseFragmentShader((c.base & 1) != 0, c.base >= 2, base, nullptr));
        ASSERT_NE(plan.uber_fragment_source, nullptr) << c.name;
        EXPECT_EQ(*plan.uber_fragment_source, base.source) << c.name;
        EXPECT_EQ(plan.uber_fragment_shader.state_key, base.state_key) << c.name;
        EXPECT_EQ(plan.uber_fragment_shader.source_identity, base.source_identity) << c.name;
        EXPECT_EQ(plan.uber_fragment_shader.hook_layout, base.hook_layout) << c.name;

        TavroPicaVulkanDrawPlan again = plan;
        // Clearing only the source and attaching again must bring back the same string object, so
        // plans with the same base share one text.
        again.uber_fragment_source.reset();
        AttachTavroPicaRestoredUberFragment(again);
        EXPECT_EQ(again.uber_fragment_source.get(), plan.uber_fragment_source.get()) << "built once: " << c.name;
    }
    TavroPicaVulkanDrawPlan shadow_pass;
    shadow_pass.draw_state.fragment_operation_mode = 3;
    // Lighting alone would select base 1. With operation mode 3 the plan must still get no base,
    // and its uber key stays 0.
    shadow_pass.fragment_features.fragment_lighting = true;
    AttachTavroPicaRestoredUberFragment(shadow_pass);
    EXPECT_EQ(shadow_pass.uber_fragment_source, nullptr);
    EXPECT_EQ(shadow_pass.uber_fragment_shader.state_key, 0u);
}

}  // namespace
