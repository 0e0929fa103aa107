/*
 * Checks the step from file names to an index of materials by hash. Describe is tested first on
 * names alone; the fixture then writes a pack, lists and sorts its files and hands the list to
 * IndexRaziziPbrMaterials. No real images are needed, and most files hold a single letter. A
 * material with a fault stays in the index with an error text in its record, so the tests read
 * results hash by hash.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "tavro_native/texturepack/razizi_pbr_index.h"
#include "tavro_test/temp_dir.h"
#include "texture_pack_test_support.h"

namespace Tavro::Renderer {
namespace {

using namespace TexturePackTest;

TEST(PbrFileNames, Describe) {
    struct Row {
        const char* name;
        std::optional<std::uint64_t> hash;
        std::optional<PbrMapKind> kind;
        bool descriptor;
        bool dotted;
        bool legacy;
    };
    const std::optional<PbrMapKind> none;
    // Hash, kind and flags are found independently. cafe_e.txt gets both a hash and a kind despite
    // its extension, which lets the indexer refuse it with a message, while notes_e.txt gets
    // neither because notes is not hexadecimal. In tex1_8x8_00000000DEADBEEF_0_n.png the third
    // part is the hash and the suffix marks a legacy name; the .norm form sets the dotted flag
    // instead.
    const std::vector<Row> rows = {
        {"00ff_n.png", 0xFF, PbrMapKind::Normal, false, false, false},
        {"FF_n.PNG", 0xFF, PbrMapKind::Normal, false, false, false},
        {"ABC.material.json", 0xABC, none, true, false, false},
        {"abc.MATERIAL.JSON", 0xABC, none, true, false, false},
        {"00000000000000000.material.json", std::nullopt, none, false, false, false},
        {"00000000000000000_n.png", std::nullopt, none, false, false, false},
        {"FFFFFFFFFFFFFFFF_orm.png", ~0ull, PbrMapKind::Orm, false, false, false},
        {"cafe_e.txt", 0xCAFE, PbrMapKind::Emission, false, false, false},
        {"notes_e.txt", std::nullopt, none, false, false, false},
        {"1_H.png", 0x1, PbrMapKind::Height, false, false, false},
        {"a_orm.png", 0xA, PbrMapKind::Orm, false, false, false},
        {"_n.png", std::nullopt, none, false, false, false},
        {"n.png", std::nullopt, none, false, false, false},
        {"tex1_8x8_00000000DEADBEEF_0_n.png", 0xDEADBEEF, PbrMapKind::Normal, false, false, true},
        {"tex1_8x8_00000000DEADBEEF_0_mip1_orm.png", 0xDEADBEEF, PbrMapKind::Orm, false, false, true},
        {"tex1_8x8_00000000DEADBEEF_0.norm.png", 0xDEADBEEF, PbrMapKind::Normal, false, true, false},
        {"pack.norm.png", std::nullopt, PbrMapKind::Normal, false, true, false},
        {"tex1_8x8_00000000DEADBEEF_0.png", std::nullopt, none, false, false, false},
        {"ABC.json", std::nullopt, none, false, false, false},
    };
    for (const Row& row : rows) {
        // The folder in front must have no influence on the description.
        const PbrFileDescription description = Describe(std::filesystem::path("some/folder") / row.name);
        EXPECT_EQ(description.hash, row.hash) << row.name;
        EXPECT_EQ(description.mapKind, row.kind) << row.name;
        EXPECT_EQ(description.isDescriptor, row.descriptor) << row.name;
        EXPECT_EQ(description.dottedNormal, row.dotted) << row.name;
        EXPECT_EQ(description.legacyName, row.legacy) << row.name;
        // A file is a sidecar when it is a descriptor or has a map kind. The hash plays no part:
        // pack.norm.png has none and still counts.
        EXPECT_EQ(IsRaziziPbrSidecar(row.name), row.descriptor || row.kind.has_value()) << row.name;
    }
}

// GoogleTest builds a new fixture object for each test, so each starts with its own temporary
// folder and no pack in it.
class PbrIndex : public ::testing::Test {
protected:
    std::filesystem::path Pack() const { return dir.Path() / "pack"; }
    // The letter x is not a PNG, yet 1_n.png is indexed without an error below: a map is judged
    // here by its name and path, not by its content.
    void Add(const std::string& relative) { WriteText(Pack() / relative, "x"); }
    // The textures argument maps a replacement's file name to the hashes assigned to it. It
    // matters for dotted normal maps, whose names may hold no hash.
    RaziziPbrMaterialIndex Index(const std::unordered_map<std::string, std::vector<std::uint64_t>>& textures = {}) {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(Pack())) {
            if (entry.is_regular_file()) files.push_back(entry.path());
        }
        std::sort(files.begin(), files.end());
        return IndexRaziziPbrMaterials(Pack(), files, textures);
    }

    tavro_test::TempDir dir;
};

TEST_F(PbrIndex, NameCases) {
    Add("a/00ff_n.png");
    Add("b/FF_n.PNG");
    Add("a/ABC.material.json");
    Add("b/abc.MATERIAL.JSON");
    Add("00000000000000000_n.png");
    Add("cafe_e.txt");
    Add("notes_e.txt");
    Add("tex1_8x8_00000000DEADBEEF_0_n.png");
    Add("pack.norm.png");
    Add("tex1_8x8_0000000000000777_0.png");
    const RaziziPbrMaterialIndex index = Index();
    std::vector<std::uint64_t> hashes;
    for (const auto& [hash, material] : index) hashes.push_back(hash);
    // Makes the comparison independent of the index's iteration order.
    std::sort(hashes.begin(), hashes.end());
    // Four names give no entry: the one with seventeen digits, notes_e.txt, the plain replacement,
    // and pack.norm.png, for which no hash is assigned.
    EXPECT_EQ(hashes, (std::vector<std::uint64_t>{0xFF, 0xABC, 0xCAFE, 0xDEADBEEF}));
    EXPECT_EQ(index.at(0xFF).error, "ambiguous normal maps; select one explicitly in JSON");
    EXPECT_EQ(index.at(0xFF).maps[0], Pack() / "b" / "FF_n.PNG");  // the later file, conflict marked
    // Neither file holds valid JSON, so the duplicate is what gets reported, not a parse error.
    EXPECT_EQ(index.at(0xABC).error, "multiple material JSON files declare the same hash");
    EXPECT_EQ(index.at(0xCAFE).error, "PBR maps currently require PNG files");
    EXPECT_EQ(index.at(0xDEADBEEF).error, "PBR suffixes require HASH_n/orm/e/h.png, not tex1_..._n/orm/e/h.png");
}

TEST_F(PbrIndex, DottedNormalServesEveryAssignedHash) {
    Add("maps/tex1_8x8_0000000000000001_0.norm.png");
    Add("Grass.norm.png");
    // A dotted name is looked up without its .norm part and regardless of case, so Grass.norm.png
    // finds grass.png. Each listed hash gets its own entry, which makes 3 + 1 = 4, all pointing to
    // the files as spelled on disk.
    const RaziziPbrMaterialIndex index = Index({{"tex1_8x8_0000000000000001_0.png", {2, 1, 3}}, {"grass.png", {9}}});
    ASSERT_EQ(index.size(), 4u);
    const std::filesystem::path canonical = std::filesystem::canonical(Pack());
    for (const std::uint64_t hash : {1, 2, 3}) {
        EXPECT_EQ(index.at(hash).error, "") << hash;
        EXPECT_EQ(index.at(hash).maps[0], canonical / "maps" / "tex1_8x8_0000000000000001_0.norm.png") << hash;
    }
    EXPECT_EQ(index.at(9).maps[0], canonical / "Grass.norm.png");
}

TEST_F(PbrIndex, EmptyListAndBrokenMaterialsStayApart) {
    // The pack folder does not exist yet at this point, so an empty list must give an empty index
    // without failing on the path.
    EXPECT_TRUE(IndexRaziziPbrMaterials(Pack(), {}, {}).empty());
    Add("1_n.png");
    Add("2_e.txt");
    const RaziziPbrMaterialIndex index = Index();
    EXPECT_EQ(index.at(1).error, "");
    EXPECT_EQ(index.at(2).error, "PBR maps currently require PNG files");
}

// Links are judged by where they lead: the descriptor, a map and the base colour alike.
TEST_F(PbrIndex, LinksLeadingOutOfThePackAreRefused) {
    // Valid content, so that a refusal can come only from where the link leads.
    const std::string minimal = R"({"schema": "corvane.pbr-material", "version": 1})";
    WriteText(dir.Path() / "outside" / "d.material.json", minimal);
    WriteText(dir.Path() / "outside" / "c.png", "x");
    WriteText(dir.Path() / "outside" / "m.png", "x");
    // create_symlink does not create parent folders, so the pack must exist first.
    std::filesystem::create_directories(Pack());
    std::filesystem::create_symlink(dir.Path() / "outside" / "d.material.json", Pack() / "1.material.json");
    std::filesystem::create_symlink(dir.Path() / "outside" / "m.png", Pack() / "2_orm.png");
    std::filesystem::create_symlink(dir.Path() / "outside" / "c.png", Pack() / "colour.png");
    // The descriptor itself lies inside the pack; only the picture it names leads out.
    WriteText(Pack() / "3.material.json",
              R"({"schema": "corvane.pbr-material", "version": 1, "baseColor": {"texture": "colour.png"}})");
    // A link that stays inside is followed.
    WriteText(Pack() / "real" / "n.png", "x");
    std::filesystem::create_symlink(Pack() / "real" / "n.png", Pack() / "4_n.png");
    const RaziziPbrMaterialIndex index = Index();
    const std::string escapes = "material path escapes the pack directory";
    EXPECT_EQ(index.at(1).error, escapes);
    EXPECT_EQ(index.at(2).error, escapes);
    EXPECT_EQ(index.at(3).error, escapes);
    EXPECT_EQ(index.at(4).error, "");
    // The record holds the link's target rather than 4_n.png.
    EXPECT_EQ(index.at(4).maps[0], std::filesystem::canonical(Pack()) / "real" / "n.png");
}

}  // namespace
}  // namespace Tavro::Renderer
