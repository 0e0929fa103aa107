/*
 * Checks the JSON manifest that stores pipeline entries, from the writer through the file to the
 * loader and back. The fixture writes entries or edited JSON to one path and loads that path into
 * one manifest object, so each write replaces the file before it and each load replaces the
 * manifest's contents. Written documents are compared with the output of a separate reference
 * script, and altered ones must be refused with an exact message. The writer and the loader treat
 * ids alike: equal entries merge, while different structures under one id are an error.
 */
#include "fast/tavro/shaders/manifest/pica_graphics_pipeline_manifest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "fast/tavro/shaders/manifest/pica_graphics_pipeline_manifest_writer.h"
#include "manifest_test_support.h"
#include "tavro_test/temp_dir.h"

namespace Fast::Tavro {
namespace {

using Entry = PicaGraphicsPipelineManifestEntry;
using manifest_test::InstrumentedEntry;
using manifest_test::kSchema;
using manifest_test::PlainEntry;
using manifest_test::Quote;
using manifest_test::ReadFile;
using manifest_test::Reference;
using manifest_test::WriteFile;
using nlohmann::json;

// Entries equal in structure and statistics.
void ExpectSameEntries(std::span<const Entry> actual, const std::vector<Entry>& expected) {
    // Must stop here on a mismatch, because the loop indexes both lists by the expected size.
    // ASSERT returns from this helper only; the calling test carries on.
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Structural equivalence ignores statistics, so the three statistics are compared one by
        // one below.
        EXPECT_TRUE(actual[i].StructurallyEquivalent(expected[i])) << "entry " << i;
        EXPECT_EQ(actual[i].observation_count, expected[i].observation_count) << "entry " << i;
        EXPECT_EQ(actual[i].canonical_pipeline_ids, expected[i].canonical_pipeline_ids) << "entry " << i;
        EXPECT_EQ(actual[i].settings_revisions, expected[i].settings_revisions) << "entry " << i;
    }
}

// GoogleTest builds a new fixture for each test, so every test starts with its own folder and an
// empty manifest.
class PicaGraphicsPipelineManifestTest : public ::testing::Test {
protected:
    bool Write(const std::vector<Entry>& entries, std::string* error = nullptr) {
        return WritePicaGraphicsPipelineManifest(path_, kSchema, entries, error);
    }

    // Writes the entries and gives back the file as parsed JSON, ready to be altered and passed to
    // Load. It leaves its file at path_, replacing whatever an earlier call put there. The write
    // is checked with EXPECT because ASSERT cannot be used in a function that returns a value.
    json Written(const std::vector<Entry>& entries) {
        std::string error;
        EXPECT_TRUE(Write(entries, &error)) << error;
        return json::parse(ReadFile(path_));
    }

    // Loads the document's text; the message on failure, "" on success.
    std::string LoadText(const std::string& text) {
        // Replaces the file at path_, so a test that needs the earlier text must read it
        // beforehand or write it again.
        WriteFile(path_, text);
        std::string error;
        // A refusal is told from success by its message alone, so a load that failed without
        // setting one would look like a success here. The manifest keeps the outcome for the test
        // to inspect.
        return manifest_.Load(path_, &error) ? "" : error;
    }

    // Takes an edited document through the file, so the loader sees text and not the JSON object
    // the test holds.
    std::string Load(const json& document) { return LoadText(document.dump(1)); }

