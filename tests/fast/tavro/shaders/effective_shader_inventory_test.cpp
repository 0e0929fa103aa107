/*
 * Feeds shader sources to the inventory through Observe, has Finish write them as one JSON
 * document, and checks that document, the error texts and the state left behind. The fixture
 * configures a recorder on a path in a temporary directory before each test, so a test body starts
 * at the observing step. Observations gather in memory, merged by stage and source, and reach the
 * disk when Finish succeeds. A failed Finish leaves recording on so it can be tried again, while a
 * successful one turns it off.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "fast/tavro/shaders/stores/pica_effective_shader_inventory.h"
#include "stores_test_support.h"
#include "tavro_test/temp_dir.h"

namespace {

using namespace Fast::Tavro;
using nlohmann::json;

class PicaEffectiveShaderInventoryTest : public ::testing::Test {
protected:
    // A failed ASSERT here makes GoogleTest skip the test body, so no test runs on an unconfigured
    // recorder.
    void SetUp() override { ASSERT_TRUE(inventory_.Configure(path_)); }

    // Malformed JSON makes parse throw, which GoogleTest reports as a failure of the running test.
    json Written() { return json::parse(stores_test::ReadFile(path_)); }

    tavro_test::TempDir dir_;
    // Must stay below dir_, because members are initialised in declaration order and this
    // initialiser reads dir_. The fixture does not create "runs", so a successful Finish also
    // shows that the missing folder gets made.
    std::filesystem::path path_ = dir_.Path() / "runs" / "inventory.json";
    PicaEffectiveShaderInventory inventory_;
};

// Comparing bytes instead of parsed JSON makes spacing, key order and escaping count as well.
TEST_F(PicaEffectiveShaderInventoryTest, DocumentEqualsThePythonDumpByteForByte) {
    // Control characters, quotes, a backslash and non-ASCII text exercise the string escaping.
    const std::string fragment = "#version 450\n\tvoid main() { /* \"é\" \\ \x01 */ }\n";
    // Four calls give three shaders: the same text under two stages stays apart, while the two
    // Fragment calls merge. The stages arrive in the reverse of their expected output order, so
    // insertion order would fail the checks below.
    inventory_.Observe(PicaAotShaderStage::NriFragment, fragment, 4, 0xfeedull, 0x10, 3);
    // Pipeline ids 2 and 1 and revisions 0 and 2^64-1 must come out sorted and exact. The largest
    // revision would change if it passed through a double or a signed 64-bit number.
    inventory_.Observe(PicaAotShaderStage::Fragment, fragment, 4, 0x2, 0xffffffffffffffffull, 0);
    inventory_.Observe(PicaAotShaderStage::Fragment, fragment, 4, 0x1, 0xffffffffffffffffull, 18446744073709551615ull);
    inventory_.Observe(PicaAotShaderStage::Vertex, "void main() {}", 4, 0x1, 0, 2);
    std::string error;
    ASSERT_TRUE(inventory_.Finish(&error)) << error;

    ASSERT_EQ(stores_test::Reference("redump " + stores_test::Quote(path_) + " " +
                                     stores_test::Quote(dir_.Path() / "python.json")),
              0);
    const std::string written = stores_test::ReadFile(path_);
    EXPECT_EQ(written, stores_test::ReadFile(dir_.Path() / "python.json"));
    // A successful publish must leave no temporary file next to the target.
    EXPECT_TRUE(tavro_test::TemporariesBeside(path_).empty());

    const json document = json::parse(written);
    EXPECT_EQ(document["format"], "tavro_pica_effective_shader_inventory_v1");
    EXPECT_EQ(document["descriptor_schema_version"], 4);
    EXPECT_EQ(document["shader_count"], 3);
    const json& shaders = document["shaders"];
    ASSERT_EQ(shaders.size(), 3u);
    // Map order: stage, then primary hash.
    EXPECT_EQ(shaders[0]["stage"], "vertex");
    EXPECT_EQ(shaders[1]["stage"], "fragment");
    EXPECT_EQ(shaders[2]["stage"], "nri_fragment");
    const json& plain = shaders[1];
    const PicaAotShaderSourceIdentity identity = IdentifyPicaAotShaderSource(fragment);
    EXPECT_EQ(plain["source"], fragment);
    EXPECT_EQ(plain["source_id"], FormatPicaAotShaderId(identity.hash_a));
    EXPECT_EQ(plain["secondary_hash"], FormatPicaAotShaderId(identity.hash_b));
    EXPECT_EQ(plain["source_size"], fragment.size());
    EXPECT_EQ(plain["observation_count"], 2);
    // Ids and keys are written as strings of 16 hex digits, revisions as plain numbers. The key
    // passed twice appears once.
    EXPECT_EQ(plain["canonical_pipeline_ids"], json({"0x0000000000000001", "0x0000000000000002"}));
    EXPECT_EQ(plain["effective_shader_keys"], json({"0xffffffffffffffff"}));
    EXPECT_EQ(plain["settings_revisions"], json({0u, 18446744073709551615ull}));
}

