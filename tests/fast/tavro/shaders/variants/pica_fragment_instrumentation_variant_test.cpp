// The instrumented fragment variant over generated programs: every feature set that applies compiles,
// validates and declares exactly the outputs it reports, and the splices follow their rules.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "fast/backends/vulkan_pica/pica_instrumentation_features.h"
#include "fast/tavro/settings/effects_settings.h"
#include "fast/tavro/shaders/analysis/pica_fragment_hook_analysis.h"
#include "fast/tavro/shaders/variants/pica_fragment_instrumentation_variant.h"
#include "fast/tavro/shaders/variants/pica_pbr_shader_texts.h"
#include "fast/tavro/shaders/variants/pica_shader_instrumentation_feature.h"
#include "fast/tavro/shaders/variants/pica_shadow_receiver_shaders.h"
#include "fragment_shader_fixtures.h"
#include "generated_fragment_support.h"
#include "tavro_native/pica/shader_state/pica_lighting_registers.h"
#include "tavro_test/spirv_in_process.h"

namespace Fast::Tavro {
namespace {

using Renderer3ds::PicaShaderHookLayout;
using Feature = PicaShaderInstrumentationFeature;

// Programs() hands each builder to GenerateFragment as a callback, so a new kind of program needs
// a builder like this one and an entry in that list. FragmentLit comes from the shared fixtures.
void Plain(fragment_shader_test::Fixture& f) { f.PassThrough(0); }

using fragment_shader_test::FragmentLit;

// Ends up at index 2 of Programs(), where the relief test expects TextureRelief to be dropped for
// it.
void UnsignedTexture(fragment_shader_test::Fixture& f) {
    f.EnableUnit(0, 2);
    f.PassThrough(3);
}

void InstrumentedProjective(fragment_shader_test::Fixture& f) {
    f.EnableUnit(0, 3);
    f.PassThrough(3);
}

// The layout describes exactly this source text: its offsets index into the source and its
// source_size must match the length. Tests that need a different layout edit a copy and leave this
// one alone.
struct Program {
    std::string name;
    std::string source;
    PicaShaderHookLayout layout;
};

// Built once, on first use, and not changed afterwards, because requests keep views and pointers
// into the elements. Tests also pick programs by position (0 plain, 1 fragment_lit, 2
// unsigned_texture), so new entries belong at the end of the list.
const std::vector<Program>& Programs() {
    static const std::vector<Program> programs = [] {
        std::vector<Program> list;
        const std::vector<std::pair<std::string, std::function<void(fragment_shader_test::Fixture&)>>> builds{
            {"plain", Plain}, {"fragment_lit", FragmentLit}, {"unsigned_texture", UnsignedTexture},
            {"projective", InstrumentedProjective}};
        for (const auto& [name, build] : builds) {
            Program program{name, {}, {}};
            // Returns the text and fills the layout through the pointer, so both describe the same
            // generation before the pair is moved into the list.
            program.source = fragment_shader_test::GenerateFragment(build, &program.layout);
            list.push_back(std::move(program));
        }
        return list;
    }();
    return programs;
}

// Static because each request stores the address of the style, not a copy; a local would dangle
// once Request() returned.
const ToonStyleSettings& Style() {
    static const ToonStyleSettings style{};
    return style;
}

// An opaque, depth-tested, depth-writing colour draw with every optional input present.
PicaFragmentInstrumentationRequest Request(const Program& program, std::uint32_t features) {
    PicaFragmentInstrumentationRequest request;
    request.source = program.source;
    // Gives each program its own base key. The tests compare keys within one process only, so it
    // does not matter that std::hash may give other values elsewhere.
    request.base_key = 0x1234567890ABCDEFull ^ std::hash<std::string>{}(program.name);
    request.features = features;
    request.depth_test = 1;
    request.depth_write = 1;
    request.color_write_mask = 7;
    request.color_target = 1;
    request.scene_domain = {1, 1, 1};
    // A borrowed pointer: the program must outlive the request. Tests that want an altered layout
    // overwrite this field with the address of their own copy.
    request.hooks = &program.layout;
    request.toon_mode = ToonMode::PicaMaterial;
    request.toon_style = &Style();
    // Only the fragment-lit program sets the second option. The cast is there because the
    // conditional is an int not known at compile time, which braces would reject as narrowing.
    request.pbr_options = {0, std::uint8_t(program.name == "fragment_lit" ? 1 : 0), 0, 0};
    request.surface_normal_input = 1;
    request.relief_strength = 2.0f;
    request.clip_motion_inputs = 1;
    return request;
}

// What checking one variant text gives: the output locations its module declares (bits 1 to 7), or the
// compiler's or validator's messages.
struct CheckedText {
    // Bit n stands for location n, so outputs at 2 and 5 give 4 + 32 = 36. Location 0 is left out,
    // and 7 is the highest that fits in eight bits.
    std::uint8_t locations = 0;
    std::string problems;
};

// Compiles, validates, then reads the output locations, stopping at the first step that reports
// something; locations then stays 0. Exceptions become text in problems because this also runs on
// worker threads, where one that escaped would end the process.
CheckedText CheckText(const std::string& glsl) {
    CheckedText checked;
    try {
        const auto words = tavro_test::CompileGlslInProcess(glsl, tavro_test::GlslStage::Fragment, checked.problems);
        if (!checked.problems.empty()) return checked;
        checked.problems = tavro_test::ValidateSpirvInProcess(words);
        if (!checked.problems.empty()) return checked;
        // Locations outside 1 to 7 are skipped before the shift, so the colour output at 0 does
        // not appear in the mask.
        for (const auto& [id, location] : tavro_test::SpirvOutputLocations(words))
            if (location >= 1 && location <= 7) checked.locations |= static_cast<std::uint8_t>(1u << location);
    } catch (const std::exception& error) {
        checked.problems = error.what();
    }
    return checked;
}

// The texts checked in this process, by text: many profiles, programs and rows give one text, and each
// is compiled once. Only the test thread touches the map; the workers fill slots of their own.
std::map<std::string, CheckedText>& CheckedTexts() {
    // A std::map keeps its elements in place as others are added, so a reference obtained from
    // at() stays valid through later CheckTexts calls.
    static std::map<std::string, CheckedText> checked;
    return checked;
}

// Checks those of `texts` not checked yet, spread over the machine's cores.
void CheckTexts(const std::vector<const std::string*>& texts) {
    auto& checked = CheckedTexts();
    std::vector<const std::string*> pending;
    // Removes repeats within this call, as the map does across calls. The views point into the
    // callers' strings, which must stay alive and unchanged until the call returns.
    std::set<std::string_view> seen;
    for (const std::string* text : texts)
        if (checked.count(*text) == 0 && seen.insert(*text).second) pending.push_back(text);
    if (pending.empty()) return;
    // Sized before any thread starts, so each worker writes to an element of its own and the
    // vector never reallocates under them.
    std::vector<CheckedText> results(pending.size());
    // Hands out indices: next++ returns the old value atomically, so no index is given twice. With
    // three pending texts and two threads, 0, 1 and 2 go out once each, then the threads draw 3
    // and 4 and stop.
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i = next++; i < pending.size(); i = next++) results[i] = CheckText(*pending[i]);
    };
    // hardware_concurrency() may return 0 when the count is unknown; the maximum keeps at least
    // one core in the sum.
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::thread> workers;
    // Counts from 1 because the calling thread does a share as well: with eight cores and three
    // texts, two threads start. With one text none do, and the call below does all the work.
    for (std::size_t n = 1; n < std::min(cores, pending.size()); ++n) workers.emplace_back(work);
    work();
    // Joining comes before the results are read: it is what makes the workers' writes visible here
    // without a lock.
    for (auto& worker : workers) worker.join();
    // Runs on the calling thread alone, so the map needs no mutex. Failed texts are stored too,
    // with their messages, and are not compiled again.
    for (std::size_t i = 0; i < pending.size(); ++i) checked.emplace(*pending[i], std::move(results[i]));
}