    // Has to be declared before path_, since members are initialised in order of declaration and
    // path_ is built from this folder.
    tavro_test::TempDir dir_;
    // Nothing in the fixture creates the cache folder. The writer has to, and a test that places a
    // file here before any write must create it first.
    std::filesystem::path path_ = dir_.Path() / "cache" / "pipelines.json";
    PicaGraphicsPipelineManifest manifest_;
};

// Covers the written form down to the byte. The entries are passed out of id order,
// InstrumentedEntry (0xb9d5...) before PlainEntry (0x2c1a...), so the ascending ids checked below
// show that the writer sorts.
TEST_F(PicaGraphicsPipelineManifestTest, DocumentEqualsThePythonDumpAndCarriesTheStructuralIds) {
    Entry third = PlainEntry();
    third.vertex_shader_key = 0xFFFFFFFFFFFFFFFFull;
    // Full 64-bit values in both a hash, which is written as hex text, and a size, which is
    // written as a number. A size that passed through a signed integer or a double would come out
    // different.
    third.vertex_source = {0xFFFFFFFFFFFFFFFFull, 1, 0xFFFFFFFFFFFFFFFFull};
    const std::vector<Entry> entries = {InstrumentedEntry(), PlainEntry(), third};
    const json document = Written(entries);

    const std::filesystem::path python = dir_.Path() / "python.json";
    // Asserted because the comparison on the next line reads the file this command produces.
    ASSERT_EQ(Reference("redump " + Quote(path_) + " " + Quote(python)), 0);
    EXPECT_EQ(ReadFile(path_), ReadFile(python));
    // The exit status is the whole result: the script works out the ids again from the document,
    // without using the C++ hash.
    EXPECT_EQ(Reference("ids " + Quote(path_)), 0);
    // The writer works through a temporary file beside the target, and none may remain after a
    // successful write.
    EXPECT_TRUE(tavro_test::TemporariesBeside(path_).empty());

    EXPECT_EQ(document["format"], "tavro_pica_pipeline_manifest_v2");
    EXPECT_EQ(document["schema_version"], 2);
    EXPECT_EQ(document["descriptor_schema_version"], kSchema);
    EXPECT_EQ(document["pipeline_count"], 3);
    const json& pipelines = document["pipelines"];
    ASSERT_EQ(pipelines.size(), 3u);
    // The ids have equal length and one letter case, so comparing them as text gives their numeric
    // order. The strict comparison also rules out two entries with the same id.
    EXPECT_LT(pipelines[0]["pipeline_id"].get<std::string>(), pipelines[1]["pipeline_id"].get<std::string>());
    EXPECT_LT(pipelines[1]["pipeline_id"].get<std::string>(), pipelines[2]["pipeline_id"].get<std::string>());
    for (const json& pipeline : pipelines) {
        // The versions stand once in the document's header. The loader has to hand the descriptor
        // version to each entry, because it is part of the structural id.
        EXPECT_FALSE(pipeline.contains("schema_version"));
        EXPECT_FALSE(pipeline.contains("descriptor_schema_version"));
        // Only the pipeline from InstrumentedEntry has the NRI form; the two built from PlainEntry
        // take the other branch, where the source must be written as null and not as an object of
        // zeros.
        if (pipeline["nri_fragment_available"] == true) {
            EXPECT_EQ(pipeline["nri_fragment_source"],
                      json({{"source_id", "0x00000000000000c1"},
                            {"secondary_hash", "0x00000000000000c2"},
                            {"source_size", 500}}));
            // Ids are hex text padded to 16 digits, while the revisions on the next line are plain
            // JSON numbers, even at the 64-bit maximum. The loader refuses either one in the
            // other's form.
            EXPECT_EQ(pipeline["canonical_pipeline_ids"], json({"0x00000000000000ab", "0xffffffffffffffff"}));
            EXPECT_EQ(pipeline["settings_revisions"], json({0u, 18446744073709551615ull}));
            EXPECT_EQ(pipeline["outline_occlusion_only"], true);
            // Ten members means that flags at 0 are written too, writes_fog_guide among them.
            EXPECT_EQ(pipeline["shader_outputs"].size(), 10u);
        } else {
            EXPECT_TRUE(pipeline["nri_fragment_source"].is_null());
        }
    }
}

// Loading must lose nothing and the writer must not depend on the order or origin of its input;
// otherwise a manifest would change each time it was loaded and saved.
TEST_F(PicaGraphicsPipelineManifestTest, WriteLoadWriteIsAFixedPoint) {
    // One optional flag is enough to give this entry an id different from PlainEntry's, so all
    // three entries survive as separate pipelines.
    Entry fog = PlainEntry();
    fog.shader_outputs.writes_fog_guide = 1;
    fog.settings_revisions = {4};
    std::vector<Entry> entries = {InstrumentedEntry(), PlainEntry(), fog};
    ASSERT_TRUE(Write(entries));
    // Kept in memory because both the load helper and the second write replace the file.
    const std::string first = ReadFile(path_);

    ASSERT_EQ(LoadText(first), "");
    EXPECT_TRUE(manifest_.Loaded());
    EXPECT_EQ(manifest_.Path(), path_);
    EXPECT_EQ(manifest_.DescriptorSchemaVersion(), kSchema);
    // The file is in ascending id order and the loader keeps that order, so the expected list is
    // sorted the same way before the two are compared by position.
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return a.StructuralId() < b.StructuralId(); });
    ExpectSameEntries(manifest_.Entries(), entries);

    // Copied out of the view that the manifest returns, since the write helper takes a vector.
    const std::vector<Entry> loaded(manifest_.Entries().begin(), manifest_.Entries().end());
    ASSERT_TRUE(Write(loaded));
    EXPECT_EQ(ReadFile(path_), first);
}

