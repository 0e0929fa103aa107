/*
 * Round-trips graphics settings through their JSON document and checks what its two readers
 * report. A seeded generator supplies forty validated values beside the plain defaults. One test
 * reads them back in process; another writes them to a temporary file, one document per line, and
 * compares the text a Python script prints about it. The tests after that use small hand-made
 * values: DeserializeGraphicsSettingsFields takes a document as recorded, while
 * DeserializeGraphicsSettings also validates and reports corrections. The last test drives a store
 * of title grass rules that outlives a single call, so it clears the store first and last.
 */
#include "fast/tavro/settings/graphics_settings_document.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unistd.h>
#include <vector>

#include "document_test_support.h"
#include "fast/tavro/settings/graphics_settings_service.h"
#include "fast/tavro/settings/grass_validation.h"
#include "fast/tavro/settings/title_grass_rule_defaults.h"
#include "settings_field_walk.h"

namespace Fast::Tavro::DocumentTest {
namespace {

// Relies on the capability ids running without gaps from 0 to kGraphicsCapabilityCount - 1. With
// all of them set, validation has no missing capability to correct for.
GraphicsCapabilities Everything() {
    GraphicsCapabilities capabilities;
    for (unsigned id = 0; id < kGraphicsCapabilityCount; ++id) {
        capabilities.Set(static_cast<GraphicsCapability>(id), true, {});
    }
    return capabilities;
}

// Finite values over every field, then validated with every capability: the values a settings page
// can hold. Every tenth value has its lists at the reader's limits (256 reflection rules, both grass
// instances with 256 sources of 16 rectangles each and 256 masks); the others have short lists of
// random length, empty ones included, so that every field still takes many values. The twin-only
// rule fields are never stored and keep their defaults.
class ValidatedSettingsGenerator {
public:
    // The engine's output is fixed by the standard, so a seed repeats its sequence; the real
    // distributions may still differ between standard libraries.
    explicit ValidatedSettingsGenerator(std::uint64_t seed) : random_(seed) {}

    GraphicsSettings Next() {
        // The counter is read before it is raised, so the first value is a full one: calls 0, 10,
        // 20 and 30 of forty.
        full_ = values_++ % 10 == 0;
        GraphicsSettings settings;
        // The catch-all Fill for vectors leaves this list alone, so its length is set here. It has
        // to happen before the walk, as rules added afterwards would keep their default fields.
        settings.Effects.Reflections.Materials.resize(Length(256));
        TestFields::WalkSettings(settings, [&](const std::string& path, auto& field) {
            if (!TwinOnly(path)) Fill(field);
        });
        // Seven values in eight become Custom; the eighth keeps whatever preset the walk wrote.
        if (Below(8) != 0) settings.Preset = GraphicsPreset::Custom;
        GraphicsSettings valid = GraphicsSettingsService::Validate(std::move(settings), Everything()).Settings;
        // Validation leaves the saved preset alone; the reader still normalises its masks.
        std::vector<GraphicsSettingsIssue> ignored;
        Validation::ValidateGrassSettings(valid.GrassSavedPreset, ignored);
        return valid;
    }

private:
    // The bound must not be 0. Every draw advances the shared engine, so adding or moving one
    // changes all values generated after it.
    std::uint64_t Below(std::uint64_t bound) { return random_() % bound; }
    // A short list has 0 to 8 entries. A full one takes the limit without a draw.
    std::size_t Length(std::size_t limit) { return full_ ? limit : Below(9); }

