/*
 * Checks the path from a SPIR-V pack to a shader lookup: ReadSpirvPack yields entries, two
 * converters sort them into fragment programs and pass shaders, and the find functions search the
 * results. The first test runs on the packs built into the program, the others on small hand-made
 * entries. Converted fragment artifacts view the words of their entries without copying, so the
 * tests keep the word vectors alive and can identify a hit by its data pointer.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "fast/spirv/builtin_pass_pack.h"
#include "fast/spirv/pass_shader_artifacts.h"
#include "fast/spirv/spirv_pack.h"
#include "fast/tavro/shaders/stores/embedded_spirv_packs.h"
#include "fast/tavro/shaders/stores/pica_fragment_artifact_tables.h"
#include "stores_test_support.h"
// The generated packs' entry counts, written by their pack steps.
#include "Fast_Renderer3ds_NativeFragmentPack_count.h"
#include "Fast_Tavro_TemporalFragmentPack_count.h"
#include "Fast_Tavro_ToonFragmentPack_count.h"
#include "Fast_Tavro_UberFragmentPack_count.h"

namespace {

using Fast::Renderer::SpirvPackEntry;
using Fast::Renderer3ds::PicaFragmentArtifact;
using Fast::Renderer3ds::PicaFragmentArtifactsFromPack;
using Fast::Renderer3ds::PicaShaderSourceIdentity;
using Fast::Tavro::FindPicaFragmentSpirv;
using Fast::Tavro::PicaFragmentArtifactTable;

// All three fields are nonzero, because an identity with a zero field never matches in the search.
constexpr PicaShaderSourceIdentity kIdentity{0x1111, 0x2222, 40};

// The entry views the caller's words instead of copying them, so the vector passed in must outlive
// the entry and any artifact converted from it. Passing a temporary vector would leave a dangling
// view.
SpirvPackEntry Program(const std::vector<std::uint32_t>& words, bool renderInterface,
                       PicaShaderSourceIdentity identity = kIdentity) {
    SpirvPackEntry entry;
    entry.kind = Fast::Renderer::kSpirvPackFragmentProgramKind;
    entry.flags = renderInterface ? Fast::Renderer::kSpirvPackRenderInterfaceFlag : 0;
    entry.hashA = identity.hash_a;
    entry.hashB = identity.hash_b;
    entry.sourceLength = identity.source_length;
    entry.words = words;
    return entry;
}

// Counts are compared at two levels, the raw entries and the converted tables. Conversion skips
// kinds it does not own, so equal counts also show that no pack holds an entry of a foreign kind.
TEST(PicaBuiltInFragmentTables, EveryEmbeddedPackParsesToTheEntriesItsListProduced) {
    struct Case {
        const char* name;
        std::span<const std::uint8_t> pack;
        std::size_t entries;
    };
    const std::array<Case, 6> cases = {{
        {"uber", Fast::Tavro::UberFragmentPack(), TAVRO_UBER_PACK_ENTRIES},
        {"native", Fast::Renderer3ds::NativeFragmentPack(), TAVRO_NATIVE_PACK_ENTRIES},
        {"temporal", Fast::Tavro::TemporalFragmentPack(), TAVRO_TEMPORAL_PACK_ENTRIES},
        {"toon", Fast::Tavro::ToonFragmentPack(), TAVRO_TOON_PACK_ENTRIES},
        {"caster", Fast::Tavro::CasterFragmentPack(), TAVRO_CASTER_PACK_ENTRIES},
        {"pass", Fast::Renderer::BuiltinPassPack(), TAVRO_PASS_PACK_ENTRIES},
    }};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_EQ(Fast::Renderer::ReadSpirvPack(c.pack, &error).size(), c.entries);
        // Checked apart from the size, since a failed read that returns no entries would agree
        // with a count of 0.
        EXPECT_EQ(error, "");
    }
    EXPECT_EQ(Fast::Tavro::UberFragmentArtifacts().size(), std::size_t{TAVRO_UBER_PACK_ENTRIES});
    EXPECT_EQ(Fast::Renderer3ds::NativeFragmentArtifacts().size(), std::size_t{TAVRO_NATIVE_PACK_ENTRIES});
    EXPECT_EQ(Fast::Tavro::TemporalFragmentArtifacts().size(), std::size_t{TAVRO_TEMPORAL_PACK_ENTRIES});
    EXPECT_EQ(Fast::Tavro::ToonFragmentArtifacts().size(), std::size_t{TAVRO_TOON_PACK_ENTRIES});
    EXPECT_EQ(Fast::Tavro::CasterFragmentArtifacts().size(), std::size_t{TAVRO_CASTER_PACK_ENTRIES});
    EXPECT_EQ(Fast::Renderer::BuiltinPassArtifacts().size(), std::size_t{TAVRO_PASS_PACK_ENTRIES});
}

TEST(PicaBuiltInFragmentTables, ConversionKeepsProgramsInPackOrderAndSkipsOtherKinds) {
    const auto plain = stores_test::FakeModule(1);
    const auto nri = stores_test::FakeModule(2);
    SpirvPackEntry pass;
    pass.kind = Fast::Renderer::kSpirvPackPassShaderKind;
    pass.stage = 2;
    pass.words = plain;
    SpirvPackEntry other = pass;
    // Kind 3 belongs to neither converter. The four entries must therefore give two programs and
    // one pass shader, with the programs in the order they had around the skipped entries.
    other.kind = 3;
    const std::vector<SpirvPackEntry> entries = {Program(plain, false), pass, other, Program(nri, true)};

    const std::vector<PicaFragmentArtifact> artifacts = PicaFragmentArtifactsFromPack(entries);
    ASSERT_EQ(artifacts.size(), 2u);
    EXPECT_FALSE(artifacts[0].renderInterfaceForm);
    EXPECT_TRUE(artifacts[1].renderInterfaceForm);
    EXPECT_EQ(artifacts[1].spirv.data(), nri.data());  // a view, not a copy
    EXPECT_EQ(artifacts[0].primaryHash, kIdentity.hash_a);
    EXPECT_EQ(artifacts[0].secondaryHash, kIdentity.hash_b);
    EXPECT_EQ(artifacts[0].sourceLength, kIdentity.source_length);

    const auto passes = Fast::Renderer::PassShaderArtifactsFromPack(entries);
    ASSERT_EQ(passes.size(), 1u);
    EXPECT_EQ(passes[0].stage, 2u);
}

// A hit needs equal hashes and length, the requested form and words that look like a SPIR-V
// module. Tables are searched in array order, and an unusable artifact does not end the search.
TEST(PicaBuiltInFragmentTables, SearchMatchesIdentityFormAndTableOrder) {
    const auto nativeWords = stores_test::FakeModule(10);
    const auto temporalWords = stores_test::FakeModule(20);
    const auto toonWords = stores_test::FakeModule(30);
    const auto toonNriWords = stores_test::FakeModule(31);
    // A SPIR-V header takes five words, so four can never be a module.
    const auto headerOnly = stores_test::FakeModule(40, 4);
    // Long enough for a header, but the first word is not the SPIR-V magic number.
    const auto notSpirv = std::vector<std::uint32_t>(8, 0x55);
    const PicaShaderSourceIdentity other{0x3333, 0x4444, 12};

    // The one native artifact is unusable, so a plain search for the other identity has to go on
    // to the temporal table.
    const auto native = PicaFragmentArtifactsFromPack(std::vector{Program(headerOnly, false, other)});
    // For kIdentity the render-interface artifact here is not a module, so that search passes on
    // to toon, while the plain search stops at temporalWords before it sees toonWords.
    const auto temporal = PicaFragmentArtifactsFromPack(
        std::vector{Program(notSpirv, true), Program(temporalWords, false), Program(nativeWords, false, other)});
    const auto toon = PicaFragmentArtifactsFromPack(
        std::vector{Program(toonWords, false), Program(toonNriWords, true), Program(nativeWords, true, other)});
    const std::array<PicaFragmentArtifactTable, 3> tables = {native, temporal, toon};

    struct Case {
        const char* what;
        PicaShaderSourceIdentity identity;
        bool renderInterface;
        const std::vector<std::uint32_t>* expected;  // null: nothing found
    };
    // The last four cases each change one field of kIdentity. Length 41 against the stored 40 is
    // refused although both hashes agree.
    const std::vector<Case> cases = {
        {"temporal before toon", kIdentity, false, &temporalWords},
        {"forms never mix; a non-module is skipped", kIdentity, true, &toonNriWords},
        {"a 4-word module is skipped", other, false, &nativeWords},
        {"other form of the skipped one", other, true, &nativeWords},
        {"zero primary", {0, kIdentity.hash_b, kIdentity.source_length}, false, nullptr},
        {"zero secondary", {kIdentity.hash_a, 0, kIdentity.source_length}, false, nullptr},
        {"zero length", {kIdentity.hash_a, kIdentity.hash_b, 0}, false, nullptr},
        {"length differs", {kIdentity.hash_a, kIdentity.hash_b, 41}, false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto found = FindPicaFragmentSpirv(tables, c.identity, c.renderInterface);
        if (c.expected == nullptr) {
            EXPECT_TRUE(found.empty());
        } else {
            // Comparing pointers instead of contents shows which word vector was chosen, and that
            // the result is a view into it.
            EXPECT_EQ(found.data(), c.expected->data());
        }
    }

    // The native table wins over both others.
    const auto firstNative = PicaFragmentArtifactsFromPack(std::vector{Program(nativeWords, false)});
    // Native and temporal both hold a plain kIdentity artifact now, so array order alone decides
    // between them.
    const std::array<PicaFragmentArtifactTable, 3> nativeFirst = {firstNative, temporal, toon};
    EXPECT_EQ(FindPicaFragmentSpirv(nativeFirst, kIdentity, false).data(), nativeWords.data());
    // A zero-field identity finds nothing even when an artifact carries it.
    const auto zero = PicaFragmentArtifactsFromPack(std::vector{Program(nativeWords, false, {5, 6, 0})});
    // The zero cases above would miss anyway, as no artifact there carries such an identity. Here
    // the stored and requested identities are equal, {5, 6, 0}, so the zero length itself must
    // cause the refusal. The temporary array lives until the end of the full expression, long
    // enough for empty() to be called on the result.
    EXPECT_TRUE(FindPicaFragmentSpirv(std::array<PicaFragmentArtifactTable, 1>{zero}, {5, 6, 0}, false).empty());
}

// Defines are compared as an ordered list, not as a set. A caller must pass them in the order used
// when the pack was built, or the lookup finds nothing even though names and values agree.
TEST(PicaBuiltInFragmentTables, PassLookupNeedsTheSameDefinesInTheSameOrder) {
    const auto words = stores_test::FakeModule(7);
    SpirvPackEntry entry;
    entry.kind = Fast::Renderer::kSpirvPackPassShaderKind;
    // The lookup below asks for SpirvStage::Fragment, and its "same" case succeeds because that
    // stage has the value 2.
    entry.stage = 2;
    entry.variant = Fast::Renderer::kRenderPassShaderVariant;
    entry.source = "void main() {}";
    entry.defines = {{"GRASS_AUXILIARY_OUTPUTS", "1"}, {"GRASS_SELECTION_PASS", "0"}};
    entry.words = words;
    const std::vector<SpirvPackEntry> entries = {entry};
    const auto artifacts = Fast::Renderer::PassShaderArtifactsFromPack(entries);

    using Fast::Renderer::ShaderDefines;
    struct Case {
        const char* what;
        ShaderDefines defines;
        bool found;
    };
    for (const Case& c :
         {Case{"same", {{"GRASS_AUXILIARY_OUTPUTS", "1"}, {"GRASS_SELECTION_PASS", "0"}}, true},
          Case{"one value changed", {{"GRASS_AUXILIARY_OUTPUTS", "0"}, {"GRASS_SELECTION_PASS", "0"}}, false},
          Case{"reordered", {{"GRASS_SELECTION_PASS", "0"}, {"GRASS_AUXILIARY_OUTPUTS", "1"}}, false},
          Case{"one missing", {{"GRASS_AUXILIARY_OUTPUTS", "1"}}, false}}) {
        SCOPED_TRACE(c.what);
        // Source, stage and variant equal those of the entry in each case, so the defines alone
        // decide the outcome.
        const auto spirv =
            Fast::Renderer::FindPassShaderArtifact(artifacts, "void main() {}", Fast::Renderer::SpirvStage::Fragment,
                                                   c.defines, Fast::Renderer::kRenderPassShaderVariant);
        EXPECT_EQ(!spirv.empty(), c.found);
    }
}

}  // namespace