// The writer merges equivalent entries by itself, so callers may pass the same pipeline more than
// once. The result has one pipeline with 7 + 5 = 12 observations and the union of both sets, in
// ascending order.
TEST_F(PicaGraphicsPipelineManifestTest, EquivalentEntriesAreWrittenOnceWithSummedStatistics) {
    Entry second = InstrumentedEntry();
    second.observation_count = 5;
    second.canonical_pipeline_ids = {3};
    second.settings_revisions = {8};
    const json document = Written({InstrumentedEntry(), second});
    EXPECT_EQ(document["pipeline_count"], 1);
    const json& pipeline = document["pipelines"][0];
    EXPECT_EQ(pipeline["observation_count"], 12);
    EXPECT_EQ(pipeline["canonical_pipeline_ids"],
              json({"0x0000000000000003", "0x00000000000000ab", "0xffffffffffffffff"}));
    EXPECT_EQ(pipeline["settings_revisions"], json({0u, 8u, 18446744073709551615ull}));
}

// The writer must refuse bad input before it touches the disk, with a message that tells the kinds
// of refusal apart.
TEST_F(PicaGraphicsPipelineManifestTest, WriterRefusals) {
    Entry invalid = PlainEntry();
    invalid.sample_count = 16;
    Entry foreign = PlainEntry();
    // The entry's own descriptor version differs from the one passed to the writer. A document has
    // room for one version only, so the entry cannot be stored under it.
    foreign.descriptor_schema_version = kSchema + 1;
    // This entry and the next each set one optional flag, and such flags hash alike. They share an
    // id without being equivalent, which makes them a collision and not a pair to merge.
    Entry fog = PlainEntry();
    fog.shader_outputs.writes_fog_guide = 1;
    Entry faceNormal = PlainEntry();
    faceNormal.shader_outputs.writes_face_normal_guide = 1;
    struct Case {
        const char* what;
        std::filesystem::path path;
        std::uint32_t schema;
        std::vector<Entry> entries;
        const char* message;
    };
    // The 65,537 entries are all equal and would merge into one, so their refusal shows that the
    // limit applies to the input as passed, before merging. The row with an invalid entry puts a
    // valid one first, so checking only the front of the list would not be enough.
    const Case cases[] = {
        {"schema 0", path_, 0, {PlainEntry()}, "PICA pipeline manifest input is invalid"},
        {"empty path", {}, kSchema, {PlainEntry()}, "PICA pipeline manifest input is invalid"},
        {"no entries", path_, kSchema, {}, "PICA pipeline manifest input is invalid"},
        {"65,537 entries", path_, kSchema, std::vector<Entry>(65537, PlainEntry()),
         "PICA pipeline manifest input is invalid"},
        {"invalid entry", path_, kSchema, {PlainEntry(), invalid}, "PICA pipeline manifest entry is invalid"},
        {"another descriptor schema", path_, kSchema, {foreign}, "PICA pipeline manifest entry is invalid"},
        {"one id, two structures", path_, kSchema, {fog, faceNormal}, "PICA pipeline manifest identity collision"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(WritePicaGraphicsPipelineManifest(c.path, c.schema, c.entries, &error)) << c.what;
        EXPECT_EQ(error, c.message) << c.what;
        // Always looks at path_, also for the row with an empty path. No row may create the file,
        // so one that did would make the later rows fail as well.
        EXPECT_FALSE(std::filesystem::exists(path_)) << c.what;
    }
    EXPECT_FALSE(WritePicaGraphicsPipelineManifest(path_, 0, std::vector<Entry>{PlainEntry()}));  // no message sink
}

// The steps share one folder and run in order. Each clears away the obstacle it set up before the
// next begins, so they cannot be moved without their clean-up.
TEST_F(PicaGraphicsPipelineManifestTest, FileSystemFailures) {
    std::string error;
    // A parent that is a file.
    WriteFile(dir_.Path() / "cache", "x");
    EXPECT_FALSE(Write({PlainEntry()}, &error));
    // Only the fixed beginning is compared, because the rest of the message is the system's own
    // text.
    EXPECT_TRUE(error.starts_with("could not create pipeline manifest directory: ")) << error;
    // The file has to go, or the later steps could not create a folder with the same name.
    std::filesystem::remove(dir_.Path() / "cache");

    // A temporary file that cannot be created: nobody creates files there, not even root.
    const std::filesystem::path unwritable = "/proc/self/pipelines.json";
    EXPECT_FALSE(WritePicaGraphicsPipelineManifest(unwritable, kSchema, std::vector<Entry>{PlainEntry()}, &error));
    EXPECT_EQ(error, "could not write PICA pipeline manifest " + unwritable.string() + ": No such file or directory");

    // A target that cannot be replaced stays as it was, and nothing is left beside it.
    std::filesystem::create_directories(path_ / "occupied");
    EXPECT_FALSE(Write({PlainEntry()}, &error));
    EXPECT_EQ(error, "could not atomically replace PICA pipeline manifest " + path_.string() + ": Is a directory");
    // The child folder shows that the failed write did not empty or remove the target.
    EXPECT_TRUE(std::filesystem::exists(path_ / "occupied"));
    EXPECT_TRUE(tavro_test::TemporariesBeside(path_).empty());
    // The target is a folder with contents, which a plain remove would not delete, and the next
    // step needs a regular file in its place.
    std::filesystem::remove_all(path_);

    // An existing manifest is replaced whole; a folder where older versions put their temporary is
    // passed over and kept.
    WriteFile(path_, std::string(100000, ' '));
    // The suffix is added to the full name, which gives pipelines.json.tmp.
    const std::filesystem::path leftover = path_.string() + ".tmp";
    std::filesystem::create_directories(leftover / "inside");
    ASSERT_TRUE(Write({PlainEntry()}, &error)) << error;
    EXPECT_EQ(json::parse(ReadFile(path_))["pipeline_count"], 1);
    // The leftover folder counts as a temporary to this helper, so the expected list holds exactly
    // that path. Anything more would be a file the writer left behind.
    EXPECT_EQ(tavro_test::TemporariesBeside(path_), std::vector<std::filesystem::path>{leftover});
    EXPECT_TRUE(std::filesystem::exists(leftover / "inside"));
}

// Alters one valid document in many ways and checks the loader's answer to each. Accepted
// variations are listed among the refusals, because the limits of what is tolerated matter as
// much: unknown members, duplicate revisions and ids without a prefix all load.
TEST_F(PicaGraphicsPipelineManifestTest, LoaderRefusals) {
    const json good = Written({InstrumentedEntry(), PlainEntry()});
    const std::string plainId = FormatPicaAotShaderId(PlainEntry().StructuralId());
    // Pipelines are stored in id order, so PlainEntry's position follows from the hash. Looking it
    // up keeps the rows aimed at the right entry; with two pipelines, the other one is at 1 -
    // plainIndex.
    const auto plainIndex = good["pipelines"][0]["pipeline_id"] == plainId ? 0 : 1;
    using Change = std::function<void(json&)>;
    // Returns the change as it is, since header rows already work on the whole document. The two
    // helpers below narrow the document to one pipeline first.
    const auto header = [](Change change) { return change; };
    // Index and change are captured by value because the returned function is stored in the table
    // and runs long after this call has ended.
    const auto plain = [plainIndex](Change change) {
        return Change([plainIndex, change](json& d) { change(d["pipelines"][plainIndex]); });
    };
    const auto instrumented = [plainIndex](Change change) {
        return Change([plainIndex, change](json& d) { change(d["pipelines"][1 - plainIndex]); });
    };
    // The messages follow the loader's stages. A descriptor version of the wrong kind, such as -1,
    // is a header error; one that is a proper unsigned number but out of range, such as 0 or 2^32,
    // gets the schema message; faults inside a pipeline give the entry message.
    constexpr const char* kHeader = "PICA pipeline manifest header is invalid";
    constexpr const char* kSchemaMessage = "PICA pipeline descriptor schema is invalid";
    constexpr const char* kEntry = "PICA pipeline manifest entry is invalid";
    // An empty string is what the load helper returns on success, so accepted and refused rows go
    // through the same comparison.
    constexpr const char* kLoads = "";
    struct Case {
        const char* what;
        Change change;
        const char* message;
    };
    // Changing the header's descriptor version from 3 to 4 gives the entry message, because ids
    // are worked out again with the header's version and no longer match the stored ones. For the
    // same reason, an edit to a structural field must keep the id consistent if its row is meant
    // to load.
    const Case cases[] = {
        {"the document as written", header([](json&) {}), kLoads},
        {"not an object", header([](json& d) { d = json::array({d}); }), kHeader},
        {"schema 1", header([](json& d) { d["schema_version"] = 1; }), kHeader},
        {"schema 3", header([](json& d) { d["schema_version"] = 3; }), kHeader},
        {"schema absent", header([](json& d) { d.erase("schema_version"); }), kHeader},
        {"schema as text", header([](json& d) { d["schema_version"] = "2"; }), kHeader},
        {"schema 2^32 + 2", header([](json& d) { d["schema_version"] = 4294967298ull; }), kHeader},
        {"schema -2", header([](json& d) { d["schema_version"] = -2; }), kHeader},
        {"another format", header([](json& d) { d["format"] = "tavro_pica_effective_shader_inventory_v1"; }),
         kHeader},
        {"an older format", header([](json& d) { d["format"] = "tavro_pica_pipeline_manifest_v1"; }), kHeader},
        {"format absent", header([](json& d) { d.erase("format"); }), kHeader},
        {"format as a number", header([](json& d) { d["format"] = 2; }), kHeader},
        {"pipeline_count absent", header([](json& d) { d.erase("pipeline_count"); }), kHeader},
        {"pipeline_count unequal", header([](json& d) { d["pipeline_count"] = 3; }), kHeader},
        {"pipeline_count negative", header([](json& d) { d["pipeline_count"] = -2; }), kHeader},
        {"pipelines not an array", header([](json& d) { d["pipelines"] = json::object(); }), kHeader},
        {"65,537 pipelines",
         header([](json& d) {
             // The elements are numbers, which would fail as entries, and the count is set to
             // match. The header message therefore shows that the size limit is applied before any
             // element is read.
             d["pipelines"] = json(std::vector<int>(65537, 0));
             d["pipeline_count"] = 65537;
         }),
         kHeader},
        {"descriptor schema absent", header([](json& d) { d.erase("descriptor_schema_version"); }), kHeader},
        {"descriptor schema -1", header([](json& d) { d["descriptor_schema_version"] = -1; }), kHeader},
        {"descriptor schema 0", header([](json& d) { d["descriptor_schema_version"] = 0; }), kSchemaMessage},
        {"descriptor schema 2^32", header([](json& d) { d["descriptor_schema_version"] = 4294967296ull; }),
         kSchemaMessage},
        // Would read as the document's own schema if the high bits were dropped.
        {"descriptor schema 2^32 + 3", header([](json& d) { d["descriptor_schema_version"] = 4294967299ull; }),
         kSchemaMessage},
        {"an id made under another descriptor schema", header([](json& d) { d["descriptor_schema_version"] = 4; }),
         kEntry},
        {"no pipelines", header([](json& d) {
             // The loader accepts an empty list although the writer refuses to produce one. The
             // count has to be set to 0 as well, or the header would be refused.
             d["pipelines"] = json::array();
             d["pipeline_count"] = 0;
         }),
         kLoads},
        {"unknown members", header([](json& d) {
             // Unknown members are ignored at the top level, in a pipeline and in a nested object,
             // so extra notes do not stop a document from loading.
             d["note"] = "kept by hand";
             d["pipelines"][0]["note"] = 1;
             d["pipelines"][0]["blend"]["note"] = 1;
         }),
         kLoads},
        {"a pipeline that is not an object", header([](json& d) { d["pipelines"][0] = 1; }), kEntry},
        {"source_size 0", plain([](json& e) { e["vertex_source"]["source_size"] = 0; }), kEntry},
        {"source_size absent", plain([](json& e) { e["fragment_source"].erase("source_size"); }), kEntry},
        {"source hash 0", plain([](json& e) { e["fragment_source"]["secondary_hash"] = "0"; }), kEntry},
        {"NRI object while unavailable",
         plain([](json& e) {
             // The object is well formed, so the refusal is due to its presence alone: an entry
             // without the NRI form must have null here.
             e["nri_fragment_source"] = {{"source_id", "0x1"}, {"secondary_hash", "0x2"}, {"source_size", 3}};
         }),
         kEntry},
        {"NRI null while available", instrumented([](json& e) { e["nri_fragment_source"] = nullptr; }), kEntry},
        {"NRI source absent", plain([](json& e) { e.erase("nri_fragment_source"); }), kEntry},
        {"outline_occlusion_only absent", plain([](json& e) { e.erase("outline_occlusion_only"); }), kLoads},
        {"outline_occlusion_only 0", plain([](json& e) { e["outline_occlusion_only"] = 0; }), kEntry},
        {"id of upper-case digits without prefix",
         plain([](json& e) {
             // Drops the 0x prefix and raises the digits, so an id that starts 0x2c1a becomes
             // 2C1A. The loader compares ids by value and not by their text.
             std::string id = e["pipeline_id"].get<std::string>().substr(2);
             // The inner cast is needed because toupper is undefined for negative values, which a
             // plain char can hold.
             for (char& c : id) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
             e["pipeline_id"] = id;
         }),
         kLoads},
        {"id text 0X00AB", plain([](json& e) { e["canonical_pipeline_ids"] = {"0X00AB", "abcDEF"}; }), kLoads},
        {"id text 0x alone", plain([](json& e) { e["canonical_pipeline_ids"] = {"0x"}; }), kEntry},
        {"id text empty", plain([](json& e) { e["canonical_pipeline_ids"] = {""}; }), kEntry},
        {"id text of 17 digits", plain([](json& e) { e["canonical_pipeline_ids"] = {"0x00000000000000001"}; }),
         kEntry},
        {"id text with a leading space", plain([](json& e) { e["canonical_pipeline_ids"] = {" 1"}; }), kEntry},
        {"id text -1", plain([](json& e) { e["canonical_pipeline_ids"] = {"-1"}; }), kEntry},
        {"id text 0x-1", plain([](json& e) { e["canonical_pipeline_ids"] = {"0x-1"}; }), kEntry},
        {"id as a number", plain([](json& e) { e["canonical_pipeline_ids"] = {1}; }), kEntry},
        {"wrong pipeline id", plain([](json& e) { e["pipeline_id"] = "0x1"; }), kEntry},
        {"revision as text", plain([](json& e) { e["settings_revisions"] = {"1"}; }), kEntry},
        {"revision negative", plain([](json& e) { e["settings_revisions"] = {-1}; }), kEntry},
        {"revisions duplicated", plain([](json& e) { e["settings_revisions"] = {1, 1}; }), kLoads},
        {"observation count as a fraction", plain([](json& e) { e["observation_count"] = 1.5; }), kEntry},
        {"observation count absent", plain([](json& e) { e.erase("observation_count"); }), kEntry},
        {"domain 2", plain([](json& e) { e["domain"] = 2; }), kEntry},
        {"features above 0x3FFFF", plain([](json& e) { e["requested_instrumentation_features"] = 0x40000; }),
         kEntry},
        {"sample count 256", plain([](json& e) { e["sample_count"] = 256; }), kEntry},
        {"topology 4", plain([](json& e) { e["topology"] = 4; }), kEntry},
        {"flip as a number", plain([](json& e) { e["framebuffer_flipped"] = 0; }), kEntry},
        {"17 bindings",
         plain([](json& e) { e["vertex_bindings"] = json(std::vector<json>(17, e["vertex_bindings"][0])); }), kEntry},
        {"stride above 65,535", plain([](json& e) { e["vertex_bindings"][0]["byte_stride"] = 65536; }), kEntry},
        {"attribute format 4", plain([](json& e) { e["vertex_attributes"][0]["format"] = 4; }), kEntry},
        {"attribute member absent", plain([](json& e) { e["vertex_attributes"][0].erase("byte_offset"); }), kEntry},
        {"blend factor 15", plain([](json& e) { e["blend"]["dest_alpha"] = 15; }), kEntry},
        {"stencil action 8", plain([](json& e) { e["stencil"]["pass"] = 8; }), kEntry},
        {"required output absent", plain([](json& e) { e["shader_outputs"].erase("writes_ambient_guide"); }), kEntry},
        {"optional outputs absent",
         instrumented([](json& e) {
             // These four flags are off in InstrumentedEntry, so reading an absent one as 0 leaves
             // the id unchanged. writes_diffuse_albedo_guide is set there and stays in the
             // document, since losing it would change the id and the entry would be refused.
             for (const char* key : {"scene_domain_albedo_overlay", "writes_fog_guide", "writes_outline_geometry_guide",
                                     "writes_face_normal_guide"}) {
                 e["shader_outputs"].erase(key);
             }
         }),
         kLoads},
        {"optional output as a number", plain([](json& e) { e["shader_outputs"]["writes_fog_guide"] = 1; }), kEntry},
    };
    for (const Case& c : cases) {
        // Each row alters its own copy, so the changes do not add up.
        json document = good;
        c.change(document);
        EXPECT_EQ(Load(document), c.message) << c.what;
        if (*c.message != '\0') {
            // A refused load must also drop what an earlier row loaded. The first row loads
            // successfully and the next is refused, so old contents that survived a failure would
            // show up here.
            EXPECT_FALSE(manifest_.Loaded()) << c.what;
            EXPECT_TRUE(manifest_.Entries().empty()) << c.what;
            // Version 0 stands for no document, which is unambiguous because the loader refuses 0
            // in a file.
            EXPECT_EQ(manifest_.DescriptorSchemaVersion(), 0u) << c.what;
            EXPECT_TRUE(manifest_.Path().empty()) << c.what;
        }
    }
}

// Covers files that cannot be opened or parsed, as opposed to valid JSON with the wrong contents.
TEST_F(PicaGraphicsPipelineManifestTest, UnreadableDocuments) {
    std::string error;
    EXPECT_FALSE(manifest_.Load(dir_.Path() / "missing.json", &error));
    EXPECT_EQ(error, "could not open PICA pipeline manifest: " + (dir_.Path() / "missing.json").string());

    // No manifest has been written in this test yet, so the folder the load helper writes into
    // does not exist.
    std::filesystem::create_directories(path_.parent_path());
    EXPECT_TRUE(LoadText("{\"format\": ").starts_with("could not parse PICA pipeline manifest: "));
    EXPECT_TRUE(LoadText("").starts_with("could not parse PICA pipeline manifest: "));
    // A number past the range of a double is the library's other error; it is the load's failure
    // too, and a manifest loaded before is gone.
    ASSERT_TRUE(Write({PlainEntry()}));
    // Puts a manifest in place first, so that the first pass of the loop shows a parse failure
    // clearing it.
    ASSERT_EQ(LoadText(ReadFile(path_)), "");
    // The largest double is about 1.8e308, so these numbers overflow whether they stand alone,
    // inside an object or inside an array.
    for (const char* text : {"1e400", "{\"format\": -1e400}", "[0, 1E999]"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(LoadText(text).starts_with("could not parse PICA pipeline manifest: "));
        EXPECT_FALSE(manifest_.Loaded());
    }
    // Only the first value is read.
    ASSERT_TRUE(Write({PlainEntry()}));
    EXPECT_EQ(LoadText(ReadFile(path_) + "trailing text {"), "");
    EXPECT_TRUE(manifest_.Loaded());
}

// The loader applies the writer's rule to files as well, because a document edited or joined by
// hand can repeat an id.
TEST_F(PicaGraphicsPipelineManifestTest, DuplicateIdsMergeWhenEqualAndCollideOtherwise) {
    json document = Written({InstrumentedEntry()});
    json twice = document;
    json copy = document["pipelines"][0];
    // Only statistics are changed, so the copied pipeline_id remains correct and the two pipelines
    // are equivalent.
    copy["observation_count"] = 2;
    copy["canonical_pipeline_ids"] = {"0x5"};
    copy["settings_revisions"] = {6};
    twice["pipelines"].push_back(copy);
    // The count must equal the length of the list as stored, here 2, or the load would stop at the
    // header. Merging happens later, which is why only one entry remains.
    twice["pipeline_count"] = 2;
    ASSERT_EQ(Load(twice), "");
    ASSERT_EQ(manifest_.Entries().size(), 1u);
    const Entry& merged = manifest_.Entries()[0];
    // 7 from the original and 2 from the copy.
    EXPECT_EQ(merged.observation_count, 9u);
    EXPECT_EQ(merged.canonical_pipeline_ids, (std::set<std::uint64_t>{5, 0xAB, 0xFFFFFFFFFFFFFFFFull}));
    EXPECT_EQ(merged.settings_revisions, (std::set<std::uint64_t>{0, 6, 18446744073709551615ull}));

    // Two pipelines that differ only in which single optional output they write share an id.
    Entry fog = PlainEntry();
    fog.shader_outputs.writes_fog_guide = 1;
    Entry faceNormal = PlainEntry();
    faceNormal.shader_outputs.writes_face_normal_guide = 1;
    // The writer refuses these two entries together, so each is written on its own and the
    // documents are joined here. The first is already held in memory when the second write
    // replaces the file.
    json colliding = Written({fog});
    colliding["pipelines"].push_back(Written({faceNormal})["pipelines"][0]);
    colliding["pipeline_count"] = 2;
    // Asserted because the collision depends on it: with different ids, the document would simply
    // load as two pipelines.
    ASSERT_EQ(colliding["pipelines"][0]["pipeline_id"], colliding["pipelines"][1]["pipeline_id"]);
    EXPECT_EQ(Load(colliding), "PICA pipeline manifest identity collision");
    // The merged manifest from the first half was still loaded, so this also shows that a
    // collision discards it.
    EXPECT_FALSE(manifest_.Loaded());
}

// Clearing gives the same four results as a refused load: not loaded, no path, version 0 and no
// entries.
TEST_F(PicaGraphicsPipelineManifestTest, ClearForgetsTheDocument) {
    ASSERT_TRUE(Write({PlainEntry()}));
    // Loads without a message string, which is optional for the loader as it is for the writer.
    ASSERT_TRUE(manifest_.Load(path_));
    manifest_.Clear();
    EXPECT_FALSE(manifest_.Loaded());
    EXPECT_TRUE(manifest_.Path().empty());
    EXPECT_EQ(manifest_.DescriptorSchemaVersion(), 0u);
    EXPECT_TRUE(manifest_.Entries().empty());
}

}  // namespace
}  // namespace Fast::Tavro