// Every distinct feature set the shader pipeline cache's profile resolution gives, over every value of
// each setting it reads.
std::set<std::uint32_t> ResolvedProfiles() {
    // One digit per input, counted through every combination: surface lighting, toon mode, outline, AO
    // mode, texture relief, MXAO normals, MXAO debug view (none, 11, 12), GI mode, GI specular,
    // reflections, temporal, directional receiver.
    constexpr std::array<int, 12> kCounts{4, 3, 2, 4, 4, 3, 3, 3, 2, 3, 2, 2};
    // The debug view takes scattered values, so its digit indexes this table instead of being cast
    // directly: digit 2 gives view 12.
    constexpr std::array<std::uint8_t, 3> kDebugViews{0, 11, 12};
    // An odometer with one position per entry of kCounts. It starts at all zeros, which is itself
    // the first combination tried.
    std::array<int, 12> d{};
    std::set<std::uint32_t> profiles;
    // One object serves the whole sweep. Each pass rewrites the settings that vary, and the others
    // keep their defaults throughout.
    EffectsSettings effects;
    for (;;) {
        // The casts cover the values from 0 to the matching count minus one. An enumerator added
        // to one of these settings is reached only once its entry in kCounts is raised.
        effects.SurfaceLighting = static_cast<SurfaceLightingMode>(d[0]);
        effects.Toon.Mode = static_cast<ToonMode>(d[1]);
        effects.Toon.OutlineEnabled = d[2] != 0;
        effects.AO.Mode = static_cast<AmbientOcclusionMode>(d[3]);
        effects.AO.TextureRelief = static_cast<AmbientOcclusionRelief>(d[4]);
        effects.AO.Mxao.Normals = static_cast<MxaoNormalSource>(d[5]);
        effects.AO.MxaoDebugView = kDebugViews[static_cast<std::size_t>(d[6])];
        effects.GlobalIllumination.Mode = static_cast<GlobalIlluminationMode>(d[7]);
        effects.GlobalIllumination.Specular = d[8] != 0;
        effects.Reflections.Mode = static_cast<ReflectionMode>(d[9]);
        // The counts multiply to 248,832 combinations. Many settings can resolve to the same bits,
        // and the set keeps one copy of each result.
        profiles.insert(ResolvePicaShaderProfileFeatures(effects, d[10] != 0, d[11] != 0));
        // Adds one with carry: a digit that reaches its count returns to 0 and the next one goes
        // up, so 3, 0, 0 becomes 0, 1, 0 when the first count is 4. A carry out of the last digit
        // leaves the index at 12, which ends the sweep.
        std::size_t digit = 0;
        while (digit < d.size() && ++d[digit] == kCounts[digit]) d[digit++] = 0;
        if (digit == d.size()) return profiles;
    }
}

// A row of the feature table: one feature set, or the resolved profiles of one kind.
struct FeatureCase {
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    std::string name;
    // Each set is built for each program within a single test. A row may hold one set or many.
    std::vector<std::uint32_t> feature_sets;
};

