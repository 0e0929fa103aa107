/*
 * Checks how a material descriptor in JSON turns into either one exact error text or a record of
 * parameters and map paths, and tests the small helpers beneath that directly. A Python script
 * writes a folder per case once for the suite; the fixture tests then index a case's pack from
 * disk and look at the record under one shared hash. They only read those folders, so they can run
 * in any order. The last three tests need no fixture and call ReadMaterialDescriptorText,
 * ParseHash and Sandboxed themselves.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tavro_native/texturepack/razizi_pbr_descriptor.h"
#include "tavro_test/temp_dir.h"
#include "texture_pack_test_support.h"

namespace Tavro::Renderer {
namespace {

using namespace TexturePackTest;

// The hash under which Material looks up every case. File names such as ABC.material.json and
// 00abc_n.png both parse to it, whatever their letter case or leading zeros.
constexpr std::uint64_t kDescriptorHash = 0xABC;

// The python3-made descriptor cases, written once for the whole suite.
class PbrDescriptor : public ::testing::Test {
protected:
    // The folder has to exist before the command is built, because its path is an argument. A
    // non-zero exit code of the script is a failure of the suite's setup rather than of a single
    // case.
    static void SetUpTestSuite() {
        folder_ = std::make_unique<tavro_test::TempDir>();
        ASSERT_EQ(RunPython(FixtureScript("make_pbr_descriptors.py").string() + " '" + folder_->Path().string() + "'"), 0);
    }
    // Removes the folder once the suite's last test is done, instead of leaving that to static
    // destruction at program exit.
    static void TearDownTestSuite() { folder_.reset(); }

    // The pack sits one level below the case's folder, which leaves room beside it for files that
    // must lie outside the pack.
    static std::filesystem::path Pack(const std::string& name) { return folder_->Path() / name / "pack"; }

    // Builds the index from disk on each call. The empty last argument means that no texture names
    // are assigned to hashes, so records come from descriptors and from names that hold a hash.
    static RaziziPbrMaterialIndex Index(const std::string& name) {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(Pack(name))) {
            // is_regular_file follows symbolic links, so a link to a file is listed and a folder
            // is not.
            if (entry.is_regular_file()) files.push_back(entry.path());
        }
        // Directory iteration has no specified order. Sorting fixes the outcome where two files
        // compete for the same hash.
        std::sort(files.begin(), files.end());
        return IndexRaziziPbrMaterials(Pack(name), files, {});
    }

    // Returns a copy, since the index it comes from is local to the call.
    static IndexedRaziziPbrMaterial Material(const std::string& name) {
        const RaziziPbrMaterialIndex index = Index(name);
        const auto found = index.find(kDescriptorHash);
        if (found == index.end()) {
            // An ASSERT cannot be used in a function that returns a value. The failure is recorded
            // here, so the default record returned next cannot pass for an accepted material with
            // an empty error.
            ADD_FAILURE() << name << ": no material";
            return {};
        }
        return found->second;
    }

    // An empty string means that the material was accepted.
    static std::string Error(const std::string& name) { return Material(name).error; }

    static std::unique_ptr<tavro_test::TempDir> folder_;
};

std::unique_ptr<tavro_test::TempDir> PbrDescriptor::folder_;

// Rows with an empty message must be accepted, so limits are fixed from both sides: slot_2 passes
// and slot_3 is refused. Some rows also fix the order of the checks: nesting_64 gets past the
// depth check and fails on the unknown field x, while nesting_65 is stopped by the depth check
// itself.
TEST_F(PbrDescriptor, EveryMessageOfTheFormat) {
    struct Row {
        const char* name;
        std::string message;
    };
    // Two refusals that are easy to mix up. The rows for an absolute path or a link leading
    // outside expect the escape text; those for an empty path, a drive or a share expect the text
    // about a relative PNG path.
    const std::string escapes = "material path escapes the pack directory";
    const std::string inside = "texture must be a relative PNG path inside the pack";
    const std::string unsupported = "unsupported material schema, version or shading model";
    // The rows about missing files name the resolved path in their message. It is built with
    // weakly_canonical because canonical would throw for a file that does not exist.
    const std::vector<Row> rows = {
        {"minimal", ""},
        {"exact_limit", ""},
        {"byte_order_mark", ""},
        {"over_limit", "material JSON exceeds 1 MiB"},
        {"nesting", "material JSON nesting is too deep"},
        {"nesting_64", "unknown material field: x"},
        {"nesting_65", "material JSON nesting is too deep"},
        {"nesting_in_text", "unknown material field: x"},
        {"duplicate", "multiple material JSON files declare the same hash"},
        {"root_array", "material section must be an object"},
        {"base_color_null", "material section must be an object"},
        {"orm_string", "material section must be an object"},
        {"two_unknown_keys", "unknown material field: alpha"},
        {"unknown_before_schema", "unknown material field: extra"},
        {"unknown_section_key", "unknown material field: strength"},
        {"channels_unknown", "unknown material field: albedo"},
        {"wrong_schema", unsupported},
        {"wrong_shading", unsupported},
        {"version_decimal", unsupported},
        {"version_text", unsupported},
        {"texture_empty", inside},
        {"texture_nul", inside},
        {"texture_absolute", escapes},
        {"texture_drive", inside},
        {"texture_share", inside},
        {"texture_number", "texture must be a relative PNG path or null"},
        {"texture_escapes", escapes},
        {"texture_other_case_folder", escapes},
        {"texture_link_outside", escapes},
        {"texture_inside_dotdot", ""},
        {"texture_backslash", ""},
        {"ambiguous", "ambiguous normal maps; select one explicitly in JSON"},
        {"ambiguous_resolved", ""},
        {"legacy_name", "PBR suffixes require HASH_n/orm/e/h.png, not tex1_..._n/orm/e/h.png"},
        {"texture_jpg", "PBR maps currently require PNG files"},
        {"texture_missing",
         "material texture does not exist: " +
             std::filesystem::weakly_canonical(Pack("texture_missing") / "missing.png").string()},
        {"order_missing_normal_first",
         "material texture does not exist: " +
             std::filesystem::weakly_canonical(Pack("order_missing_normal_first") / "missing.png").string()},
        {"source", "baseColor.source must be bound_texture"},
        {"factor_size", "factor has the wrong vector size"},
        {"factor_numbers", "factor must contain numbers"},
        {"factor_range", "factor is outside its supported range"},
        {"factor_huge", "factor is outside its supported range"},
        {"alpha", "PBR factors cannot change native alpha"},
        {"base_texture_empty", "baseColor.texture must be a relative PNG path inside the pack"},
        {"base_texture_missing", "baseColor.texture must name an existing PNG inside the pack"},
        {"base_texture_number", "baseColor.texture must be a relative PNG path or null"},
        {"base_texture_escapes", escapes},
        {"convention", "normal convention must be +Y or -Y"},
        {"numeric", "specularLevel must be numeric"},
        {"numeric_null", "specularWeight must be numeric"},
        {"range", "specularLevel is outside its supported range"},
        {"height_scale", "scale is outside its supported range"},
        {"minimum_roughness_low", "minimumRoughness must be at least 0.045"},
        {"minimum_roughness_high", "minimumRoughness is outside its supported range"},
        {"seam_width", "seam width must be at least 0.001"},
        {"slot_2", ""},
        {"slot_3", "textureSlot must be 0, 1 or 2"},
        {"slot_negative", "textureSlot must be 0, 1 or 2"},
        {"slot_decimal", "textureSlot must be 0, 1 or 2"},
        {"slot_true", "textureSlot must be 0, 1 or 2"},
        {"slot_null", "textureSlot must be 0, 1 or 2"},
    };
    // EXPECT lets the loop go on after a mismatch, so one run reports every wrong row, and the
    // streamed name tells which it was.
    for (const Row& row : rows) EXPECT_EQ(Error(row.name), row.message) << row.name;
}

// Failures raised by the JSON library keep its own text; only the fixed prefix is certain.
TEST_F(PbrDescriptor, LibraryFailuresKeepTheLibraryText) {
    struct Row {
        const char* name;
        const char* prefix;
    };
    // Each prefix stops at the dot before the exception's number. That still fixes the kind of
    // failure: out_of_range for an absent key, parse_error for text that is not strict JSON,
    // comments included, and type_error for a value of the wrong type.
    const std::vector<Row> rows = {
        {"version_missing", "[json.exception.out_of_range."},
        {"syntax_error", "[json.exception.parse_error."},
        {"comment", "[json.exception.parse_error."},
        {"seam_enabled_text", "[json.exception.type_error."},
    };
    for (const Row& row : rows) {
        const std::string error = Error(row.name);
        // Searching backwards from position 0 can match only at the very start, so the result is 0
        // for a text with this prefix and npos otherwise.
        EXPECT_EQ(error.rfind(row.prefix, 0), 0u) << row.name << ": " << error;
    }
}

TEST_F(PbrDescriptor, ValuesReachTheRecord) {
    const IndexedRaziziPbrMaterial minimal = Material("minimal");
    EXPECT_TRUE(minimal.parameters == Fast::Renderer3ds::PicaPbrMaterialParameters{});
    // The descriptor is expected under the path as it was listed, the maps further down under the
    // canonical pack path. The two differ where the temporary folder is reached through a link.
    EXPECT_EQ(minimal.descriptor, Pack("minimal") / "ABC.material.json");
    EXPECT_EQ(Material("slot_2").parameters.textureSlot, 2);
    EXPECT_EQ(Material("channels_emissive").parameters.seamChannels, 0x3Fu);
    EXPECT_TRUE(Material("channels_emissive").parameters.seamSofteningEnabled);
    EXPECT_EQ(Material("convention_down").parameters.normalConvention, -1.0f);
    EXPECT_EQ(Material("convention_down").parameters.normalStrength, 8.0f);

    const IndexedRaziziPbrMaterial zero = Material("metallic_negative_zero");
    EXPECT_EQ(zero.error, "");
    // -0.0f equals 0.0f, so either sign of zero passes; what counts is that the value is not
    // refused as out of range.
    EXPECT_EQ(zero.parameters.metallicFactor, 0.0f);

    // Sidecars alone: the map-dependent defaults.
    const IndexedRaziziPbrMaterial sidecars = Material("sidecars_only");
    EXPECT_EQ(sidecars.error, "");
    EXPECT_EQ(sidecars.parameters.metallicFactor, 1.0f);
    EXPECT_EQ(sidecars.parameters.emissiveFactor, (std::array<float, 3>{1.0f, 1.0f, 1.0f}));
    // With no JSON behind the record the descriptor path stays empty, which tells it apart from
    // one made by a descriptor.
    EXPECT_TRUE(sidecars.descriptor.empty());

    const IndexedRaziziPbrMaterial full = Material("full");
    // Stops at an error, as the value checks below would then report nothing but its consequences.
    ASSERT_EQ(full.error, "");
    const auto& p = full.parameters;
    EXPECT_EQ(p.normalStrength, 2.0f);
    EXPECT_EQ(p.normalConvention, -1.0f);
    EXPECT_EQ(p.occlusionStrength, 0.5f);
    EXPECT_EQ(p.roughnessFactor, 0.25f);
    EXPECT_EQ(p.metallicFactor, 0.75f);
    EXPECT_EQ(p.glossinessStrength, 1.5f);
    EXPECT_EQ(p.minimumRoughness, 0.1f);
    EXPECT_EQ(p.emissiveFactor, (std::array<float, 3>{2.0f, 3.0f, 65504.0f}));
    EXPECT_EQ(p.heightDepth, 0.05f);
    EXPECT_EQ(p.specularLevel, 0.5f);
    EXPECT_EQ(p.specularWeight, 0.5f);
    EXPECT_EQ(p.screenSpaceReflectionWeight, 2.0f);
    EXPECT_TRUE(p.seamSofteningEnabled);
    EXPECT_EQ(p.seamStrength, 0.5f);
    EXPECT_EQ(p.seamWidth, 0.25f);
    EXPECT_EQ(p.textureSlot, 0);
    const std::filesystem::path canonicalPack = std::filesystem::canonical(Pack("full"));
    // The order of the slots is fixed: 0 for _n, 1 for _orm, 2 for _e and 3 for _h. Other tests
    // index maps by these numbers.
    EXPECT_EQ(full.maps[0], canonicalPack / "ABC_n.png");
    EXPECT_EQ(full.maps[1], canonicalPack / "ABC_orm.png");
    EXPECT_EQ(full.maps[2], canonicalPack / "ABC_e.png");
    EXPECT_EQ(full.maps[3], canonicalPack / "ABC_h.png");

    const IndexedRaziziPbrMaterial coloured = Material("base_texture");
    ASSERT_EQ(coloured.error, "");
    EXPECT_EQ(coloured.baseColor, std::filesystem::canonical(Pack("base_texture")) / "colour.png");
    EXPECT_EQ(coloured.parameters.baseColorFactor, (std::array<float, 4>{0.5f, 0.25f, 1.0f, 1.0f}));

    // A path may contain .. as long as it ends up inside the pack; the record holds the path with
    // it resolved.
    EXPECT_EQ(Material("texture_inside_dotdot").maps[0],
              std::filesystem::canonical(Pack("texture_inside_dotdot")) / "maps" / "n.png");
    // Backslashes in the JSON work as separators, and the extension may be in upper case.
    EXPECT_EQ(Material("texture_backslash").maps[0],
              std::filesystem::canonical(Pack("texture_backslash")) / "maps" / "n.PNG");
    // Naming one candidate in the JSON settles what would otherwise be an ambiguous normal map.
    EXPECT_EQ(Material("ambiguous_resolved").maps[0], std::filesystem::canonical(Pack("ambiguous_resolved")) / "00abc_n.png");
}

// Null, as the whole section or as its texture, takes away the map found by file name. An empty
// section says nothing about the texture, so that map stays. Reading an absent key as null would
// fail the third check.
TEST_F(PbrDescriptor, NullDisablesAMapAndAnEmptySectionKeepsIt) {
    EXPECT_TRUE(Material("normal_null").maps[0].empty());
    EXPECT_TRUE(Material("normal_texture_null").maps[0].empty());
    EXPECT_EQ(Material("normal_empty_object").maps[0],
              std::filesystem::canonical(Pack("normal_empty_object")) / "ABC_n.png");
    // An empty map path could also come from a refused descriptor, so acceptance is checked
    // separately.
    for (const char* name : {"normal_null", "normal_texture_null", "normal_empty_object"}) {
        EXPECT_EQ(Error(name), "") << name;
    }
}

// What arrives is bounded, not only what the size query said: a file that grew is refused.
TEST(PbrDescriptorRead, BoundedByTheBytesRead) {
    // The limit is inclusive: exactly kMaxMaterialDescriptorBytes are read whole and one byte more
    // is refused. A string stream has no file size to ask for, so the count must come from
    // reading.
    std::istringstream exact(std::string(kMaxMaterialDescriptorBytes, ' '));
    EXPECT_EQ(ReadMaterialDescriptorText(exact).size(), kMaxMaterialDescriptorBytes);
    std::istringstream grown(std::string(kMaxMaterialDescriptorBytes + 1, ' '));
    // A try block rather than EXPECT_THROW, because the message is checked as well as the type.
    try {
        (void)ReadMaterialDescriptorText(grown);
        ADD_FAILURE() << "a descriptor past the limit was read";
    } catch (const std::runtime_error& failure) {
        EXPECT_STREQ(failure.what(), "material JSON exceeds 1 MiB");
    }
    std::istringstream small("{}");
    EXPECT_EQ(ReadMaterialDescriptorText(small), "{}");
}

// Accepts one to sixteen hexadecimal digits in either case and nothing else. Sixteen digits of
// four bits fill the 64-bit result exactly; seventeen zeros are refused for their length although
// their value would fit. The prefix, sign and space forms are ones that strtoull would let
// through.
TEST(PbrDescriptorHash, ParseHash) {
    EXPECT_EQ(ParseHash("ABC"), 0xABCu);
    EXPECT_EQ(ParseHash("00000000000000aB"), 0xABu);
    EXPECT_EQ(ParseHash("FFFFFFFFFFFFFFFF"), ~0ull);
    for (const char* refused : {"", "00000000000000000", "0x1", "+1", " 1", "1g", "-1"}) {
        EXPECT_FALSE(ParseHash(refused).has_value()) << refused;
    }
}

TEST(PbrDescriptorSandbox, ComponentsCompareExactly) {
    tavro_test::TempDir dir;
    const auto pack = dir.Path() / "pack";
    std::filesystem::create_directories(pack / "sub");
    // Two neighbours that a looser comparison would let in: PACK matches when case is ignored, and
    // packed matches when only the leading text is compared.
    std::filesystem::create_directories(dir.Path() / "PACK");
    std::filesystem::create_directories(dir.Path() / "packed");
    const auto canonical = std::filesystem::canonical(pack);
    // Nothing named a.png exists here, so a missing target must still resolve.
    EXPECT_EQ(Sandboxed(pack, pack / "sub" / ".." / "a.png"), canonical / "a.png");
    // The pack folder itself counts as inside.
    EXPECT_EQ(Sandboxed(pack, pack), canonical);
    // Appending an empty path adds a trailing separator, which std::filesystem iterates as an
    // extra empty component. It must not upset the comparison.
    EXPECT_EQ(Sandboxed(pack / "", pack / "x.png"), canonical / "x.png");
    for (const auto& outside : {pack / ".." / "PACK" / "a.png", pack / ".." / "packed" / "a.png", pack / "..",
                                std::filesystem::path("/x.png")}) {
        EXPECT_THROW((void)Sandboxed(pack, outside), std::runtime_error) << outside;
    }
    // A link is judged by where it leads.
    std::filesystem::create_directory_symlink(dir.Path() / "PACK", pack / "out");
    EXPECT_THROW((void)Sandboxed(pack, pack / "out" / "a.png"), std::runtime_error);
    // The reverse case: the path starts outside the pack, but the link leads to pack/sub, so it is
    // accepted and the resolved target is returned.
    std::filesystem::create_directory_symlink(pack / "sub", dir.Path() / "in");
    EXPECT_EQ(Sandboxed(pack, dir.Path() / "in" / "a.png"), canonical / "sub" / "a.png");
}

}  // namespace
}  // namespace Tavro::Renderer