// Zero means "no id" for pipelines and shader keys, but it is an ordinary value for a revision, so
// revisions 5 and 0 are written as [0, 5].
TEST_F(PicaEffectiveShaderInventoryTest, ZeroIdsAreLeftOutAndRevisionsKept) {
    inventory_.Observe(PicaAotShaderStage::Fragment, "x", 1, 0, 0, 5);
    inventory_.Observe(PicaAotShaderStage::Fragment, "x", 1, 0, 0, 0);
    // If this call's schema 0 were taken into account, Finish would fail with the schema error
    // tested below.
    inventory_.Observe(PicaAotShaderStage::Fragment, "", 0, 9, 9, 9);  // ignored, its schema too
    ASSERT_TRUE(inventory_.Finish());
    const json shader = Written()["shaders"][0];
    EXPECT_EQ(shader["observation_count"], 2);
    EXPECT_EQ(shader["canonical_pipeline_ids"], json::array());
    EXPECT_EQ(shader["effective_shader_keys"], json::array());
    EXPECT_EQ(shader["settings_revisions"], json({0, 5}));
}

// A conflict is remembered and reported by Finish, not by Observe. In "zero first" the two later
// observations with schema 3 do not make up for the earlier 0.
TEST_F(PicaEffectiveShaderInventoryTest, SchemaConflictsFailTheDocument) {
    struct Case {
        const char* what;
        std::uint32_t first;
        std::uint32_t second;
    };
    for (const Case& c : {Case{"one zero", 3, 0}, Case{"zero first", 0, 3}, Case{"differ", 3, 4}}) {
        SCOPED_TRACE(c.what);
        // Each case configures again, since a conflict left over from the case before would be
        // enough to make Finish fail.
        ASSERT_TRUE(inventory_.Configure(path_));
        inventory_.Observe(PicaAotShaderStage::Fragment, "a", c.first, 1, 1, 1);
        inventory_.Observe(PicaAotShaderStage::Fragment, "a", 3, 1, 1, 1);
        inventory_.Observe(PicaAotShaderStage::Vertex, "b", c.second, 1, 1, 1);
        std::string error;
        EXPECT_FALSE(inventory_.Finish(&error));
        EXPECT_EQ(error, "effective shader inventory descriptor schema is invalid");
        EXPECT_TRUE(inventory_.Enabled());
        // Both sources are still counted after the conflict: the two "a" calls merge and "b" is
        // the second entry.
        EXPECT_EQ(inventory_.EntryCount(), 2u);
        EXPECT_FALSE(std::filesystem::exists(path_));
    }
}

TEST_F(PicaEffectiveShaderInventoryTest, LifecycleFromEmptyToWritten) {
    std::string error;
    EXPECT_FALSE(inventory_.Finish(&error));
    EXPECT_EQ(error, "effective shader inventory is empty");
    EXPECT_TRUE(inventory_.Enabled());

    inventory_.Observe(PicaAotShaderStage::Fragment, "a", 2, 1, 1, 1);
    inventory_.Observe(PicaAotShaderStage::NriFragment, "a", 2, 1, 1, 1);
    EXPECT_EQ(inventory_.EntryCount(), 2u);
    ASSERT_TRUE(inventory_.Finish(&error)) << error;
    EXPECT_FALSE(inventory_.Enabled());
    const std::string first = stores_test::ReadFile(path_);
    EXPECT_EQ(json::parse(first)["shader_count"], 2);

    // Written: observations change nothing and a second Finish writes nothing.
    inventory_.Observe(PicaAotShaderStage::Vertex, "b", 2, 1, 1, 1);
    EXPECT_EQ(inventory_.EntryCount(), 2u);
    // With the file gone, a second write would show up as a new file. Finish still returns true,
    // because the work was already done.
    std::filesystem::remove(path_);
    EXPECT_TRUE(inventory_.Finish(&error));
    EXPECT_FALSE(std::filesystem::exists(path_));

    inventory_.Clear();
    EXPECT_FALSE(inventory_.Enabled());
    // After Clear there is no finished document to stand on, so Finish returns false, unlike the
    // repeated call above.
    EXPECT_FALSE(inventory_.Finish(&error));
    EXPECT_FALSE(inventory_.Configure({}, &error));
    EXPECT_EQ(error, "effective shader inventory path is empty");
}

TEST_F(PicaEffectiveShaderInventoryTest, FailedPublishKeepsTheOldTargetAndRecording) {
    // Creating this folder also creates "runs", so the directory step passes and the failure comes
    // from replacing the target.
    std::filesystem::create_directories(path_ / "inside");  // a target that cannot be replaced
    inventory_.Observe(PicaAotShaderStage::Fragment, "a", 2, 1, 1, 1);
    std::string error;
    EXPECT_FALSE(inventory_.Finish(&error));
    EXPECT_EQ(error, "could not atomically replace effective shader inventory " + path_.string() + ": Is a directory");
    EXPECT_TRUE(std::filesystem::is_directory(path_ / "inside"));
    EXPECT_TRUE(inventory_.Enabled());

    std::filesystem::remove_all(path_);
    // Succeeds without another Observe, which proves that the failed attempt kept the recorded
    // shader.
    EXPECT_TRUE(inventory_.Finish(&error)) << error;

    // A regular file stands where the parent folder is needed, so this failure comes earlier,
    // while creating the directory.
    stores_test::WriteFile(dir_.Path() / "file", "x");
    PicaEffectiveShaderInventory blocked;
    ASSERT_TRUE(blocked.Configure(dir_.Path() / "file" / "inventory.json"));
    blocked.Observe(PicaAotShaderStage::Fragment, "a", 2, 1, 1, 1);
    EXPECT_FALSE(blocked.Finish(&error));
    // rfind with position 0 can match at the start alone, so this is a prefix test. The rest of
    // the message is left open.
    EXPECT_EQ(error.rfind("could not create shader inventory directory: ", 0), 0u) << error;
}

}  // namespace