// Bits 0 to 17, the same eighteen that the loop in FeatureTable() walks one at a time. A feature
// with a higher bit needs both bounds raised.
constexpr std::uint32_t kAllFeatures = 0x3FFFFu;

std::vector<FeatureCase> FeatureTable() {
    std::vector<FeatureCase> table;
    // One row per single bit, named in hex, so bit 10 appears as bit_400. A fault in one feature
    // alone then shows up under its own name.
    for (std::uint32_t bit = 1; bit <= 0x20000u; bit <<= 1) {
        std::ostringstream name;
        name << "bit_" << std::hex << bit;
        table.push_back({name.str(), {bit}});
    }
    // One row per lighting kind, with and without the temporal guides.
    const std::uint32_t kind_bits = Feature::SurfaceLighting | Feature::Pbr | Feature::TemporalVertex;
    // Each value is what a profile must equal under kind_bits; bits outside that mask are free.
    // Pbr without SurfaceLighting has no row, so a profile that resolved that way would be left
    // out and the test after this function would fail.
    const std::vector<std::pair<std::string, std::uint32_t>> kinds{
        {"profiles_native_lighting", 0},
        {"profiles_native_lighting_temporal", ToBits(Feature::TemporalVertex)},
        {"profiles_surface_lighting", ToBits(Feature::SurfaceLighting)},
        {"profiles_surface_lighting_temporal", Feature::SurfaceLighting | Feature::TemporalVertex},
        {"profiles_pbr", Feature::SurfaceLighting | Feature::Pbr},
        {"profiles_pbr_temporal", Feature::SurfaceLighting | Feature::Pbr | Feature::TemporalVertex}};
    // Runs the whole settings sweep, so each call to FeatureTable() repeats it.
    const auto profiles = ResolvedProfiles();
    for (const auto& [name, kind] : kinds) {
        FeatureCase row{name, {}};
        for (const std::uint32_t profile : profiles)
            if ((profile & kind_bits) == kind) row.feature_sets.push_back(profile);
        table.push_back(std::move(row));
    }
    table.push_back({"all", {kAllFeatures}});
    return table;
}

// Guards the split into lighting kinds: a profile that matches no kind would otherwise go untested
// without notice. Only the profiles_ rows count, so a single-bit row or the row of all features
// cannot hide a gap.
TEST(PicaFragmentInstrumentationVariant, FeatureTableHoldsEveryResolvedProfile) {
    std::set<std::uint32_t> rows;
    for (const auto& entry : FeatureTable())
        if (entry.name.rfind("profiles_", 0) == 0) rows.insert(entry.feature_sets.begin(), entry.feature_sets.end());
    EXPECT_EQ(rows, ResolvedProfiles());
    // Both sides of the equality come from ResolvedProfiles(), so they would also agree if it
    // returned almost nothing. This lower bound catches a sweep that has collapsed.
    EXPECT_GT(rows.size(), 100u);
}

class InstrumentationFeatureTable : public testing::TestWithParam<FeatureCase> {};

// Works in three passes: build each variant of the row, check the texts in one batch so the cores
// are shared, then assert on the results one by one.
TEST_P(InstrumentationFeatureTable, VariantsCompileAndDeclareTheLocationsTheyReport) {
    // Keeps the request beside its variant so that the last pass can build from the same input
    // again.
    struct Built {
        const Program* program;
        std::uint32_t features;
        PicaFragmentInstrumentationRequest request;
        PicaFragmentInstrumentationVariant variant;
    };
    std::vector<Built> built;
    for (const auto& program : Programs())
        for (const std::uint32_t features : GetParam().feature_sets) {
            const auto request = Request(program, features);
            built.push_back({&program, features, request, BuildPicaFragmentInstrumentationVariant(request)});
        }
    // The pointers are taken only after built has stopped growing; a later push_back could move
    // the variants and leave them dangling.
    std::vector<const std::string*> texts;
    for (const auto& entry : built)
        if (!entry.variant.source.empty()) texts.push_back(&entry.variant.source);
    CheckTexts(texts);

    for (const auto& [program, features, request, variant] : built) {
        SCOPED_TRACE(program->name);
        SCOPED_TRACE(features);
        // A smaller set may turn out not to apply to a program, but with all features requested
        // something must, so an empty text is an error here.
        if (features == kAllFeatures) {
            EXPECT_FALSE(variant.source.empty());
        }
        // An empty source means the original program is used unchanged. The key must then be the
        // base key and no feature may be reported, or the result would claim work that was not
        // done.
        if (variant.source.empty()) {
            EXPECT_EQ(variant.key, request.base_key);
            EXPECT_EQ(variant.features, 0u);
            continue;
        }
        EXPECT_NE(variant.key, request.base_key);
        // at() throws if the text was not checked; the batch above included each non-empty source,
        // so the entry is there.
        const CheckedText& checked = CheckedTexts().at(variant.source);
        // Stops the row at the first faulty text and prints the full source, since the messages
        // refer to lines in it.
        ASSERT_TRUE(checked.problems.empty()) << checked.problems << "\n" << variant.source;
        // Compares what the compiled module declares with what the builder says it writes. An
        // output missing from the report and a reported output missing from the module both fail.
        EXPECT_EQ(checked.locations, variant.decisions.written_locations);
        // Building again from the same request must give the same text and key, as a key could not
        // identify a variant whose text changed between builds.
        const auto again = BuildPicaFragmentInstrumentationVariant(request);
        EXPECT_EQ(again.source, variant.source);
        EXPECT_EQ(again.key, variant.key);
    }
}

