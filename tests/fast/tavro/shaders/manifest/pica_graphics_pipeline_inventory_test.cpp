/*
 * Records pipeline entries with Observe, writes them with Finish and mostly checks the outcome by
 * loading the file as a PicaGraphicsPipelineManifest, so writer and reader are tested against each
 * other. Requests with equal structure share one record, which collects a count, pipeline ids and
 * settings revisions. Contract violations do not stop recording but make Finish fail. A failed
 * Finish can be repeated, a successful one ends recording, and Configure starts again from
 * nothing.
 */
#include "fast/tavro/shaders/manifest/pica_graphics_pipeline_inventory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "fast/tavro/shaders/manifest/pica_graphics_pipeline_manifest.h"
#include "manifest_test_support.h"
#include "tavro_test/temp_dir.h"

namespace Fast::Tavro {
namespace {

using Entry = PicaGraphicsPipelineManifestEntry;
using manifest_test::InstrumentedEntry;
using manifest_test::kSchema;
using manifest_test::PlainEntry;
using manifest_test::ReadFile;
using manifest_test::WriteFile;

class PicaGraphicsPipelineInventoryTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(inventory_.Configure(path_)); }

    tavro_test::TempDir dir_;
    // Needs dir_ to be initialised first, so it must stay below it. The "runs" folder is not
    // created here, which leaves that to Finish.
    std::filesystem::path path_ = dir_.Path() / "runs" / "pipelines.json";
    PicaGraphicsPipelineInventory inventory_;
};

TEST_F(PicaGraphicsPipelineInventoryTest, RepeatedRequestsRaiseOneRecord) {
    Entry offered = PlainEntry();
    // The caller's count is ignored: three Observe calls must give 3, not 102 or 103.
    offered.observation_count = 100;
    inventory_.Observe(offered, 5, 1);
    // Id 0 stands for "none" and is not stored, which leaves {5, 7}. Revision 1 is passed twice
    // and kept once.
    inventory_.Observe(PlainEntry(), 0, 1);
    inventory_.Observe(PlainEntry(), 7, 2);
    EXPECT_EQ(inventory_.EntryCount(), 1u);
    ASSERT_TRUE(inventory_.Finish());

    PicaGraphicsPipelineManifest manifest;
    std::string error;
    ASSERT_TRUE(manifest.Load(path_, &error)) << error;
    ASSERT_EQ(manifest.Entries().size(), 1u);
    const Entry& recorded = manifest.Entries()[0];
    EXPECT_TRUE(recorded.StructurallyEquivalent(PlainEntry()));
    EXPECT_EQ(recorded.observation_count, 3u);
    EXPECT_EQ(recorded.canonical_pipeline_ids, (std::set<std::uint64_t>{5, 7}));
    EXPECT_EQ(recorded.settings_revisions, (std::set<std::uint64_t>{1, 2}));
}

// Ids and revisions passed to Observe are added to those the entry already carries: 0x10 joins
// 0xAB and the largest 64-bit value, and 3 joins 0 and the largest. The entry's own count of 7
// gives way to 1.
TEST_F(PicaGraphicsPipelineInventoryTest, TheWrittenFileLoadsAsAManifestWithEqualEntries) {
    Entry instrumented = InstrumentedEntry();  // its own ids and revisions are kept
    inventory_.Observe(instrumented, 0x10, 3);
    inventory_.Observe(PlainEntry(), 0, 0);
    Entry invalid = PlainEntry();
    // A pipeline without vertex bindings is not valid. It is dropped without spoiling the
    // inventory, so Finish still succeeds.
    invalid.vertex_bindings.clear();
    inventory_.Observe(invalid, 1, 1);  // ignored
    EXPECT_EQ(inventory_.EntryCount(), 2u);
    std::string error;
    ASSERT_TRUE(inventory_.Finish(&error)) << error;
    EXPECT_FALSE(inventory_.Enabled());
    EXPECT_TRUE(tavro_test::TemporariesBeside(path_).empty());

    PicaGraphicsPipelineManifest manifest;
    ASSERT_TRUE(manifest.Load(path_, &error)) << error;
    EXPECT_EQ(manifest.DescriptorSchemaVersion(), kSchema);
    ASSERT_EQ(manifest.Entries().size(), 2u);
    // Entries are told apart by their domain, so the test does not depend on the order in which
    // the manifest stores them.
    for (const Entry& entry : manifest.Entries()) {
        if (entry.domain == 1) {
            EXPECT_TRUE(entry.StructurallyEquivalent(instrumented));
            EXPECT_EQ(entry.observation_count, 1u);
            EXPECT_EQ(entry.canonical_pipeline_ids, (std::set<std::uint64_t>{0x10, 0xAB, 0xFFFFFFFFFFFFFFFFull}));
            EXPECT_EQ(entry.settings_revisions, (std::set<std::uint64_t>{0, 3, 18446744073709551615ull}));
        } else {
            EXPECT_TRUE(entry.StructurallyEquivalent(PlainEntry()));
            EXPECT_TRUE(entry.canonical_pipeline_ids.empty());
            EXPECT_EQ(entry.settings_revisions, (std::set<std::uint64_t>{0}));
        }
    }
}