    // Mixes four kinds of float: the unit range, a wide range of both signs, tenths from 0.0 to
    // 0.8, most of which binary cannot hold exactly, and 0, 1 or 2 times the smallest denormal.
    // The last two kinds are where a lossy number format would show.
    void Fill(float& value) {
        switch (Below(4)) {
            case 0: value = std::uniform_real_distribution<float>(0.0f, 1.0f)(random_); break;
            case 1: value = std::uniform_real_distribution<float>(-1.0e4f, 1.0e4f)(random_); break;
            case 2: value = static_cast<float>(Below(9)) / 10.0f; break;
            default: value = std::numeric_limits<float>::denorm_min() * static_cast<float>(Below(3));
        }
    }
    void Fill(bool& value) { value = Below(2) != 0; }
    void Fill(std::string& value) {
        // Backslashes, quotes and non-ASCII letters are included because JSON text has to escape
        // them or carry them as UTF-8.
        const char* kPaths[] = {"", "packs/custom", "C:\\Users\\Ann\\dump", "p\u00e4ck \"quoted\"/\u65e5\u672c"};
        value = kPaths[Below(4)];
    }
    template <typename T>
        requires std::is_enum_v<T>
    void Fill(T& value) {
        // Draws 0 to 6 whatever the enum's size, so a small enum can receive a number without an
        // enumerator before validation sees it.
        value = static_cast<T>(Below(7));
    }
    template <typename T>
        requires std::is_integral_v<T>
    void Fill(T& value) {
        // One draw in three gives the type's maximum, the rest the low bits of a 64-bit random
        // number. A bool does not come here, because its own non-template overload is preferred.
        value = Below(3) == 0 ? std::numeric_limits<T>::max() : static_cast<T>(random_());
    }
    // Leaves a list at the length it already has. The non-template overloads below win for the
    // grass lists; a new list type ends up here and stays as it is unless it gets an overload too.
    template <typename T>
    void Fill(std::vector<T>&) {}
    void Fill(std::vector<GrassPlacementRule>& rules) { rules.resize(Length(256)); }
    void Fill(std::vector<GrassMaskRule>& masks) { masks.resize(Length(256)); }
    void Fill(std::vector<GrassMaskRect>& rects) { rects.resize(Length(16)); }

    // Matches the end of the path, so the rule is found at any list index. The leading dot keeps a
    // longer member name with the same ending from matching.
    static bool TwinOnly(std::string_view path) {
        for (const std::string_view field : {".SampleScale", ".SampleOffset", ".InheritedRuleId"}) {
            if (path.ends_with(field)) return true;
        }
        return false;
    }