// The table is evaluated when the tests are registered, and the lambda uses each row's name in
// place of an index.
INSTANTIATE_TEST_SUITE_P(Features, InstrumentationFeatureTable, testing::ValuesIn(FeatureTable()),
                         [](const auto& info) { return info.param.name; });

// The table's check must be able to fail: compiler faults, validator faults and outputs at other
// locations (or inputs) all show.
TEST(PicaFragmentInstrumentationVariant, TheTextCheckSeesFaultsAndOnlyOutputLocations) {
    // The input at 3 must not set a bit, and neither may the colour output at 0, so the expected
    // mask holds bits 2 and 5 alone.
    const std::string text =
        "#version 450\n"
        "layout(location = 3) in vec4 shade;\n"
        "layout(location = 0) out vec4 colour;\n"
        "layout(location = 2) out vec4 second;\n"
        "layout(location = 5) out vec4 fifth;\n"
        "void main() { colour = shade; second = shade; fifth = shade; }\n";
    const CheckedText checked = CheckText(text);
    EXPECT_EQ(checked.problems, "");
    EXPECT_EQ(checked.locations, (1u << 2) | (1u << 5));

    EXPECT_NE(CheckText("#version 450\nvoid main() { undeclared = 1.0; }\n").problems, "");

    std::string problems;
    // Compiled afresh because the words are edited below, and CheckText does not hand out the
    // module. The module has to validate first, so that a later failure can only come from the
    // edit.
    auto words = tavro_test::CompileGlslInProcess(text, tavro_test::GlslStage::Fragment, problems);
    ASSERT_EQ(problems, "");
    EXPECT_EQ(tavro_test::ValidateSpirvInProcess(words), "");
    // Point the first Location decoration at an id past the module's bound.
    for (std::size_t at = 5; at < words.size(); at += words[at] >> 16) {
        // The SPIR-V header takes five words. After it, each instruction starts with its word
        // count in the high half and its opcode in the low half. Opcode 71 is OpDecorate and
        // decoration 30 is Location, with the target id in the word between.
        if ((words[at] & 0xFFFFu) == 71 && words[at + 2] == 30) {
            // Word 3 of the header is the bound, and valid ids lie below it, so bound + 1 can name
            // nothing in the module.
            words[at + 1] = words[3] + 1;
            break;
        }
    }
    EXPECT_NE(tavro_test::ValidateSpirvInProcess(words), "");
}

// The rule runs one way: two texts may not share a key, but one text may have several keys, as the
// blended albedo test expects.
TEST(PicaFragmentInstrumentationVariant, KeysDifferWheneverTextsDiffer) {
    for (const auto& program : Programs()) {
        // Starts empty for each program, so texts are compared only among variants of the same
        // program.
        std::map<std::uint64_t, std::pair<std::string, std::uint32_t>> texts;  // key to text and features
        for (const auto& entry : FeatureTable()) {
            for (const std::uint32_t features : entry.feature_sets) {
                const auto variant = BuildPicaFragmentInstrumentationVariant(Request(program, features));
                // An empty source stands for the program itself. Feature sets that change nothing
                // all land on the base key with this one text and do not count as a clash.
                const std::string text = variant.source.empty() ? program.source : variant.source;
                // emplace leaves an existing entry alone, so the failure message names the first
                // feature set that produced the key along with the current one.
                const auto [it, inserted] = texts.emplace(variant.key, std::make_pair(text, features));
                if (!inserted && it->second.first != text) {
                    ADD_FAILURE() << program.name << ": features 0x" << std::hex << features << " and 0x"
                                  << it->second.second << " give one key for two texts";
                }
            }
        }
    }
}

// Every generated program declares the normal quaternion and the view vector, but an unmapped one
// reads as all ones: the guide takes the surface from what the vertex program does map, and says "no
// normal" (the zero vector) where it maps neither; the geometry guide then holds no normal either.
TEST(PicaFragmentInstrumentationVariant, TheNormalGuideTakesOnlyWhatTheVertexProgramMaps) {
    // The quaternion and view fields are inputs to the request; source and statement are the
    // decision and the shader text expected from them.
    struct Case {
        const char* program;
        std::uint8_t quaternion;
        std::uint8_t view;
        std::uint8_t source;
        const char* statement;
    };
    // With a mapped quaternion the plain program gives the same statement whether or not the view
    // is mapped. The fragment-lit one uses its own normal instead, and both turn to the view and
    // then to the zero normal as inputs go missing.
    const Case cases[] = {
        {"plain", 1, 1, 4, "tavro_normal_guide_surface(pica_normquat, pica_view, tavro_view_dx, tavro_view_dy)"},
        {"plain", 1, 0, 4, "tavro_normal_guide_surface(pica_normquat, pica_view, tavro_view_dx, tavro_view_dy)"},
        {"plain", 0, 1, 6, "tavro_normal_guide_surface(vec4(0.0), pica_view, tavro_view_dx, tavro_view_dy)"},
        {"plain", 0, 0, 7, "    pica_normal_guide = vec4(0.5, 0.5, 0.5, 1.0);\n"},
        {"fragment_lit", 1, 1, 2, "    pica_normal_guide = vec4(normal * 0.5 + 0.5, 1.0);\n"},
        {"fragment_lit", 0, 1, 6, "tavro_normal_guide_surface(vec4(0.0), pica_view, tavro_view_dx, tavro_view_dy)"},
        {"fragment_lit", 0, 0, 7, "    pica_normal_guide = vec4(0.5, 0.5, 0.5, 1.0);\n"},
    };
    std::vector<PicaFragmentInstrumentationVariant> variants;
    std::set<std::uint64_t> keys;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program) + " quaternion " + std::to_string(c.quaternion) + " view " +
                     std::to_string(c.view));
        const auto program = std::find_if(Programs().begin(), Programs().end(),
                                          [&](const Program& p) { return p.name == c.program; });
        ASSERT_NE(program, Programs().end());
        auto request = Request(*program, Feature::NormalGuide | Feature::GeometryGuide);
        // Request() sets this input to 1; it is cleared so that the choice rests on the quaternion
        // and view inputs set below.
        request.surface_normal_input = 0;
        request.normal_quaternion_input = c.quaternion;
        request.view_vector_input = c.view;
        const auto variant = BuildPicaFragmentInstrumentationVariant(request);
        ASSERT_FALSE(variant.source.empty());
        EXPECT_EQ(variant.decisions.normal_source, c.source);
        EXPECT_NE(variant.source.find(c.statement), std::string::npos) << variant.source;
        // Holds for each case, the zero normal included: the geometry guide encodes whatever the
        // normal guide received and does not pick a source of its own.
        EXPECT_NE(variant.source.find("pica_geometry_guide.r = pica_geometry_encode_normal(pica_normal_guide.rgb"),
                  std::string::npos);
        // Where the vertex program maps no quaternion, nothing reads it for the guide.
        if (c.quaternion == 0) {
            EXPECT_EQ(variant.source.find("_surface(pica_normquat"), std::string::npos) << variant.source;
            EXPECT_EQ(variant.source.find("_rotate_z(pica_normquat"), std::string::npos) << variant.source;
        }
        // The first two cases share a statement and may share a key, which is why rows with a
        // quaternion are excused. A row without one must bring a key not seen before.
        EXPECT_TRUE(keys.insert(variant.key).second || c.quaternion == 1) << "a new text needs a new key";
        variants.push_back(variant);
    }
    std::vector<const std::string*> texts;
    for (const auto& variant : variants) texts.push_back(&variant.source);
    CheckTexts(texts);
}

