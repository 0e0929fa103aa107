/*
 * Checks how ResolveNativePicaUberProgram pairs a vertex and a fragment artifact for a draw, and
 * what it keeps, reports and prints when it cannot. UberFixture builds shader texts, hashes them
 * into table entries over made-up words, and passes text and tables to the resolver on each
 * Resolve call. The tests then change a piece of the fixture and read the returned program, the
 * reason, the two caches in `programs` and the captured diagnostic lines. The caches live as long
 * as the fixture, so successive calls on one fixture show what is reused. The last two tests work
 * as a pair: the second runs the first in child processes, because the diagnostics variable is
 * read once per process.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tavro_test/test_program_child.h"
#include "fast/backends/vulkan/gfx_vulkan.h"
#include "fast/backends/vulkan/pica_draw/gfx_vulkan_pica_draw_programs.h"
#include "fast/tavro/shaders/stores/pica_aot_shader_source_identity.h"
#include "fast/tavro/shaders/variants/pica_nri_fragment_shader_variant.h"
#include "fast/tavro/shaders/variants/pica_uber_effect_program.h"

namespace Fast {
namespace {

using Renderer3ds::NativePicaShaderProgram;
using Renderer3ds::NativePicaUberPrograms;
using Renderer3ds::PicaDrawView;
using Renderer3ds::PicaFragmentArtifact;
using Renderer3ds::PicaVertexArtifact;
using Reason = Renderer3ds::NativePicaUberUnavailable;

// The first word of a SPIR-V module. The resolver is expected to refuse words that start with
// anything else.
constexpr std::uint32_t kMagic = 0x07230203u;

const std::string kUberVertexText = "#version 450\nvoid main() { gl_Position = vec4(0.0); }\n";
// The three texture declarations every render-interface form needs.
const std::string kFragmentText =
    "#version 450\n"
    "layout(set=0,binding=1) uniform sampler2D pica_texture0;\n"
    "layout(set=0,binding=2) uniform sampler2D pica_texture1;\n"
    "layout(set=0,binding=3) uniform sampler2D pica_texture2;\n"
    "layout(location=0) out vec4 pica_color;\n"
    "void main() {\n"
    "    pica_color = texture(pica_texture0, vec2(0.5));\n"
    "}\n";
// No texture declarations: its render-interface form cannot be made.
const std::string kBareFragmentText = "#version 450\nlayout(location=0) out vec4 pica_color;\nvoid main() {\n}\n";

// Both fragment tables are built with these names, and the tests expect the text the resolver
// makes itself to hash to the same identities.
constexpr Renderer3ds::PicaNriFragmentShaderExtensions kExtensions{"pica_vsm_atlas", "pica_point_shadow_atlas",
                                                                   "pica_contact_shadow"};

// Works for texts that contain "void main()" and end in "}\n"; the offsets are found from those
// two marks, not by parsing.
Renderer3ds::PicaShaderHookLayout UsableLayout(const std::string& text) {
    Renderer3ds::PicaShaderHookLayout hooks;
    hooks.version = Renderer3ds::kPicaShaderHookLayoutVersion;
    // Has to equal the length of the text the layout is used with: one byte more and the effect
    // path gives EffectsNotServed.
    hooks.source_size = text.size();
    hooks.main_offset = text.find("void main()");
    // The last two characters are the closing brace and the newline, so size - 2 is the offset of
    // the brace, and text spliced in there still lies inside main.
    hooks.main_end_offset = text.size() - 2;
    // The uber text splices its layers in at these; all at the end of main here.
    hooks.body_offset = hooks.main_end_offset;
    hooks.lighting_offset = hooks.main_end_offset;
    hooks.lighting_end_offset = hooks.main_end_offset;
    hooks.depth_line_offset = hooks.main_end_offset;
    hooks.output_contract.status = 1;
    hooks.output_contract.output_locations = 1;
    // Matches layout(location=0) of pica_color in the fragment texts above.
    hooks.output_contract.color_location = 0;
    hooks.output_contract.depth_output = 1;
    return hooks;
}

// The table entry is found by the identity of the exact text, so hashing any other form of it
// gives an entry that no draw finds. The `true` marks the entry as the render-interface form; the
// plain form is refused.
PicaFragmentArtifact ArtifactFor(const std::string& text, const std::vector<std::uint32_t>& words) {
    const Tavro::PicaAotShaderSourceIdentity identity = Tavro::IdentifyPicaAotShaderSource(text);
    return {identity.hash_a, identity.hash_b, identity.source_length, true, words};
}

// One draw with a vertex artifact for its effective vertex text and both fragment tables holding the
// render-interface forms of its texts; each case breaks one of them.
struct UberFixture {
    // The three word lists differ in length (5, 6 and 7) and in content, so comparing a program's
    // words shows which artifact it took. Five words is just the SPIR-V header, and the four-word
    // cases fall one short of it.
    std::vector<std::uint32_t> vertexWords{kMagic, 0x10000, 1, 2, 3};
    std::vector<std::uint32_t> nativeWords{kMagic, 0x10000, 7, 7, 7, 7};
    std::vector<std::uint32_t> uberWords{kMagic, 0x10000, 9, 9, 9, 9, 9};
    std::vector<PicaVertexArtifact> vertexArtifacts;
    std::vector<PicaFragmentArtifact> nativeTable;
    std::vector<PicaFragmentArtifact> uberTable;
    std::string fragmentText = kFragmentText;
    Tavro::PicaShaderPipelineResult result;
    PicaDrawView view;
    NativePicaUberServices services;
    NativePicaUberPrograms programs;
    std::vector<std::string> lines;

    UberFixture() {
        result.vertex_source = kUberVertexText;
        result.vertex_source_identity = Tavro::IdentifyPicaAotShaderSource(kUberVertexText);
        // Deliberately not the draw's fragment text: the diagnostic line reports the hash and size
        // of this one, while the program's fragment_source is the identity of fragmentText.
        result.fragment_source = "effective fragment";
        result.fragment_source_identity = Tavro::IdentifyPicaAotShaderSource(result.fragment_source);
        const auto vertex = result.vertex_source_identity;
        // The artifact holds a pointer into vertexWords, so a case that edits vertexWords[0]
        // changes what the resolver sees without touching the table.
        vertexArtifacts.push_back({vertex.hash_a, vertex.hash_b, vertex.source_length, vertexWords.data(),
                                   vertexWords.size()});
        view.identity.schema_version = 3;
        view.vertex_shader_key = 0x11;
        view.fragment_shader_key = 0x22;
        // The callback captures this fixture's address and the artifacts point at its word lists,
        // so a fixture is built in place for each case and not copied.
        services.diagnostic = [this](const std::string& line) { lines.push_back(line); };
        SetFragment(kFragmentText);
    }

    // The draw's fragment text, its layout, and both tables' entries for it.
    void SetFragment(const std::string& text) {
        fragmentText = text;
        // Must come before the uber entry is built, since EffectRequest reads both the text and
        // this layout.
        view.fragment_hook_layout = UsableLayout(fragmentText);
        nativeTable.clear();
        uberTable.clear();
        const Renderer3ds::PicaNriFragmentShaderVariant nri =
            Renderer3ds::BuildPicaNriFragmentShaderVariant(fragmentText, kExtensions);
        // A text without a valid form leaves the table empty and raises no error here; a separate
        // test makes sure the standard text fills both tables.
        if (nri.valid) nativeTable.push_back(ArtifactFor(nri.source, nativeWords));
        // Two steps in a fixed order: the effect layers go into the draw's text first, and the
        // result is then turned into the render-interface form. The entry is keyed by the final
        // text.
        const Renderer3ds::PicaNriFragmentShaderVariant uber =
            Renderer3ds::BuildPicaNriFragmentShaderVariant(Tavro::BuildPicaUberEffectProgram(EffectRequest()),
                                                           kExtensions);
        if (uber.valid) uberTable.push_back(ArtifactFor(uber.source, uberWords));
    }

    // The two inputs follow the vertex outputs at the time of the call. A table filled while they
    // are 0 is not refilled when a test sets them later.
    Tavro::PicaUberEffectProgramRequest EffectRequest() const {
        Tavro::PicaUberEffectProgramRequest request;
        request.source = fragmentText;
        request.hooks = view.fragment_hook_layout;
        request.clip_motion_inputs = result.vertex_temporal_outputs != 0;
        request.surface_normal_input = result.vertex_surface_outputs != 0;
        return request;
    }

    // Hands over the current text and tables on every call, so a change made since construction or
    // since the previous call takes effect. `programs` is left as it is, which lets the caches
    // carry over. `reason` is written on failure and keeps its value on success.
    NativePicaShaderProgram* Resolve(Reason& reason) {
        view.fragment_source = fragmentText;
        view.title_vertex_artifacts = vertexArtifacts;
        services.native_fragments = nativeTable;
        services.uber_fragments = uberTable;
        return ResolveNativePicaUberProgram(programs, result, view, services, reason);
    }
};

// Guards the other tests: with an empty table, cases that expect NoFragmentArtifact would pass
// without testing their own change.
TEST(NativePicaUberProgram, TheFixtureTextsMakeBothRenderInterfaceForms) {
    UberFixture f;
    ASSERT_EQ(f.nativeTable.size(), 1u);
    ASSERT_EQ(f.uberTable.size(), 1u) << "the uber effect text of the fixture program is made";
}

// `change` is applied to a fresh fixture before it resolves. `reason` is compared only when
// `available` is false, and `uberEffects` only when it is true, so the other value in each row is
// a filler.
struct ReasonCase {
    const char* name;
    std::function<void(UberFixture&)> change;
    bool available;
    Reason reason;
    bool uberEffects;
};

// The feature mask picks the path: 0 and 2 stay on the plain fragment, while 3 and 0x1000 take the
// uber fragment. Where two things are missing, the expected reason shows which is reported first.
const ReasonCase kReasonCases[] = {
    {"no effect", [](UberFixture&) {}, true, Reason::NotPaired, false},
    {"only the temporal vertex bit", [](UberFixture& f) { f.result.applied_features = 2; }, true, Reason::NotPaired,
     false},
    {"an effect bit", [](UberFixture& f) { f.result.applied_features = 3; }, true, Reason::NotPaired, true},
    {"no vertex artifact", [](UberFixture& f) { f.vertexArtifacts.clear(); }, false, Reason::NoVertexArtifact, false},
    {"a vertex artifact of four words",
     [](UberFixture& f) { f.vertexArtifacts[0].spirv_word_count = 4; }, false, Reason::NoVertexArtifact, false},
    {"a vertex artifact with hash B 0", [](UberFixture& f) { f.vertexArtifacts[0].source_hash_b = 0; }, false,
     Reason::NoVertexArtifact, false},
    {"a vertex artifact without the magic", [](UberFixture& f) { f.vertexWords[0] = 0; }, false,
     Reason::NoVertexArtifact, false},
    {"no vertex artifact on the effect path",
     [](UberFixture& f) {
         // The uber table is still filled, so the missing vertex artifact alone makes the effect
         // path fail.
         f.result.applied_features = 3;
         f.vertexArtifacts.clear();
     },
     false, Reason::NoVertexArtifact, false},
    {"no render-interface text", [](UberFixture& f) { f.SetFragment(kBareFragmentText); }, false,
     Reason::NoNriFragmentText, false},
    {"no native table entry", [](UberFixture& f) { f.nativeTable.clear(); }, false, Reason::NoFragmentArtifact, false},
    {"a native entry of four words",
     [](UberFixture& f) {
         // Shrinking the list does not change the word count the entry already has, which stays at
         // six, so the entry is assigned again.
         f.nativeWords.resize(4);
         f.nativeTable[0].spirv = f.nativeWords;
     },
     false, Reason::NoFragmentArtifact, false},
    {"a native entry in the plain form", [](UberFixture& f) { f.nativeTable[0].renderInterfaceForm = false; }, false,
     Reason::NoFragmentArtifact, false},
    {"the uber entry serves no plain draw", [](UberFixture& f) { f.nativeTable = f.uberTable; }, false,
     Reason::NoFragmentArtifact, false},
    {"no uber table entry",
     [](UberFixture& f) {
         // 0x1000 has the two low bits clear and still selects the uber fragment. The native table
         // keeps its entry, so this failure can come only from the uber lookup.
         f.result.applied_features = 0x1000;
         f.uberTable.clear();
     },
     false, Reason::NoFragmentArtifact, false},
    {"decisions the uber program cannot serve",
     [](UberFixture& f) {
         f.result.applied_features = 3;
         f.view.fragment_hook_layout.source_size += 1;
     },
     false, Reason::EffectsNotServed, false},
    {"unservable decisions without a vertex artifact",
     [](UberFixture& f) {
         // Both the layout and the vertex artifact are unusable. EffectsNotServed is expected, so
         // the effect decisions are judged before the vertex artifact.
         f.result.applied_features = 3;
         f.view.fragment_hook_layout.version = 0;
         f.vertexArtifacts.clear();
     },
     false, Reason::EffectsNotServed, false},
};

TEST(NativePicaUberProgram, EachShortfallHasItsReason) {
    for (const ReasonCase& c : kReasonCases) {
        SCOPED_TRACE(c.name);
        UberFixture f;
        c.change(f);
        // A value that no row expects, so a reason left alone on success can be told from one that
        // was written.
        Reason reason = Reason::PipelineNotReady;
        NativePicaShaderProgram* program = f.Resolve(reason);
        ASSERT_EQ(program != nullptr, c.available);
        // A failed request leaves an entry too; that entry is what stops later requests for the
        // same key from trying again.
        ASSERT_EQ(f.programs.programs.size(), 1u);
        const NativePicaShaderProgram& kept = f.programs.programs.begin()->second;
        EXPECT_EQ(kept.uber, true);
        EXPECT_EQ(f.programs.made, c.available ? 1u : 0u);
        if (!c.available) {
            EXPECT_EQ(reason, c.reason);
            // Nothing is kept by halves: even where one of the two artifacts was found, the failed
            // entry holds no words of either.
            EXPECT_FALSE(kept.words_ready);
            EXPECT_TRUE(kept.vertex_spirv.empty());
            EXPECT_TRUE(kept.nri_fragment_spirv.empty());
            ASSERT_EQ(f.lines.size(), 1u);
            const std::string start =
                "CORVANE_UBER_UNAVAILABLE reason=" + std::to_string(static_cast<unsigned>(c.reason)) + " ";
            // rfind with position 0 tests for a prefix. The space after the number keeps reason 1
            // from matching a longer number such as 10.
            EXPECT_EQ(f.lines[0].rfind(start, 0), 0u)
                << f.lines[0];
            // `program` is null in these cases, so the checks below must not be reached.
            continue;
        }
        EXPECT_EQ(reason, Reason::PipelineNotReady) << "an available program leaves the reason alone";
        EXPECT_TRUE(f.lines.empty());
        EXPECT_TRUE(program->available);
        EXPECT_TRUE(program->words_ready);
        EXPECT_TRUE(program->nri_fragment_available);
        EXPECT_EQ(program->uses_uber_effects, c.uberEffects);
        EXPECT_EQ(program->vertex_spirv, f.vertexWords);
        EXPECT_EQ(program->nri_fragment_spirv, c.uberEffects ? f.uberWords : f.nativeWords);
        // Resolving only gathers words and identities; no shader object or module exists yet,
        // which is why these tests need no device.
        EXPECT_FALSE(program->nri_object);
        EXPECT_EQ(program->vertex_module, VkShaderModule{VK_NULL_HANDLE});
        EXPECT_EQ(program->vertex_source, f.result.vertex_source_identity);
        EXPECT_EQ(program->fragment_source, Tavro::IdentifyPicaAotShaderSource(f.fragmentText));
        const PicaFragmentArtifact& used = c.uberEffects ? f.uberTable[0] : f.nativeTable[0];
        EXPECT_EQ(program->nri_fragment_source.hash_a, used.primaryHash);
        EXPECT_EQ(program->nri_fragment_source.source_length, used.sourceLength);
        // The plain path does not touch the effect fragment cache.
        EXPECT_EQ(f.programs.effect_fragments.size(), c.uberEffects ? 1u : 0u);
    }
}

TEST(NativePicaUberProgram, TheEffectPathTakesTheDecisionsBitsAndCachesItsFragmentForLaterDraws) {
    UberFixture f;
    f.result.applied_features = 3;
    f.result.fragment_outcome.decisions.written_locations = 0x0C;
    f.vertexArtifacts.clear();
    Reason reason = Reason::NotPaired;
    EXPECT_EQ(f.Resolve(reason), nullptr);
    EXPECT_EQ(reason, Reason::NoVertexArtifact);
    ASSERT_EQ(f.programs.effect_fragments.size(), 1u) << "the fragment is built although the vertex is missing";
    const Renderer3ds::UberSupersetArtifact& cached = f.programs.effect_fragments.begin()->second;
    EXPECT_TRUE(cached.made);
    // Comparing addresses shows that the cache refers to the table's words and does not copy them,
    // so those words have to outlive the cache.
    EXPECT_EQ(cached.words.data(), f.uberTable[0].spirv.data());
    EXPECT_EQ(f.programs.effect_fragments.begin()->first.second, 0u) << "no switch set";

    // Another vertex program of the same draw keys finds the fragment in the cache, not in the table.
    UberFixture second;
    // Brings over the failed program entry and the cached fragment. The cached words still belong
    // to `f`, which must stay alive while `second` is used.
    second.programs = f.programs;
    second.result.applied_features = 3;
    second.result.fragment_outcome.decisions.written_locations = 0x0C;
    // One added space gives another length and hash, hence another program key. With the same text
    // the request would hit the failed entry copied from `f`.
    second.result.vertex_source = kUberVertexText + " ";
    second.result.vertex_source_identity = Tavro::IdentifyPicaAotShaderSource(second.result.vertex_source);
    const auto vertex = second.result.vertex_source_identity;
    second.vertexArtifacts[0] = {vertex.hash_a, vertex.hash_b, vertex.source_length, second.vertexWords.data(),
                                 second.vertexWords.size()};
    second.uberTable.clear();
    NativePicaShaderProgram* program = second.Resolve(reason);
    ASSERT_NE(program, nullptr);
    EXPECT_TRUE(program->uses_uber_effects);
    // The decisions ask for 0x0C (binary 1100) and the program reports 0x0D (1101): bit 0 is set
    // besides the two decided bits.
    EXPECT_EQ(program->guide_writes, 0x0D);
    EXPECT_EQ(program->nri_fragment_spirv, f.uberWords);
    // The failed entry from `f` and the new one.
    EXPECT_EQ(second.programs.programs.size(), 2u);
    EXPECT_EQ(second.programs.effect_fragments.size(), 1u);
}

TEST(NativePicaUberProgram, DrawsThatDifferOnlyInEffectSwitchesShareOneProgram) {
    UberFixture f;
    f.result.applied_features = 3;
    Reason reason = Reason::NotPaired;
    NativePicaShaderProgram* first = f.Resolve(reason);
    ASSERT_NE(first, nullptr);
    // These three settings make up the switch byte, 7 (binary 111) when all are on. The program
    // key leaves them out, so the next request returns the first program before any fragment is
    // looked up.
    f.result.vertex_temporal_outputs = 1;
    f.result.vertex_surface_outputs = 1;
    f.services.geometry_shaders = true;
    EXPECT_EQ(f.Resolve(reason), first);
    EXPECT_EQ(f.programs.programs.size(), 1u);
    EXPECT_EQ(f.programs.effect_fragments.size(), 1u) << "the switch byte keys only the fragment cache";

    // Other draw keys are a new program, and with the switches set a new fragment of switch byte 7.
    f.view.fragment_shader_key = 0x23;
    // The uber table was filled with the switches off, so the test looks at the new cache entries
    // and not at the returned program.
    f.Resolve(reason);
    EXPECT_EQ(f.programs.programs.size(), 2u);
    ASSERT_EQ(f.programs.effect_fragments.size(), 2u);
    EXPECT_EQ(f.programs.effect_fragments.rbegin()->first.second, 7u);
}

TEST(NativePicaUberProgram, AnUnavailableKeyIsNeitherRetriedNorPrintedAgain) {
    UberFixture f;
    const std::vector<PicaFragmentArtifact> table = f.nativeTable;
    f.nativeTable.clear();
    Reason reason = Reason::NotPaired;
    EXPECT_EQ(f.Resolve(reason), nullptr);
    EXPECT_EQ(reason, Reason::NoFragmentArtifact);
    // The missing entry is back, so a second lookup would succeed. Getting null again proves the
    // answer comes from the kept entry.
    f.nativeTable = table;
    // Reset so the next check shows that the reason is written again for a kept failure, although
    // no line is printed.
    reason = Reason::NotPaired;
    EXPECT_EQ(f.Resolve(reason), nullptr);
    EXPECT_EQ(reason, Reason::NoFragmentArtifact);
    ASSERT_EQ(f.lines.size(), 1u);
    const auto& vertex = f.result.vertex_source_identity;
    const auto& fragment = f.result.fragment_source_identity;
    // The mask and the flag word are eight hex digits, the hashes and the size are decimal. Hashes
    // and size belong to the effective texts in `result`, so bytes is 18, the length of "effective
    // fragment".
    EXPECT_EQ(f.lines[0], "CORVANE_UBER_UNAVAILABLE reason=2 features=00000000 bits=00000000 vertex=" +
                              std::to_string(vertex.hash_a) + " fragment=" + std::to_string(fragment.hash_a) +
                              " bytes=" + std::to_string(f.result.fragment_source.size()) + "\n");
    EXPECT_EQ(f.programs.made, 0u);
}

TEST(NativePicaUberProgram, TheUnavailableLineCarriesTheMaskAndTheFlagWord) {
    UberFixture f;
    f.result.applied_features = 0x1003;
    // The top bit is set, so the word has to print as unsigned. The spaces around both values in
    // the check below also pin their width: 0x1003 must appear as 00001003.
    f.result.fragment_outcome.decisions.interface_flags = 0x80001020u;
    f.vertexArtifacts.clear();
    Reason reason = Reason::NotPaired;
    f.Resolve(reason);
    ASSERT_EQ(f.lines.size(), 1u);
    EXPECT_NE(f.lines[0].find(" features=00001003 bits=80001020 "), std::string::npos) << f.lines[0];
}

TEST(NativePicaUberProgram, EveryEffectiveIdentityFieldIsRequired) {
    // Each entry clears one field and leaves the other five valid, so a check that skipped a field
    // would show up in that field's round.
    const std::function<void(Tavro::PicaShaderPipelineResult&)> kZeroed[] = {
        [](auto& r) { r.vertex_source_identity.hash_a = 0; },
        [](auto& r) { r.vertex_source_identity.hash_b = 0; },
        [](auto& r) { r.vertex_source_identity.source_length = 0; },
        [](auto& r) { r.fragment_source_identity.hash_a = 0; },
        [](auto& r) { r.fragment_source_identity.hash_b = 0; },
        [](auto& r) { r.fragment_source_identity.source_length = 0; },
    };
    for (const auto& zero : kZeroed) {
        UberFixture f;
        zero(f.result);
        Reason reason = Reason::NotPaired;
        try {
            f.Resolve(reason);
            // Records the failure without throwing, so the loop goes on to the remaining fields.
            ADD_FAILURE() << "resolved without identities";
        } catch (const std::invalid_argument& error) {
            EXPECT_STREQ(error.what(), "shader modules require effective source identities");
        }
        // Unlike a missing artifact, a missing identity throws and leaves no entry behind, so
        // nothing is remembered for that draw.
        EXPECT_TRUE(f.programs.programs.empty());
    }
}

TEST(NativePicaUberProgram, TheUnavailableLineSwitchIsExactlyOne) {
    EXPECT_TRUE(NativePicaUberUnavailableDiagnosticsSwitch("1"));
    for (const char* off : {"1 ", "01", "true", "", "2"}) {
        EXPECT_FALSE(NativePicaUberUnavailableDiagnosticsSwitch(off)) << off;
    }
    // getenv gives null for an unset variable, so null has to count as off.
    EXPECT_FALSE(NativePicaUberUnavailableDiagnosticsSwitch(nullptr));
}

// The renderer's own switch: in the child, two keys without a vertex artifact, one of them asked twice,
// with the variable flipped after the first request.
TEST(NativePicaUberUnavailableLine, SwitchChild) {
    // The parent test sets this variable; in an ordinary run of the suite the test skips itself.
    if (std::getenv("TAVRO_TEST_UBER_UNAVAILABLE_CHILD") == nullptr) GTEST_SKIP() << "runs in the child";
    GfxRenderingAPIVulkan renderer(nullptr);
    UberFixture f;
    // Set by hand because this test bypasses UberFixture::Resolve. No vertex artifacts are put
    // into the view either, which gives the NoVertexArtifact asked for below.
    f.view.fragment_source = f.fragmentText;
    Reason reason = Reason::NotPaired;
    EXPECT_EQ(renderer.ResolveUberNativePicaProgram(f.result, f.view, &reason), nullptr);
    const char* value = std::getenv("CORVANE_UBER_DIAGNOSTICS");
    // Flips the switch after its first use: "1" becomes "0" and anything else becomes "1". If the
    // renderer read it again, a child started with "1" would print one line instead of two, and
    // one started with "1x" would print one instead of none.
    setenv("CORVANE_UBER_DIAGNOSTICS", value != nullptr && std::string_view(value) == "1" ? "0" : "1", 1);
    EXPECT_EQ(renderer.ResolveUberNativePicaProgram(f.result, f.view, &reason), nullptr);
    // The request before this repeats the first key and must add no line; this one is a new key
    // and prints its own if the switch was on at the start.
    f.view.fragment_shader_key += 1;
    EXPECT_EQ(renderer.ResolveUberNativePicaProgram(f.result, f.view, &reason), nullptr);
    EXPECT_EQ(reason, Reason::NoVertexArtifact);
}

TEST(NativePicaUberUnavailableLine, PrintsOncePerKeyOnlyForExactlyOneReadOncePerProcess) {
    // Each value comes with the number of lines expected: two for "1", one for each of the child's
    // two keys, and none for the rest.
    const std::pair<const char*, std::size_t> kValues[] = {{"1", 2}, {"1x", 0}, {"01", 0}, {"", 0}};
    for (const auto& [value, lines] : kValues) {
        const tavro_test::ChildResult child = tavro_test::RunTestChild(
            "NativePicaUberUnavailableLine.SwitchChild",
            {"TAVRO_TEST_UBER_UNAVAILABLE_CHILD=1", std::string("CORVANE_UBER_DIAGNOSTICS=") + value},
            {"CORVANE_UBER_DIAGNOSTICS="});
        ASSERT_TRUE(child.passed) << child.output;
        std::size_t count = 0;
        // Counts the matches by restarting one character after each hit. Reason 1 is
        // NoVertexArtifact, the one the child provokes.
        for (std::size_t at = child.output.find("CORVANE_UBER_UNAVAILABLE reason=1 "); at != std::string::npos;
             at = child.output.find("CORVANE_UBER_UNAVAILABLE reason=1 ", at + 1)) {
            ++count;
        }
        EXPECT_EQ(count, lines) << "value '" << value << "'\n" << child.output;
    }
}

}  // namespace
}  // namespace Fast