    std::mt19937_64 random_;
    std::uint64_t values_ = 0;
    bool full_ = false;
};

// The seed is fixed, so both tests that call this see the same 41 values, with the defaults at
// index 0 and the full ones at 1, 11, 21 and 31.
std::vector<GraphicsSettings> Values() {
    std::vector<GraphicsSettings> values{GraphicsSettings{}};
    ValidatedSettingsGenerator generator(0x6a7e'0148);
    for (int i = 0; i < 40; ++i) values.push_back(generator.Next());
    return values;
}

TEST(GraphicsSettingsDocument, WrittenDocumentsReadBackToTheSameDocument) {
    for (const GraphicsSettings& value : Values()) {
        const json document = SerializeGraphicsSettings(value);
        // Read over the defaults, so a member the reader skips falls back to its default and
        // appears in the diff below whenever the written value differed.
        const GraphicsSettingsLoadResult read = DeserializeGraphicsSettingsFields(document, GraphicsSettings{});
        EXPECT_EQ(IssuesOf(read), std::vector<Issue>{});
        EXPECT_FALSE(read.Changed);
        EXPECT_TRUE(read.Loaded);
        // As a patch, so that a difference names its members.
        EXPECT_EQ(json::diff(document, SerializeGraphicsSettings(read.Settings)), json::array());
        // Through text as well: the printed numbers carry every bit.
        EXPECT_EQ(json::parse(document.dump()), document);
    }
}

// Returns what the script printed, errors included. A failed start or a non-zero exit is returned
// as text too, so the caller needs just one string comparison.
std::string RunOracle(const std::string& documents, const std::string& options) {
    const std::string command = std::string(TAVRO_PYTHON3) + " " + std::string(TAVRO_SETTINGS_TEST_DIR)
                                + "/graphics_settings_document_oracle.py " + documents + " " + options + " 2>&1";
    // The deleter closes the pipe if appending to the text throws.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (pipe == nullptr) return "could not start the oracle";
    std::string text;
    // fread returns 0 at the end of the output, which ends the loop.
    char buffer[4096];
    while (const std::size_t read = std::fread(buffer, 1, sizeof buffer, pipe.get())) text.append(buffer, read);
    // release() gives up ownership first, otherwise the deleter would close the pipe a second
    // time. Closing by hand is the way to get the status, which is in wait format: an exit code of
    // 1 shows as 256 on Linux.
    const int status = pclose(pipe.release());
    return status == 0 ? text : "exit " + std::to_string(status) + "\n" + text;
}

TEST(GraphicsSettingsDocument, WrittenDocumentsMatchTheKeyTables) {
    // The process id keeps test processes running side by side from sharing a file.
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("graphics_documents_" + std::to_string(::getpid()) + ".jsonl");
    const std::vector<GraphicsSettings> values = Values();
    {
        // The inner scope closes and flushes the stream before the script opens the file. dump()
        // without an indent stays on one line, since line breaks inside strings are escaped.
        std::ofstream out(file);
        for (const GraphicsSettings& value : values) out << SerializeGraphicsSettings(value).dump() << "\n";
    }
    // The whole output must equal "ok 41" and a newline, so even a warning on the error stream
    // fails the test.
    EXPECT_EQ(RunOracle(file.string(), "--defaults"), "ok " + std::to_string(values.size()) + "\n");
    std::filesystem::remove(file);
}

TEST(GraphicsSettingsDocument, NormalisationReportsOnlyWhatValidationChanged) {
    // The defaults, as a first start has them, read back without a correction.
    const GraphicsSettingsLoadResult defaults = DeserializeGraphicsSettings(DefaultDocument(), {});
    EXPECT_EQ(IssuesOf(defaults), std::vector<Issue>{});
    EXPECT_FALSE(defaults.Changed);

    GraphicsSettings custom;
    custom.Preset = GraphicsPreset::Custom;
    custom.Effects.SurfaceLighting = SurfaceLightingMode::NativePBR;
    const json document = SerializeGraphicsSettings(custom);

    const GraphicsSettingsLoadResult clean = DeserializeGraphicsSettings(document, {});
    EXPECT_EQ(IssuesOf(clean), std::vector<Issue>{});
    EXPECT_FALSE(clean.Changed);

    json beyond = document;
    // 3 is not a supported sample count. The general issue comes first, then the one naming the
    // member.
    beyond["AA"]["MsaaSamples"] = 3;
    const GraphicsSettingsLoadResult corrected = DeserializeGraphicsSettings(beyond, {});
    EXPECT_EQ(IssuesOf(corrected),
              (std::vector<Issue>{{"Graphics", "out-of-range settings normalized"},
                                  {"Graphics.AA.MsaaSamples", "unsupported sample count reset to 1"}}));
    EXPECT_TRUE(corrected.Changed);

    json clamped = document;
    clamped["Camera"]["FovMultiplier"] = 3;
    const GraphicsSettingsLoadResult silent = DeserializeGraphicsSettings(clamped, {});
    // Validation corrects a range silently: the normalisation names the value.
    EXPECT_EQ(IssuesOf(silent),
              (std::vector<Issue>{{"Graphics", "out-of-range settings normalized"},
                                  {"Graphics.Camera.FovMultiplier", "value 3 out of range replaced by 1.5"}}));
    EXPECT_EQ(silent.Settings.Camera.FovMultiplier, 1.5f);

    // A NaN the document does not replace and validation leaves alone is no change.
    GraphicsSettings base = custom;
    // NaN is unequal to itself, so comparing the values before and after validation with a plain
    // != would report a change here.
    base.Camera.FovMultiplier = std::numeric_limits<float>::quiet_NaN();
    json withoutCamera = document;
    withoutCamera.erase("Camera");
    const GraphicsSettingsLoadResult kept = DeserializeGraphicsSettings(withoutCamera, base);
    EXPECT_TRUE(std::isnan(kept.Settings.Camera.FovMultiplier));
    // Other issues are allowed, as the document now lacks its Camera object; just the
    // normalisation one must be absent.
    for (const Issue& issue : IssuesOf(kept)) EXPECT_NE(issue, (Issue{"Graphics", "out-of-range settings normalized"}));

    // The same two edited documents through the other reader keep their 3 and 3.0.
    const GraphicsSettingsLoadResult fields = DeserializeGraphicsSettingsFields(beyond, {});
    EXPECT_EQ(IssuesOf(fields), std::vector<Issue>{}) << "read as recorded, nothing normalised";
    EXPECT_EQ(fields.Settings.AA.MsaaSamples, 3u);
    EXPECT_EQ(DeserializeGraphicsSettingsFields(clamped, {}).Settings.Camera.FovMultiplier, 3.0f);
}

TEST(GraphicsSettingsDocument, BothGrassInstancesAreWrittenAndRead) {
    GraphicsSettings value;
    // Two different distances, so an exchange of the two instances would fail.
    value.Grass.Budget.DrawDistance = 123.0f;
    value.GrassSavedPreset.Budget.DrawDistance = 456.0f;
    const json document = SerializeGraphicsSettings(value);
    EXPECT_EQ(document.at("Grass").at("Budget").at("DrawDistance"), 123.0);
    EXPECT_EQ(document.at("GrassSavedPreset").at("Budget").at("DrawDistance"), 456.0);
    const GraphicsSettingsLoadResult read = DeserializeGraphicsSettingsFields(document, GraphicsSettings{});
    EXPECT_EQ(read.Settings.Grass.Budget.DrawDistance, 123.0f);
    EXPECT_EQ(read.Settings.GrassSavedPreset.Budget.DrawDistance, 456.0f);
}

TEST(GraphicsSettingsDocument, PersistOnlyWhenNeitherConditionHolds) {
    EXPECT_TRUE(ShouldPersistGraphicsSettings(false, false));
    EXPECT_FALSE(ShouldPersistGraphicsSettings(true, false));
    EXPECT_FALSE(ShouldPersistGraphicsSettings(false, true));
    EXPECT_FALSE(ShouldPersistGraphicsSettings(true, true));
}

TEST(TitleGrassRuleDefaults, InstallKeepsACopyAndClearDropsIt) {
    // The store may still hold rules from an earlier test in this process.
    ClearTitleGrassRuleDefaults();
    // A marker value, to show that a failed copy leaves its argument untouched.
    json out = "untouched";
    EXPECT_FALSE(CopyTitleGrassRuleDefaults(out));
    EXPECT_EQ(out, "untouched");

    json rules = {{"Sources", json::array({{{"Name", "meadow"}}})}, {"Masks", json::array()}};
    InstallTitleGrassRuleDefaults(rules);
    rules["Sources"].clear();  // the installed copy is independent of the caller
    ASSERT_TRUE(CopyTitleGrassRuleDefaults(out));
    EXPECT_EQ(out.at("Sources").size(), 1u);

    InstallTitleGrassRuleDefaults(json{{"Sources", json::array()}});
    ASSERT_TRUE(CopyTitleGrassRuleDefaults(out));
    EXPECT_TRUE(out.at("Sources").empty()) << "a later install replaces the earlier one";

    ClearTitleGrassRuleDefaults();
    EXPECT_FALSE(CopyTitleGrassRuleDefaults(out));
    ClearTitleGrassRuleDefaults();  // nothing installed: nothing happens
    EXPECT_FALSE(CopyTitleGrassRuleDefaults(out));
}

}  // namespace
}  // namespace Fast::Tavro::DocumentTest