// In both cases the second entry is the offending one and is not recorded. The first and the third
// are, which gives the count of 2, but the violation is remembered and makes Finish refuse the
// whole document.
TEST_F(PicaGraphicsPipelineInventoryTest, MismatchesAndCollisionsSurfaceAtFinish) {
    Entry foreign = PlainEntry();
    foreign.descriptor_schema_version = kSchema + 1;
    // These two entries differ in one guide flag each, yet they map to the same id. Merging them
    // would hide a real structural difference, so the inventory treats the clash as a broken
    // contract.
    Entry fog = PlainEntry();
    fog.shader_outputs.writes_fog_guide = 1;
    Entry faceNormal = PlainEntry();
    faceNormal.shader_outputs.writes_face_normal_guide = 1;
    struct Case {
        const char* what;
        std::vector<Entry> observed;
    };
    const Case cases[] = {
        {"descriptor schema mismatch", {PlainEntry(), foreign, InstrumentedEntry()}},
        {"one id, two structures", {fog, faceNormal, InstrumentedEntry()}},
    };
    for (const Case& c : cases) {
        // Drops the entries and the remembered violation of the previous case, so each case has to
        // cause its own failure.
        ASSERT_TRUE(inventory_.Configure(path_));
        for (const Entry& entry : c.observed) {
            inventory_.Observe(entry, 1, 1);
        }
        EXPECT_EQ(inventory_.EntryCount(), 2u) << c.what;  // later entries are still recorded
        EXPECT_TRUE(inventory_.Enabled()) << c.what;
        std::string error;
        EXPECT_FALSE(inventory_.Finish(&error)) << c.what;
        EXPECT_EQ(error, "PICA pipeline inventory contract is invalid") << c.what;
        EXPECT_FALSE(std::filesystem::exists(path_)) << c.what;
    }
}

TEST_F(PicaGraphicsPipelineInventoryTest, FinishStates) {
    std::string error;
    EXPECT_FALSE(inventory_.Finish(&error));
    EXPECT_EQ(error, "PICA pipeline inventory is empty");

    // A failed write keeps recording, and a later Finish may succeed.
    inventory_.Observe(PlainEntry(), 1, 1);
    // A regular file with the folder's name makes creating the directory fail before anything is
    // written.
    WriteFile(dir_.Path() / "runs", "a file where the folder belongs");
    EXPECT_FALSE(inventory_.Finish(&error));
    EXPECT_TRUE(error.starts_with("could not create pipeline manifest directory: ")) << error;
    EXPECT_TRUE(inventory_.Enabled());
    inventory_.Observe(PlainEntry(), 2, 1);
    // With the obstacle gone, the same recorder can create the folder and write.
    std::filesystem::remove(dir_.Path() / "runs");
    ASSERT_TRUE(inventory_.Finish(&error)) << error;
    // One observation came before the failed write and one after it, so a count of 2 proves that
    // the failure lost nothing.
    EXPECT_NE(ReadFile(path_).find("\"observation_count\": 2"), std::string::npos);

    // Finished: written once, nothing more recorded.
    std::filesystem::remove(path_);
    inventory_.Observe(InstrumentedEntry(), 3, 3);
    EXPECT_EQ(inventory_.EntryCount(), 1u);
    EXPECT_TRUE(inventory_.Finish(&error));
    EXPECT_FALSE(std::filesystem::exists(path_));

    // Configure starts over.
    ASSERT_TRUE(inventory_.Configure(path_));
    EXPECT_TRUE(inventory_.Enabled());
    EXPECT_EQ(inventory_.EntryCount(), 0u);
}

// Without a path, Observe and Finish do nothing. Finish returns false but leaves the error text
// alone, unlike a configured inventory without entries, which reports that it is empty.
TEST(PicaGraphicsPipelineInventory, UnconfiguredRecordsNothing) {
    PicaGraphicsPipelineInventory inventory;
    std::string error = "untouched";
    EXPECT_FALSE(inventory.Configure({}, &error));
    EXPECT_EQ(error, "PICA pipeline inventory path is empty");
    EXPECT_FALSE(inventory.Enabled());
    inventory.Observe(PlainEntry(), 1, 1);
    EXPECT_EQ(inventory.EntryCount(), 0u);
    // The marker text is set again because the failed Configure has overwritten it.
    error = "untouched";
    EXPECT_FALSE(inventory.Finish(&error));
    EXPECT_EQ(error, "untouched");

    tavro_test::TempDir dir;
    ASSERT_TRUE(inventory.Configure(dir.Path() / "p.json"));
    inventory.Observe(PlainEntry(), 1, 1);
    // Clear drops the path along with the entries, so the inventory is back in its unconfigured
    // state.
    inventory.Clear();
    EXPECT_FALSE(inventory.Enabled());
    EXPECT_TRUE(inventory.Path().empty());
    EXPECT_EQ(inventory.EntryCount(), 0u);
}

}  // namespace
}  // namespace Fast::Tavro