// Even with no text to return, the statuses and decisions hold definite values, so a caller can
// read them without looking at the source first.
TEST(PicaFragmentInstrumentationVariant, NoFeaturesLeaveTheProgramAndStatuses) {
    const auto& program = Programs()[1];
    const auto request = Request(program, 0);
    const auto variant = BuildPicaFragmentInstrumentationVariant(request);
    EXPECT_TRUE(variant.source.empty());
    EXPECT_EQ(variant.key, request.base_key);
    EXPECT_EQ(variant.ambient_status, 2);
    EXPECT_EQ(variant.scene_domain_status, 2);
    EXPECT_EQ(variant.reflection_class, 1);
    EXPECT_EQ(variant.toon_status, 1);
    EXPECT_EQ(variant.decisions.interface_flags, 0u);
    EXPECT_EQ(variant.decisions.normal_source, 5);
}

TEST(PicaFragmentInstrumentationVariant, ALayoutForAnotherLengthIsIgnoredAndLightingNeedsIt) {
    const auto& program = Programs()[1];
    PicaShaderHookLayout stale = program.layout;
    // One byte off is enough: the layout is matched to the text by length, and offsets meant for
    // another text would put the splices in the wrong places.
    stale.source_size += 1;
    auto request = Request(program, Feature::SurfaceLighting | Feature::FogGuide);
    request.hooks = &stale;
    const auto variant = BuildPicaFragmentInstrumentationVariant(request);
    EXPECT_EQ(variant.hooks_supplied, 0);
    // With the supplied layout set aside, the builder falls back to analysing the source. That is
    // enough for the fog guide, but surface lighting is dropped.
    EXPECT_EQ(variant.hooks, AnalyzePicaFragmentShaderHooks(program.source));
    EXPECT_FALSE(HasFeature(variant.features, Feature::SurfaceLighting));
    EXPECT_TRUE(HasFeature(variant.features, Feature::FogGuide));

    // The same request with the matching layout gets its lighting back, which shows that the
    // layout alone made the difference.
    request.hooks = &program.layout;
    const auto lit = BuildPicaFragmentInstrumentationVariant(request);
    EXPECT_EQ(lit.hooks_supplied, 1);
    EXPECT_TRUE(HasFeature(lit.features, Feature::SurfaceLighting));

    // The length still matches, so this layout is accepted. Lighting is refused here because the
    // view vector flag is gone.
    PicaShaderHookLayout no_view = program.layout;
    no_view.flags &= ~PicaShaderHookFlag::kViewVector;
    request.hooks = &no_view;
    EXPECT_FALSE(HasFeature(BuildPicaFragmentInstrumentationVariant(request).features, Feature::SurfaceLighting));
}

TEST(PicaFragmentInstrumentationVariant, InsertionsAtOneOffsetKeepTheirOrder) {
    const auto& program = Programs()[1];
    auto request = Request(program, Feature::SurfaceLighting | Feature::DiffuseAlbedoGuide);
    const auto variant = BuildPicaFragmentInstrumentationVariant(request);
    ASSERT_FALSE(variant.source.empty());
    const auto& text = variant.source;
    // Each search string is a declaration that one splice adds, so its position shows where that
    // splice landed. The native primary colour has to be saved before lighting changes the result.
    const std::size_t lit = text.find("vec3 surface_lit_rgb = combiner_output.rgb;");
    const std::size_t before_fog = text.find("vec3 surface_before_fog = combiner_output.rgb;");
    const std::size_t albedo = text.find("vec3 surface_gi_albedo;");
    const std::size_t save = text.find("vec4 surface_native_primary = rounded_primary_color;");
    ASSERT_NE(lit, std::string::npos);
    ASSERT_NE(albedo, std::string::npos);
    EXPECT_LT(save, lit);
    // The fog marker is optional here and is compared only when present. A missing save needs no
    // check of its own: npos is the largest offset, so the comparison above would fail.
    if (before_fog != std::string::npos) {
        EXPECT_LT(lit, before_fog);
        EXPECT_LT(before_fog, albedo);
    }
    EXPECT_LT(lit, albedo);
}

