/*
 * Reads a pack that the build made from the fixture programs and looks its shaders up again from
 * their source files. Fragment programs are found by an identity computed from the source text
 * plus the wanted form, pass shaders by source, stage, defines and variant. A lookup that comes
 * back empty means that the packing step and the lookup code disagree about a key.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "fast/spirv/pass_shader_artifacts.h"
#include "fast/spirv/spirv_pack.h"
#include "fast/spirv/spirv_words.h"
#include "fast/tavro/shaders/stores/pica_aot_shader_source_identity.h"
#include "fast/tavro/shaders/stores/pica_fragment_artifact_tables.h"
#include "fixture_pack.h"
#include "stores_test_support.h"

namespace {

// Lookup keys come from this text, so the file has to match what was packed.
std::string EmbeddedFixture(const char* name) {
    return stores_test::ReadFile(std::filesystem::path(TAVRO_SHADERS_TEST_DIR) / "fixtures" / name);
}

TEST(EmbeddedSpirvPack, BuildFunctionPacksProgramsAndPassShadersFindableByTheirKeys) {
    std::string error;
    const auto entries = Fast::Renderer::ReadSpirvPack(stores_test::FixturePack(), &error);
    ASSERT_EQ(entries.size(), std::size_t{TAVRO_FIXTURE_PACK_ENTRIES}) << error;
    // Pins the count itself, so the build's number and the pack cannot drift together unnoticed.
    ASSERT_EQ(entries.size(), 4u);

    const auto programs = Fast::Renderer3ds::PicaFragmentArtifactsFromPack(entries);
    const std::array<Fast::Tavro::PicaFragmentArtifactTable, 1> tables = {programs};
    const auto tint = Fast::Tavro::IdentifyPicaAotShaderSource(EmbeddedFixture("tint.frag"));
    const auto sampled = Fast::Tavro::IdentifyPicaAotShaderSource(EmbeddedFixture("sampled.frag"));
    EXPECT_TRUE(Fast::Renderer::IsStructurallyValidSpirv(Fast::Tavro::FindPicaFragmentSpirv(tables, tint, false)));
    // The tint program exists in the plain form alone, and asking for the other form must not fall
    // back to it.
    EXPECT_TRUE(Fast::Tavro::FindPicaFragmentSpirv(tables, tint, true).empty());
    EXPECT_FALSE(Fast::Tavro::FindPicaFragmentSpirv(tables, sampled, true).empty());

    const auto passes = Fast::Renderer::PassShaderArtifactsFromPack(entries);
    using Fast::Renderer::SpirvStage;
    EXPECT_FALSE(Fast::Renderer::FindPassShaderArtifact(passes, EmbeddedFixture("quad.vert"), SpirvStage::Vertex, {},
                                                        Fast::Renderer::kCompatibilityShaderVariant)
                     .empty());
    // The defines are part of the key, so both pairs are needed to reach this entry.
    EXPECT_FALSE(Fast::Renderer::FindPassShaderArtifact(passes, EmbeddedFixture("scaled.frag"), SpirvStage::Fragment,
                                                        {{"TINT_SCALE", "2.0"}, {"TINT_BIAS", "0.25"}},
                                                        Fast::Renderer::kRenderPassShaderVariant)
                     .empty());
}

}  // namespace
