/*
 * Checks the loader and the writer of the shader pack file against packs made by a reference
 * program. Loader tests describe a pack as a JSON plan, let the reference turn it into bytes, and
 * damage one property at a time to see which message comes back. Writer tests compare its file
 * byte for byte with the reference's and make sure that refused or failed writes leave the disk as
 * it was. Both halves use the same three entries, in which one text appears under two stages.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fast/tavro/shaders/stores/pica_aot_shader_pack.h"
#include "fast/tavro/shaders/stores/pica_aot_shader_pack_writer.h"
#include "stores_test_support.h"
#include "tavro_test/temp_dir.h"

namespace {

using namespace Fast::Tavro;
using nlohmann::json;
using stores_test::FakeModule;

// This is 2^64 - 8, a multiple of 4, so it passes an alignment check. Adding the 24 bytes of a
// six-word module wraps round to 16, which would look like a position inside the file.
constexpr std::uint64_t kHugeOffset = 0xFFFF'FFFF'FFFF'FFF8ull;

// The order matters to the tests that edit a plan: index 1 is hash_b.
json Identity(const PicaAotShaderSourceIdentity& identity) {
    return json::array({identity.hash_a, identity.hash_b, identity.source_length});
}

json Entry(std::uint32_t stage, std::string_view text, std::vector<std::uint32_t> words) {
    return {{"stage", stage}, {"identity", Identity(IdentifyPicaAotShaderSource(text))}, {"words", words}};
}

// Three entries: "alpha" as fragment and as nri_fragment, "beta" as vertex.
json GoodPlan() {
    return {{"schema", 7},
            {"entries", json::array({Entry(2, "alpha", FakeModule(0xa1)), Entry(3, "alpha", FakeModule(0xa2, 9)),
                                     Entry(1, "beta", FakeModule(0xb1, 5))})}};
}

class PicaAotShaderPackTest : public ::testing::Test {
protected:
    // Packs come from the reference and not from the writer under test, so a mistake shared by
    // writer and loader cannot hide. Calls with the same name overwrite the earlier file.
    std::filesystem::path MakePack(const json& plan, const std::string& name = "pack.tvps") {
        const std::filesystem::path planPath = dir_.Path() / (name + ".json");
        stores_test::WriteFile(planPath, plan.dump());
        const std::filesystem::path out = dir_.Path() / name;
        EXPECT_EQ(stores_test::Reference("pack " + stores_test::Quote(planPath) + " " + stores_test::Quote(out)), 0);
        return out;
    }

    // Besides returning the message, this checks that a failed load leaves the pack empty, so each
    // rejection test covers that as well.
    std::string LoadError(const std::filesystem::path& path) {
        PicaAotShaderPack pack;
        std::string error;
        EXPECT_FALSE(pack.Load(path, &error));
        EXPECT_FALSE(pack.Loaded());
        EXPECT_EQ(pack.EntryCount(), 0u);
        return error;
    }

    tavro_test::TempDir dir_;
};

TEST_F(PicaAotShaderPackTest, LoadsAndFindsByTextAndIdentityPerStage) {
    const std::filesystem::path path = MakePack(GoodPlan());
    PicaAotShaderPack pack;
    std::string error;
    ASSERT_TRUE(pack.Load(path, &error)) << error;
    EXPECT_TRUE(pack.Loaded());
    EXPECT_EQ(pack.EntryCount(), 3u);
    EXPECT_EQ(pack.DescriptorSchemaVersion(), 7u);
    EXPECT_EQ(pack.Path(), path);

    // Both lookups concern the text "alpha"; the stage alone decides which module is returned, and
    // a text and its precomputed identity are equally good keys.
    const auto fragment = pack.Find(PicaAotShaderStage::Fragment, "alpha");
    EXPECT_EQ(std::vector(fragment.begin(), fragment.end()), FakeModule(0xa1));
    const auto nri = pack.Find(PicaAotShaderStage::NriFragment, IdentifyPicaAotShaderSource("alpha"));
    EXPECT_EQ(std::vector(nri.begin(), nri.end()), FakeModule(0xa2, 9));
    EXPECT_EQ(pack.Find(PicaAotShaderStage::Vertex, "beta").size(), 5u);
    EXPECT_TRUE(pack.Find(PicaAotShaderStage::Vertex, "alpha").empty());
    EXPECT_TRUE(pack.Find(PicaAotShaderStage::Fragment, "beta").empty());
    EXPECT_TRUE(pack.Find(PicaAotShaderStage::Fragment, "").empty());

    pack.Clear();
    EXPECT_FALSE(pack.Loaded());
    EXPECT_EQ(pack.DescriptorSchemaVersion(), 0u);
    EXPECT_TRUE(pack.Path().empty());
    EXPECT_TRUE(pack.Find(PicaAotShaderStage::Fragment, "alpha").empty());
}

// Order in the file is not a condition for loading: here the vertex entry comes last, and lookups
// still have to find every stage.
TEST_F(PicaAotShaderPackTest, UnsortedEntriesLoad) {
    json plan = GoodPlan();
    plan["sort"] = false;
    PicaAotShaderPack pack;
    ASSERT_TRUE(pack.Load(MakePack(plan)));
    EXPECT_EQ(pack.Find(PicaAotShaderStage::Vertex, "beta").size(), 5u);
    EXPECT_EQ(pack.Find(PicaAotShaderStage::Fragment, "alpha").size(), 6u);
}

TEST_F(PicaAotShaderPackTest, RejectsDamagedPacksWithTheirMessages) {
    struct Case {
        const char* what;
        json patch;       // merged into the good plan
        json entryPatch;  // merged into its first entry (after sorting: fragment "alpha" is second)
        const char* message;
    };
    json duplicate = GoodPlan();
    // The module differs from the first one, so the duplicate is judged by stage and identity and
    // not by content.
    duplicate["entries"].push_back(Entry(2, "alpha", FakeModule(0xcc)));
    json wrongMagicWord = GoodPlan();
    // This is the SPIR-V magic number 0x07230203 with its bytes reversed. The loader reports it
    // with the checksum message.
    wrongMagicWord["entries"][0]["words"][0] = 0x03022307;
    json zeroIdentity = GoodPlan();
    zeroIdentity["entries"][0]["identity"][1] = 0;

    // The numbers follow from a 24-byte header and 56 bytes per entry: three entries put the first
    // module at 24 + 3 * 56 = 192. Offset 24 therefore lies in the entry table, 198 lies past it
    // but is not a multiple of 4, and the flipped byte at 201 is inside the first module. A count
    // of 100 would need a table of 5600 bytes.
    const std::vector<Case> cases = {
        {"header only", {{"entries", json::array()}, {"count", 1}}, {}, "PICA AOT shader pack header is invalid"},
        {"magic", {{"magic", "TVPSAOX"}}, {}, "PICA AOT shader pack magic is invalid"},
        {"version", {{"version", 2}}, {}, "PICA AOT shader pack header is invalid"},
        {"schema 0", {{"schema", 0}}, {}, "PICA AOT shader pack header is invalid"},
        {"count 0", {{"count", 0}}, {}, "PICA AOT shader pack header is invalid"},
        {"count beyond the file", {{"count", 100}}, {}, "PICA AOT shader pack header is invalid"},
        {"unaligned length", {{"trailing", "00"}}, {}, "PICA AOT shader pack is not word aligned"},
        {"module in the entry table", {}, {{"offset", 24}}, "PICA AOT shader pack entry is invalid"},
        {"unaligned offset", {}, {{"offset", 198}}, "PICA AOT shader pack entry is invalid"},
        {"offset past the end", {}, {{"offset", 4096}}, "PICA AOT shader pack entry is invalid"},
        {"offset that wraps", {}, {{"offset", kHugeOffset}}, "PICA AOT shader pack entry is invalid"},
        {"module past the end", {}, {{"word_count", 0xFFFFFFFFu}}, "PICA AOT shader pack entry is invalid"},
        {"zero words", {}, {{"word_count", 0}}, "PICA AOT shader pack entry is invalid"},
        {"stage 4", {}, {{"stage", 4}}, "PICA AOT shader pack entry is invalid"},
        {"zero identity field", zeroIdentity, {}, "PICA AOT shader pack entry is invalid"},
        {"checksum", {}, {{"checksum", 12345}}, "PICA AOT shader binary checksum is invalid"},
        {"flipped module byte", {{"flip", 24 + 3 * 56 + 9}}, {}, "PICA AOT shader binary checksum is invalid"},
        {"wrong first word", wrongMagicWord, {}, "PICA AOT shader binary checksum is invalid"},
        {"duplicates", duplicate, {}, "PICA AOT shader pack has duplicate entries"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        json plan = GoodPlan();
        // An omitted patch is a null value, and merging a null would replace the whole plan with
        // it, so only objects are applied.
        if (c.patch.is_object()) {
            // A merge patch replaces arrays whole, which is why patches that touch the entries
            // bring a complete list.
            plan.merge_patch(c.patch);
        }
        if (c.entryPatch.is_object()) {
            plan["entries"][0].merge_patch(c.entryPatch);
            // Without sorting, the patched entry stays first in the file.
            plan["sort"] = false;
        }
        EXPECT_EQ(LoadError(MakePack(plan)), c.message);
    }
}

TEST_F(PicaAotShaderPackTest, RejectsMissingAndTooShortFiles) {
    EXPECT_EQ(LoadError(dir_.Path() / "absent"),
              "could not open PICA AOT shader pack: " + (dir_.Path() / "absent").string());
    // One byte less than the 24-byte header.
    stores_test::WriteFile(dir_.Path() / "short", std::string(23, 'T'));
    EXPECT_EQ(LoadError(dir_.Path() / "short"), "PICA AOT shader pack size is invalid");
}

TEST_F(PicaAotShaderPackTest, SizeLimitIsInclusive) {
    const std::filesystem::path path = MakePack(GoodPlan());
    // 512 MiB, a multiple of 4, so the enlarged file is still word aligned. One byte more breaks
    // both rules, and the expected message shows that size is checked before alignment.
    constexpr std::uintmax_t kLimit = 536'870'912;
    std::filesystem::resize_file(path, kLimit);  // sparse: the unused tail costs no disk
    PicaAotShaderPack pack;
    std::string error;
    EXPECT_TRUE(pack.Load(path, &error)) << error;
    EXPECT_EQ(pack.Find(PicaAotShaderStage::Vertex, "beta").size(), 5u);
    std::filesystem::resize_file(path, kLimit + 1);
    EXPECT_EQ(LoadError(path), "PICA AOT shader pack size is invalid");
}

// A load does not fall back to the earlier contents: once the second one fails, the first pack is
// gone too.
TEST_F(PicaAotShaderPackTest, FailedSecondLoadLeavesNothingLoaded) {
    PicaAotShaderPack pack;
    ASSERT_TRUE(pack.Load(MakePack(GoodPlan())));
    json damaged = GoodPlan();
    damaged["magic"] = "XXXXXXX";
    std::string error;
    EXPECT_FALSE(pack.Load(MakePack(damaged, "damaged.tvps"), &error));
    EXPECT_EQ(error, "PICA AOT shader pack magic is invalid");
    EXPECT_FALSE(pack.Loaded());
    EXPECT_EQ(pack.DescriptorSchemaVersion(), 0u);
    EXPECT_TRUE(pack.Path().empty());
    EXPECT_TRUE(pack.Find(PicaAotShaderStage::Fragment, "alpha").empty());
}

// Later tests use these positions: index 1 is the entry that gets damaged and index 2 the one that
// gets duplicated.
std::vector<PicaAotShaderBinary> GoodBinaries() {
    // Given out of order: the writer sorts.
    return {{PicaAotShaderStage::Vertex, IdentifyPicaAotShaderSource("beta"), FakeModule(0xb1, 5)},
            {PicaAotShaderStage::NriFragment, IdentifyPicaAotShaderSource("alpha"), FakeModule(0xa2, 9)},
            {PicaAotShaderStage::Fragment, IdentifyPicaAotShaderSource("alpha"), FakeModule(0xa1)}};
}

TEST_F(PicaAotShaderPackTest, WriterOutputEqualsTheReferenceAndReloads) {
    const std::filesystem::path target = dir_.Path() / "nested" / "out.tvps";
    std::string error;
    ASSERT_TRUE(WritePicaAotShaderPack(target, 7, GoodBinaries(), &error)) << error;
    // The schema and modules match GoodPlan, so equal bytes cover entry order, offsets and
    // checksums at once.
    EXPECT_EQ(stores_test::ReadFile(target), stores_test::ReadFile(MakePack(GoodPlan())));
    // A finished write must not leave its temporary file beside the target.
    EXPECT_TRUE(tavro_test::TemporariesBeside(target).empty());

    // Writing again replaces the old pack.
    auto one = GoodBinaries();
    // Keeps only the vertex entry, so the count and schema read back below can come only from the
    // second write.
    one.resize(1);
    ASSERT_TRUE(WritePicaAotShaderPack(target, 9, one, &error)) << error;
    PicaAotShaderPack pack;
    ASSERT_TRUE(pack.Load(target, &error)) << error;
    EXPECT_EQ(pack.EntryCount(), 1u);
    EXPECT_EQ(pack.DescriptorSchemaVersion(), 9u);
}

TEST_F(PicaAotShaderPackTest, WriterRefusesBadInputAndTouchesNoFile) {
    struct Case {
        const char* what;
        std::uint32_t schema;
        std::vector<PicaAotShaderBinary> binaries;
        const char* message;
    };
    // Damages one binary and keeps the other two valid, to show that a single bad entry refuses
    // the whole pack.
    auto withBinary = [](auto change) {
        auto binaries = GoodBinaries();
        change(binaries[1]);
        return binaries;
    };
    auto duplicate = GoodBinaries();
    duplicate.push_back(duplicate[2]);
    const std::vector<Case> cases = {
        {"schema 0", 0, GoodBinaries(), "PICA AOT shader pack input is incomplete"},
        {"no binaries", 7, {}, "PICA AOT shader pack input is incomplete"},
        {"stage 0", 7, withBinary([](auto& b) { b.stage = static_cast<PicaAotShaderStage>(0); }),
         "PICA AOT shader pack contains an invalid entry"},
        {"zero size", 7, withBinary([](auto& b) { b.identity.source_length = 0; }),
         "PICA AOT shader pack contains an invalid entry"},
        {"zero hash", 7, withBinary([](auto& b) { b.identity.hash_a = 0; }),
         "PICA AOT shader pack contains an invalid entry"},
        {"no words", 7, withBinary([](auto& b) { b.spirv.clear(); }), "PICA AOT shader pack contains an invalid entry"},
        {"not SPIR-V", 7, withBinary([](auto& b) { b.spirv[0] = 0; }),
         "PICA AOT shader pack contains an invalid entry"},
        {"duplicate", 7, duplicate, "PICA AOT shader pack contains an invalid entry"},
    };
    const std::filesystem::path target = dir_.Path() / "out" / "pack.tvps";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_FALSE(WritePicaAotShaderPack(target, c.schema, c.binaries, &error));
        EXPECT_EQ(error, c.message);
        // The missing directory shows that the input is checked before anything is created on
        // disk.
        EXPECT_FALSE(std::filesystem::exists(dir_.Path() / "out"));
    }
    std::string error;
    // An empty target path counts as incomplete input, like schema 0 or an empty list.
    EXPECT_FALSE(WritePicaAotShaderPack({}, 7, GoodBinaries(), &error));
    EXPECT_EQ(error, "PICA AOT shader pack input is incomplete");
}

TEST_F(PicaAotShaderPackTest, WriterFailuresKeepTheOldTarget) {
    std::string error;
    // A regular file stands where the parent directory is needed, so creating the directory has to
    // fail.
    stores_test::WriteFile(dir_.Path() / "file", "x");
    EXPECT_FALSE(WritePicaAotShaderPack(dir_.Path() / "file" / "pack.tvps", 7, GoodBinaries(), &error));
    // Only the start of the message is compared, since the rest depends on the path and the
    // system's error text.
    EXPECT_EQ(error.rfind("could not create PICA AOT pack directory: ", 0), 0u) << error;

    // A target that cannot be replaced stays as it was.
    const std::filesystem::path target = dir_.Path() / "busy";
    // A directory stands at the target path, so the new file is written but cannot be renamed over
    // it. The directory inside shows afterwards that nothing was removed.
    std::filesystem::create_directories(target / "inside");
    EXPECT_FALSE(WritePicaAotShaderPack(target, 7, GoodBinaries(), &error));
    EXPECT_EQ(error, "could not atomically replace PICA AOT shader pack " + target.string() + ": Is a directory");
    EXPECT_TRUE(std::filesystem::is_directory(target / "inside"));
}

}  // namespace