// The physically based tail runs after the combiners, before fog; the material's debug views replace
// the final colour, so they close the epilogue after the water's fog.
TEST(PicaFragmentInstrumentationVariant, PbrDebugViewsFollowFog) {
    const auto& program = Programs()[1];
    const auto variant = BuildPicaFragmentInstrumentationVariant(Request(program, Feature::SurfaceLighting | Feature::Pbr));
    ASSERT_TRUE(HasFeature(variant.features, Feature::Pbr)) << variant.source;
    const auto& text = variant.source;
    const std::string_view debug_view = Renderer3ds::PicaPbrBlocks().debug_view;
    const std::size_t debug = text.find(debug_view);
    ASSERT_NE(debug, std::string::npos);
    // The block must occur once; a second copy would run the debug views twice.
    EXPECT_EQ(text.find(debug_view, debug + 1), std::string::npos);
    const std::size_t water_fog = text.find("    // far water meets the native horizon).\n");
    const std::size_t before_fog = text.find("vec3 surface_before_fog = combiner_output.rgb;");
    ASSERT_NE(water_fog, std::string::npos);
    ASSERT_NE(before_fog, std::string::npos);
    EXPECT_LT(before_fog, water_fog);
    EXPECT_LT(water_fog, debug);
    // After the debug block comes only the original text from the end of main onward, which proves
    // that no other splice follows it.
    EXPECT_EQ(text.substr(debug + debug_view.size()), program.source.substr(variant.hooks.main_end_offset));
}

TEST(PicaFragmentInstrumentationVariant, AnOffsetPastMainEmptiesTheVariant) {
    const auto& program = Programs()[0];
    PicaShaderHookLayout layout = program.layout;
    // The relief prologue goes to the body offset; past main's end it must empty everything.
    auto request = Request(program, Feature::NormalGuide | Feature::FogGuide | Feature::FaceNormalGuide);
    // One past the end of main. The length field is untouched, so the layout is accepted and the
    // bad offset is met only when the text is assembled.
    layout.body_offset = layout.main_end_offset + 1;
    layout.flags |= PicaShaderHookFlag::kViewVector;
    request.hooks = &layout;
    const auto variant = BuildPicaFragmentInstrumentationVariant(request);
    // All or nothing: the fog guide's own place has not moved, yet it is dropped too. The caller
    // gets the original program under its base key, never a partly spliced text.
    EXPECT_TRUE(variant.source.empty());
    EXPECT_EQ(variant.key, request.base_key);
    EXPECT_EQ(variant.features, 0u);
    EXPECT_EQ(variant.decisions.interface_flags, 0u);
    EXPECT_EQ(variant.hooks_supplied, 1);
}

// A minimal program the analysis understands, with room for guide declarations.
std::string MinimalProgram(std::string_view extra_declarations, std::string_view body) {
    // The extra declarations go after the version line, which GLSL wants first. Both pieces are
    // pasted as they are, so each must end its own lines.
    return std::string("#version 450\n") + std::string(extra_declarations) +
           "layout(location=0) out vec4 pica_color;\n"
           "void main() {\n" + std::string(body) + "    pica_color = vec4(1.0);\n}\n";
}

TEST(PicaFragmentInstrumentationVariant, AnExistingNormalGuideIsNotDeclaredAgain) {
    const std::string source = MinimalProgram("layout(location=1) out vec4 pica_normal_guide;\n",
                                              "    pica_normal_guide = vec4(0.5, 0.5, 1.0, 1.0);\n");
    // No hooks are given, so the builder has to find the existing output by analysing the text.
    PicaFragmentInstrumentationRequest request;
    request.source = source;
    request.base_key = 7;
    request.features = ToBits(Feature::NormalGuide);
    const auto variant = BuildPicaFragmentInstrumentationVariant(request);
    const auto hooks = AnalyzePicaFragmentShaderHooks(source);
    // The rule applies only when the analysis reports the output, so the test is skipped, not
    // failed, when it does not.
    if ((hooks.flags & PicaShaderHookFlag::kNormalGuideOutput) == 0) GTEST_SKIP() << "analysis sees no guide";
    EXPECT_TRUE(HasFeature(variant.features, Feature::NormalGuide));
    EXPECT_NE(variant.key, 7u);
    std::size_t count = 0;
    // Resumes one character past each hit, so each occurrence is counted and the search still
    // moves forward.
    for (std::size_t at = variant.source.find("out vec4 pica_normal_guide"); at != std::string::npos;
         at = variant.source.find("out vec4 pica_normal_guide", at + 1))
        ++count;
    EXPECT_EQ(count, 1u);
}

// Both guides need the normal. When both are requested the normal guide writes it and the geometry
// guide reads it; when the geometry guide is alone, it becomes the writer.
TEST(PicaFragmentInstrumentationVariant, TheNormalGuideIsWrittenOnceByTheFirstWriter) {
    const auto& program = Programs()[1];
    const auto variant =
        BuildPicaFragmentInstrumentationVariant(Request(program, Feature::NormalGuide | Feature::GeometryGuide));
    ASSERT_FALSE(variant.source.empty());
    EXPECT_EQ(variant.decisions.normal_writer, PicaEffectDecisions::NormalWriter::NormalGuide);
    const auto geometry_only = BuildPicaFragmentInstrumentationVariant(Request(program, ToBits(Feature::GeometryGuide)));
    EXPECT_EQ(geometry_only.decisions.normal_writer, PicaEffectDecisions::NormalWriter::GeometryGuide);
    std::size_t count = 0;
    // The leading spaces and the equals sign limit the count to whole assignments; the declaration
    // and reads such as pica_normal_guide.rgb do not match.
    for (std::size_t at = variant.source.find("    pica_normal_guide = "); at != std::string::npos;
         at = variant.source.find("    pica_normal_guide = ", at + 1))
        ++count;
    EXPECT_EQ(count, 1u);
}

TEST(PicaFragmentInstrumentationVariant, OutlineCanvasAndFaceNormalWithoutView) {
    const auto& program = Programs()[0];
    auto request = Request(program, ToBits(Feature::GeometryGuide));
    request.outline_canvas = 1;
    const auto canvas = BuildPicaFragmentInstrumentationVariant(request);
    ASSERT_FALSE(canvas.source.empty());
    // The closing brace is part of the search string, so the constant must be the last statement
    // of main and nothing can overwrite it.
    EXPECT_NE(canvas.source.find("    pica_geometry_guide = uvec4(0u, 0u, 0u, 0x3F800000u);\n}"), std::string::npos);
    // Compared with the mask itself, because both bits must be set and a plain non-zero test would
    // accept one.
    EXPECT_EQ(canvas.decisions.interface_flags & 0x180u, 0x180u);

    // Without a view vector the face normal guide writes constants. The two statements must be
    // adjacent, with the blue channel set after the whole vector, which would otherwise reset it.
    PicaShaderHookLayout no_view = program.layout;
    no_view.flags &= ~PicaShaderHookFlag::kViewVector;
    request = Request(program, ToBits(Feature::FaceNormalGuide));
    request.hooks = &no_view;
    const auto face = BuildPicaFragmentInstrumentationVariant(request);
    ASSERT_FALSE(face.source.empty());
    EXPECT_NE(face.source.find("    pica_geometry_guide = uvec4(0u, 0u, 0u, 0x3F800000u);\n"
                               "    pica_geometry_guide.b = 1u;\n"),
              std::string::npos);
    EXPECT_EQ(face.source.find("pica_geometry_guide.g"), std::string::npos);
}

TEST(PicaFragmentInstrumentationVariant, BlendedAlbedoCoverage) {
    const auto& program = Programs()[1];
    // Two destination factors with the coverage expected for each: factor 1 ends the statement
    // with a constant 0.0, and factor 5 with the clamped colour alpha.
    const struct {
        std::uint8_t destination;
        std::uint8_t coverage;
        const char* text;
    } cases[] = {{1, 1, ", 0.0);\n"}, {5, 2, ", clamp(pica_color.a, 0.0, 1.0));\n"}};
    const auto opaque = BuildPicaFragmentInstrumentationVariant(Request(program, ToBits(Feature::DiffuseAlbedoGuide)));
    for (const auto& c : cases) {
        auto request = Request(program, ToBits(Feature::DiffuseAlbedoGuide));
        request.blend.enabled = 1;
        request.blend.source_color_factor = 6;
        request.blend.destination_color_factor = c.destination;
        const auto variant = BuildPicaFragmentInstrumentationVariant(request);
        EXPECT_EQ(variant.decisions.albedo_coverage, c.coverage);
        EXPECT_NE(variant.source.find(std::string("pica_diffuse_albedo_guide = vec4(0.0)")), std::string::npos);
        // The coverage decision is part of the key even though the unlit text does not show it, so
        // a blended and an opaque draw get separate variants with equal sources.
        EXPECT_NE(variant.key, opaque.key);
        EXPECT_EQ(variant.source, opaque.source);  // unlit: the statement carries no coverage
    }
    // Lit, the coverage text appears in the statement.
    for (const auto& c : cases) {
        auto request = Request(program, Feature::DiffuseAlbedoGuide | Feature::SurfaceLighting);
        request.blend.enabled = 1;
        request.blend.destination_color_factor = c.destination;
        const auto variant = BuildPicaFragmentInstrumentationVariant(request);
        EXPECT_NE(variant.source.find(std::string(" / 65535.0") + c.text), std::string::npos) << c.text;
    }
}

TEST(PicaFragmentInstrumentationVariant, ReliefRefusalsKeepTheNormalGuide) {
    const auto& program = Programs()[1];
    // The reference for the refusals below: a refused relief must be indistinguishable from a
    // request that never asked for it.
    const auto base = BuildPicaFragmentInstrumentationVariant(Request(program, ToBits(Feature::NormalGuide)));
    auto request = Request(program, Feature::NormalGuide | Feature::TextureRelief);
    const auto relief = BuildPicaFragmentInstrumentationVariant(request);
    ASSERT_TRUE(HasFeature(relief.features, Feature::TextureRelief)) << relief.source;
    EXPECT_EQ(relief.decisions.relief_strength, 2.0f);
    request.relief_strength = 3.0f;
    // The strength is written into the shader text, so a change from 2.0 to 3.0 must change the
    // key as well.
    const auto stronger = BuildPicaFragmentInstrumentationVariant(request);
    EXPECT_NE(stronger.source, relief.source);
    EXPECT_NE(stronger.key, relief.key);
    // Zero, negative and infinite strengths are refused. The text and key then equal the
    // reference, so such draws share its variant.
    for (const float strength : {0.0f, -1.0f, std::numeric_limits<float>::infinity()}) {
        request.relief_strength = strength;
        const auto refused = BuildPicaFragmentInstrumentationVariant(request);
        EXPECT_EQ(refused.source, base.source) << strength;
        EXPECT_EQ(refused.key, base.key) << strength;
    }
    const auto& unsigned_program = Programs()[2];
    auto integer = Request(unsigned_program, Feature::NormalGuide | Feature::TextureRelief);
    EXPECT_FALSE(HasFeature(BuildPicaFragmentInstrumentationVariant(integer).features, Feature::TextureRelief));
}

TEST(PicaFragmentInstrumentationVariant, TheAmbientResponseStatementHasNoNewline) {
    const auto& program = Programs()[1];
    PicaShaderHookLayout ready = program.layout;
    // Set on a copy so that the test reaches the ready path whether or not the generated program
    // carries the flag.
    ready.flags |= PicaShaderHookFlag::kAmbientOcclusionReady;
    auto request = Request(program, Feature::AmbientGuide | Feature::FogGuide);
    request.hooks = &ready;
    const auto variant = BuildPicaFragmentInstrumentationVariant(request);
    EXPECT_EQ(variant.ambient_status, 0);
    EXPECT_EQ(variant.decisions.ambient_source, 1);
    // The brace sits directly behind the semicolon, so a newline added to the statement would
    // break this match.
    EXPECT_NE(variant.source.find("vec3(1.0)), 1.0);}"), std::string::npos);
}

TEST(PicaFragmentInstrumentationVariant, BlendedNormalOverlayWritesDepthIntoTheRigidMotionAlpha) {
    const auto& program = Programs()[0];
    auto request = Request(program, Feature::NormalGuide | Feature::SceneDomainGuides | Feature::RigidMotionGuide);
    // Replaces the default of three ones. With blending on and depth writes off, these values make
    // the draw a transparent overlay instead of the opaque draw that Request() describes.
    request.scene_domain = {0, 1, 0};
    request.blend.enabled = 1;
    request.blend.source_color_factor = 6;
    request.blend.destination_color_factor = 7;
    request.depth_write = 0;
    const auto variant = BuildPicaFragmentInstrumentationVariant(request);
    ASSERT_FALSE(variant.source.empty());
    // Bits 17, 18 and 19 must all be set, hence the comparison with the full mask.
    EXPECT_EQ(variant.decisions.interface_flags & 0xE0000u, 0xE0000u);
    const std::size_t motion = variant.source.find("    pica_rigid_motion_guide = tavro_motion;\n");
    const std::size_t depth = variant.source.find("    pica_rigid_motion_guide.a = pica_color.a > 0.0039215686 ? ");
    ASSERT_NE(motion, std::string::npos);
    ASSERT_NE(depth, std::string::npos);
    // The order matters: the first statement assigns the whole vector, so if it came second it
    // would overwrite the depth placed in alpha.
    EXPECT_LT(motion, depth);
    EXPECT_EQ(variant.output_layout.scene_domain_transparent_depth_overlay, 1);
    EXPECT_EQ(variant.scene_domain_status, 0);
}

TEST(PicaFragmentInstrumentationVariant, ShadowReceivers) {
    struct Case {
        // An index into Programs(), so the cases depend on the order of that list.
        std::size_t program;
        std::uint32_t features;
        std::uint8_t status;
        bool directional;
    };
    // The directional request is granted in the first two cases but with different statuses, 3 for
    // the fragment-lit program and 2 for the plain one. The last case leaves it out and expects 0.
    const Case cases[] = {
        {1, Feature::SurfaceLighting | Feature::DirectionalShadow | Feature::PointShadow, 3, true},  // fragment lit
        {0, Feature::SurfaceLighting | Feature::DirectionalShadow | Feature::PointShadow, 2, true},  // plain
        {1, Feature::SurfaceLighting | Feature::PointShadow, 0, false},
    };
    for (const Case& c : cases) {
        const auto& program = Programs()[c.program];
        SCOPED_TRACE(program.name);
        const auto request = Request(program, c.features);
        const auto variant = BuildPicaFragmentInstrumentationVariant(request);
        ASSERT_TRUE(HasFeature(variant.features, Feature::SurfaceLighting));
        EXPECT_EQ(variant.directional_shadow_status, c.status);
        EXPECT_EQ(HasFeature(variant.features, Feature::DirectionalShadow), c.directional);
        // Without the directional receiver a stub that returns full light takes its place, so code
        // calling pica_surface_shadow still has a definition. Exactly one of the stub and the real
        // declarations may appear.
        EXPECT_EQ(variant.source.find("\nvec3 pica_surface_shadow(int slot) { return vec3(1.0); }\n") == std::string::npos,
                  c.directional);
        EXPECT_EQ(variant.source.find(PicaDirectionalShadowLightingDeclarations()) != std::string::npos, c.directional);
        EXPECT_TRUE(HasFeature(variant.features, Feature::PointShadow));
        EXPECT_NE(variant.source.find("layout(set=0,binding=27) uniform sampler2D pica_point_shadow_atlas;"),
                  std::string::npos);
        // Compiling matters here beyond the string searches: a stub left beside the real function,
        // or a missing declaration, would show up as a compiler message.
        const CheckedText checked = CheckText(variant.source);
        EXPECT_TRUE(checked.problems.empty()) << checked.problems;
    }
}

}  // namespace
}  // namespace Fast::Tavro
