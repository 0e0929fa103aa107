/*
 * Exercises reading and writing of a single grass settings block, below the level of the whole
 * document, along with the lookup of a mask by texture. Most tests are tables: a case edits a
 * freshly written default block, the block is read over chosen start settings at a chosen schema
 * version, and the issues and resulting fields are compared. Source rules and mask rules have
 * different reading policies, so they have separate tables. Issues are compared in order and with
 * their exact wording, which makes the messages part of the tested behaviour.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "document_test_support.h"
#include "fast/tavro/settings/grass_mask_lookup.h"
#include "fast/tavro/settings/grass_settings_document.h"
#include "fast/tavro/settings/graphics_settings_document_values.h"

namespace Fast::Tavro::DocumentTest {
namespace {

// The schema version used when a case names none. It reads Sources rather than Rules, and the
// current level names.
constexpr std::uint32_t kV = 15;

// The outcome of one read: the settings after the block was applied, and the result that collected
// the issues and the Changed flag.
struct Read {
    InteractiveGrassSettings Grass;
    GraphicsSettingsLoadResult Result;
};

// The start settings are moved in first and then read over in place, so values the block does not
// supply can be seen to survive. The path passed here becomes the front of each reported issue
// path.
Read ReadBlock(const json& block, InteractiveGrassSettings start = {}, std::uint32_t version = kV) {
    Read read{std::move(start), {}};
    DeserializeInteractiveGrassSettings(block, read.Grass, "Graphics.Grass", version, read.Result);
    return read;
}

// Builds a new block on each call, so one case's edits cannot reach the next.
json WrittenBlock() { return SerializeInteractiveGrassSettings(InteractiveGrassSettings{}); }

// A complete source as the serializer writes it, with default values and only the id chosen. Tests
// break or remove one member of it at a time.
json SourceObject(std::uint32_t id) {
    GrassPlacementRule rule;
    rule.RuleId = id;
    return SerializeGrassRule(rule);
}

// One edit of the written default block, read at a version over `start`.
struct BlockCase {
    // More than a label: a name containing "number" makes the runner expect the Changed flag even
    // when no issue is listed. Keep that in mind when naming a case.
    std::string Name;
    std::function<void(json&)> Edit;
    // The full list in order. An empty list demands a read without any issue.
    std::vector<Issue> Issues;
    // Does nothing by default, for cases where the issue list is the whole expectation.
    std::function<void(const Read&)> Check = [](const Read&) {};
    std::uint32_t Version = kV;
    // Settings in place before the read; give them non-default values to tell a kept value from a
    // default one.
    InteractiveGrassSettings Start = {};
};

void RunBlockCases(const std::vector<BlockCase>& cases) {
    for (const BlockCase& c : cases) {
        SCOPED_TRACE(c.Name);
        json block = WrittenBlock();
        c.Edit(block);
        const Read read = ReadBlock(block, c.Start, c.Version);
        EXPECT_EQ(IssuesOf(read.Result), c.Issues);
        // Changed normally goes together with having issues. The exception is a hash given as a
        // JSON number: it is accepted without an issue yet still marks the result as changed,
        // whereas a short text such as "ff" does not.
        EXPECT_EQ(read.Result.Changed, !c.Issues.empty() || c.Name.find("number") != std::string::npos);
        c.Check(read);
    }
}

// Wording for single values. Absent objects, colours, hashes, enum names and lists have messages
// of their own, which the cases spell out.
Issue Missing(const std::string& path) { return {path, "missing value restored from defaults"}; }
Issue Invalid(const std::string& path) { return {path, "invalid value restored from defaults"}; }

// Start settings that differ from the defaults in countable ways: two masks, three sources and a
// draw distance of 77. A list that was kept, cleared or reset therefore gives a different size.
InteractiveGrassSettings WithMasks() {
    InteractiveGrassSettings grass;
    grass.Masks.resize(2);
    grass.Sources.resize(3);
    grass.Budget.DrawDistance = 77.0f;
    return grass;
}

// Absent lists are handled differently. Sources is required, so its absence is reported and the
// three start sources stay; Masks is optional, so its absence is silent and the two start masks
// are dropped.
TEST(GrassSettingsDocument, AnEmptyBlockGivesItsEightIssuesInOrder) {
    const Read read = ReadBlock(json::object(), WithMasks());
    const std::string p = "Graphics.Grass.";
    EXPECT_EQ(IssuesOf(read.Result), (std::vector<Issue>{
                                         Missing(p + "Quality"),
                                         {p + "Budget", "missing object restored from defaults"},
                                         {p + "Performance", "missing object restored from defaults"},
                                         {p + "Generation", "missing object restored from defaults"},
                                         {p + "Appearance", "missing object restored from defaults"},
                                         {p + "Wind", "missing object restored from defaults"},
                                         {p + "JorvInteraction", "missing object restored from defaults"},
                                         {p + "Sources", "missing or invalid grass source array restored from defaults"},
                                     }));
    EXPECT_TRUE(read.Result.Changed);
    EXPECT_TRUE(read.Grass.Masks.empty());
    EXPECT_EQ(read.Grass.Sources.size(), 3u);
    // Every field keeps its value but the density ramp's reference, which follows the draw distance.
    EXPECT_EQ(read.Grass.Performance.LodReferenceDistance, 77.0f);
    // The expected block is the start block with just the two differences applied, so the
    // comparison would reveal any other field that the read disturbed.
    InteractiveGrassSettings expected = WithMasks();
    expected.Masks.clear();
    expected.Performance.LodReferenceDistance = 77.0f;
    EXPECT_EQ(SerializeInteractiveGrassSettings(read.Grass), SerializeInteractiveGrassSettings(expected));
}

TEST(GrassSettingsDocument, BlockReaderCases) {
    const std::string p = "Graphics.Grass.";
    // Makes an edit that fills a list with numbered rules, starting from 1. The inner lambda
    // captures by copy because it is stored in the case and runs after this one has returned.
    const auto many = [](const char* key, std::size_t count, bool masks) {
        return [=](json& block) {
            json list = json::array();
            for (std::size_t i = 0; i < count; ++i) {
                json rule = SourceObject(static_cast<std::uint32_t>(i + 1));
                // Gives each mask a hash equal to its position plus one, so the entry at index 255
                // must hold 256 if the first 256 entries were the ones kept.
                if (masks) rule["Target"]["Rgba8Hash"] = SettingsDocument::HashText(i + 1);
                list.push_back(rule);
            }
            block[key] = list;
        };
    };
    // Unusable values are refused rather than converted: a room budget of 1.5, -1 or 2^32 is
    // reported, while 2^32-1 is still accepted. The lists differ in how they fail: a Sources value
    // of the wrong type keeps the start sources, and a Masks value of the wrong type leaves no
    // masks. A null in either place is an empty list without any issue. One bad element costs only
    // that element, not its list.
    RunBlockCases({
        {"written default", [](json&) {}, {}, [](const Read& r) {
             EXPECT_EQ(SerializeInteractiveGrassSettings(r.Grass), WrittenBlock());
         }},
        {"300 sources", many("Sources", 300, false), {{p + "Sources", "grass sources truncated to 256 entries"}},
         [](const Read& r) {
             ASSERT_EQ(r.Grass.Sources.size(), 256u);
             // Ids running from 1 to 256 show that the tail is cut and the order is kept.
             for (std::size_t i = 0; i < 256; ++i) EXPECT_EQ(r.Grass.Sources[i].RuleId, i + 1);
         }},
        {"300 masks", many("Masks", 300, true), {{p + "Masks", "mask rules truncated to 256 entries"}},
         [](const Read& r) {
             ASSERT_EQ(r.Grass.Masks.size(), 256u);
             EXPECT_EQ(r.Grass.Masks[255].Rule.Target.Rgba8Hash, 256u);
         }},
        {"segment start derived",
         [](json& b) {
             // A missing start distance is worked out from the draw distance and the start
             // fraction: 400 x 0.5 = 200. It is still reported as missing.
             b["Budget"]["DrawDistance"] = 400;
             b["Performance"]["LodStartFraction"] = 0.5;
             b["Performance"].erase("SegmentLodStartDistance");
         },
         {Missing(p + "Performance.SegmentLodStartDistance")},
         [](const Read& r) {
             EXPECT_EQ(r.Grass.Performance.SegmentLodStartDistance, 200.0f);
             EXPECT_EQ(r.Grass.Performance.SegmentLodEndDistance, 800.0f) << "present: read";
         }},
        {"segment end derived",
         [](json& b) {
             // The same derivation for the end distance, about 400 x 0.8 = 320. The check
             // multiplies in single precision so that its rounding matches the stored value.
             b["Budget"]["DrawDistance"] = 400;
             b["Performance"]["LodEndFraction"] = 0.8;
             b["Performance"].erase("SegmentLodEndDistance");
         },
         {Missing(p + "Performance.SegmentLodEndDistance")},
         [](const Read& r) { EXPECT_EQ(r.Grass.Performance.SegmentLodEndDistance, 400.0f * 0.8f); }},
        {"reference distance follows the draw distance",
         [](json& b) {
             // When absent, the reference takes the draw distance just read, 400, and not the
             // value it had before.
             b["Budget"]["DrawDistance"] = 400;
             b["Performance"].erase("LodReferenceDistance");
         },
         {Missing(p + "Performance.LodReferenceDistance")},
         [](const Read& r) { EXPECT_EQ(r.Grass.Performance.LodReferenceDistance, 400.0f); }},
        {"reference distance of its own",
         [](json& b) {
             // The counterpart to the case above: a reference that is present stays at 900
             // although the draw distance is 400.
             b["Budget"]["DrawDistance"] = 400;
             b["Performance"]["LodReferenceDistance"] = 900;
         },
         {},
         [](const Read& r) { EXPECT_EQ(r.Grass.Performance.LodReferenceDistance, 900.0f); }},
        {"optional performance members absent",
         [](json& b) {
             // These six members may be absent without a report, and the start value stays, here a
             // fade fraction of 0.5. If one is present with the wrong type, it is reported like
             // any other member, as the next case shows.
             for (const char* key : {"DrawFadeFraction", "DensityFadeFraction", "TuftTransitionFraction",
                                     "FarTuftDensity", "FarTuftSpread", "SegmentLodSoftness"})
                 b["Performance"].erase(key);
         },
         {}, [](const Read& r) { EXPECT_EQ(r.Grass.Performance.DrawFadeFraction, 0.5f); },
         kV, [] { InteractiveGrassSettings g; g.Performance.DrawFadeFraction = 0.5f; return g; }()},
        {"optional performance member invalid", [](json& b) { b["Performance"]["FarTuftSpread"] = "wide"; },
         {Invalid(p + "Performance.FarTuftSpread")}},
        {"lower-case quality", [](json& b) { b["Quality"] = "medium"; },
         {{p + "Quality", "unknown enum name restored from defaults"}},
         [](const Read& r) { EXPECT_EQ(r.Grass.Quality, GrassQuality::Low); },
         kV, [] { InteractiveGrassSettings g; g.Quality = GrassQuality::Low; return g; }()},
        {"quality by name", [](json& b) { b["Quality"] = "Medium"; }, {},
         [](const Read& r) { EXPECT_EQ(r.Grass.Quality, GrassQuality::Medium); }},
        {"room budget 1.5", [](json& b) { b["Budget"]["MaxInstancesPerRoom"] = 1.5; },
         {Invalid(p + "Budget.MaxInstancesPerRoom")}},
        {"room budget -1", [](json& b) { b["Budget"]["MaxInstancesPerRoom"] = -1; },
         {Invalid(p + "Budget.MaxInstancesPerRoom")}},
        {"room budget 2^32", [](json& b) { b["Budget"]["MaxInstancesPerRoom"] = 4294967296ull; },
         {Invalid(p + "Budget.MaxInstancesPerRoom")}},
        {"room budget 2^32-1", [](json& b) { b["Budget"]["MaxInstancesPerRoom"] = 4294967295ull; }, {},
         [](const Read& r) { EXPECT_EQ(r.Grass.Budget.MaxInstancesPerRoom, 4294967295u); }},
        {"blade segments 300", [](json& b) { b["Appearance"]["BladeSegments"] = 300; },
         {Invalid(p + "Appearance.BladeSegments")}},
        {"field resolution 70000", [](json& b) { b["JorvInteraction"]["FieldResolution"] = 70000; },
         {Invalid(p + "JorvInteraction.FieldResolution")}},
        {"fog 1", [](json& b) { b["Appearance"]["ReceiveFog"] = 1; }, {Invalid(p + "Appearance.ReceiveFog")}},
        {"colour of two", [](json& b) { b["Appearance"]["TipColor"] = {1, 2}; },
         {{p + "Appearance.TipColor", "invalid color array restored from defaults"}}},
        {"colour with a string", [](json& b) { b["Appearance"]["RootColor"] = {1, "2", 3}; },
         {{p + "Appearance.RootColor", "invalid color component restored from defaults"}}},
        {"wind not an object", [](json& b) { b["Wind"] = 3; },
         {{p + "Wind", "non-object value restored from defaults"}}},
        {"no masks", [](json& b) { b.erase("Masks"); }, {},
         [](const Read& r) { EXPECT_TRUE(r.Grass.Masks.empty()); }, kV, WithMasks()},
        {"masks an object", [](json& b) { b["Masks"] = json::object(); },
         {{p + "Masks", "invalid mask array ignored"}}, [](const Read& r) { EXPECT_TRUE(r.Grass.Masks.empty()); },
         kV, WithMasks()},
        {"mask element not an object", [](json& b) { b["Masks"] = {5, json::object()}; },
         {{p + "Masks[0]", "non-object mask rule ignored"}},
         [](const Read& r) { EXPECT_EQ(r.Grass.Masks.size(), 1u); }},
        {"no sources", [](json& b) { b.erase("Sources"); },
         {{p + "Sources", "missing or invalid grass source array restored from defaults"}},
         [](const Read& r) { EXPECT_EQ(r.Grass.Sources.size(), 3u); }, kV, WithMasks()},
        {"sources an object", [](json& b) { b["Sources"] = json::object(); },
         {{p + "Sources", "missing or invalid grass source array restored from defaults"}},
         [](const Read& r) { EXPECT_EQ(r.Grass.Sources.size(), 3u); }, kV, WithMasks()},
        {"sources empty", [](json& b) { b["Sources"] = json::array(); }, {},
         [](const Read& r) { EXPECT_TRUE(r.Grass.Sources.empty()); }, kV, WithMasks()},
        // The configuration file stores an empty list as null: read back, it is the empty list.
        {"sources null", [](json& b) { b["Sources"] = nullptr; }, {},
         [](const Read& r) { EXPECT_TRUE(r.Grass.Sources.empty()); }, kV, WithMasks()},
        {"masks null", [](json& b) { b["Masks"] = nullptr; }, {},
         [](const Read& r) { EXPECT_TRUE(r.Grass.Masks.empty()); }, kV, WithMasks()},
        {"source element not an object", [](json& b) { b["Sources"] = {SourceObject(4), "x"}; },
         {{p + "Sources[1]", "non-object grass source discarded"}},
         [](const Read& r) { ASSERT_EQ(r.Grass.Sources.size(), 1u); }},
        {"v15 ignores Rules", [](json& b) { b["Rules"] = {1}; }, {}},
        {"v11 ignores Rules, reads Sources and Generation",
         [](json& b) {
             // The number in this list would be reported if the list were read, as the version 9
             // case shows. The empty issue list therefore shows that Rules is skipped, while the
             // seed of 9 shows that the block's own Generation counts.
             b["Rules"] = {1};
             b["Sources"] = json::array();
             b["Generation"]["Seed"] = 9;
         },
         {}, [](const Read& r) { EXPECT_EQ(r.Grass.Generation.Seed, 9u); }, 11},
        {"v9 reads Rules", [](json& b) { b["Rules"] = {1}; },
         {{p + "Rules[0]", "non-object grass source discarded"}},
         [](const Read& r) {
             // The only element is discarded, so there is no first rule to take generation values
             // from. The seed stays at its start value of 1, and no unification is reported.
             EXPECT_TRUE(r.Grass.Sources.empty());
             EXPECT_EQ(r.Grass.Generation.Seed, 1u) << "no first rule object: left as it was";
         },
         9},
    });
}

// A source element at v15 with one member replaced (or removed when the value is null).
std::function<void(json&)> SourceWith(const json::json_pointer& at, json value) {
    // The returned edit owns copies of the pointer and the value, since it runs later, from the
    // case table. The block gets just this one source, which is why the expected paths name
    // Sources[0].
    return [=](json& block) {
        json rule = SourceObject(1);
        if (value.is_null()) {
            // Erasing goes through the parent: for "/Target/Rgba8Hash" the key Rgba8Hash is
            // removed from Target, and for "/ActiveRects" the key is removed from the rule itself.
            // A literal null can therefore not be written through this helper.
            rule.at(at.parent_pointer()).erase(at.back());
        } else {
            rule[at] = value;
        }
        block["Sources"] = {rule};
    };
}

TEST(GrassSettingsDocument, RuleReaderCases) {
    const std::string e = "Graphics.Grass.Sources[0].";
    // These accessors use at(0), which throws if the source was dropped, so a case cannot pass by
    // reading past an empty list.
    const auto hash = [](const Read& r) { return r.Grass.Sources.at(0).Target.Rgba8Hash; };
    const auto rects = [](const Read& r) { return r.Grass.Sources.at(0).ActiveRects.size(); };
    const json::json_pointer hashAt("/Target/Rgba8Hash");
    const json::json_pointer rectsAt("/ActiveRects");
    // A hash text may carry 0x or 0X, use either letter case and have up to 16 digits. Seventeen
    // digits are refused even when the value is just 1, and so is an empty text. For rectangles,
    // one bad entry empties the whole list, including the good ones before it. None of these
    // faults discards the source: only the member concerned is restored or emptied.
    RunBlockCases({
        {"hash 0x00FF", SourceWith(hashAt, "0x00FF"), {}, [&](const Read& r) { EXPECT_EQ(hash(r), 255u); }},
        {"hash ff", SourceWith(hashAt, "ff"), {}, [&](const Read& r) { EXPECT_EQ(hash(r), 255u); }},
        {"hash 0X upper case", SourceWith(hashAt, "0XABCDEF0123456789"), {},
         [&](const Read& r) { EXPECT_EQ(hash(r), 0xabcdef0123456789u); }},
        {"hash as a number", SourceWith(hashAt, 255), {}, [&](const Read& r) { EXPECT_EQ(hash(r), 255u); }},
        {"hash g1", SourceWith(hashAt, "g1"), {{e + "Target.Rgba8Hash", "invalid hexadecimal hash restored from defaults"}}},
        {"hash empty", SourceWith(hashAt, ""), {{e + "Target.Rgba8Hash", "invalid hexadecimal hash restored from defaults"}}},
        {"hash of 17 digits", SourceWith(hashAt, "00000000000000001"),
         {{e + "Target.Rgba8Hash", "invalid hexadecimal hash restored from defaults"}}},
        {"hash true", SourceWith(hashAt, true), {{e + "Target.Rgba8Hash", "invalid hash restored from defaults"}}},
        {"hash absent", SourceWith(hashAt, nullptr), {{e + "Target.Rgba8Hash", "missing hash restored from defaults"}}},
        {"channel in lower case", SourceWith(json::json_pointer("/Channel"), "luminance"),
         {{e + "Channel", "unknown enum name restored from defaults"}}},
        {"wrap a number", SourceWith(json::json_pointer("/Wrap"), 1), {Invalid(e + "Wrap")}},
        {"target not an object", SourceWith(json::json_pointer("/Target"), 3),
         {{e + "Target", "non-object value restored from defaults"}}},
        {"rectangles then a string", SourceWith(rectsAt, json::array({{0, 0, 1, 1}, "x"})),
         {{e + "ActiveRects", "invalid active rectangles removed"}}, [&](const Read& r) { EXPECT_EQ(rects(r), 0u); }},
        {"rectangle of three", SourceWith(rectsAt, json::array({{0, 0, 1, 1}, {0, 0, 1}})),
         {{e + "ActiveRects", "invalid active rectangles removed"}}, [&](const Read& r) { EXPECT_EQ(rects(r), 0u); }},
        {"rectangle holding a string", SourceWith(rectsAt, json::array({{0, "0", 1, 1}})),
         {{e + "ActiveRects", "invalid active rectangles removed"}}},
        {"rectangles an object", SourceWith(rectsAt, json::object()),
         {{e + "ActiveRects", "invalid active rectangles removed"}}},
        {"rectangles absent", SourceWith(rectsAt, nullptr), {}},
        {"source rectangle kept as read", SourceWith(rectsAt, json::array({{0.8, 0.9, 0.2, -7}})), {},
         [&](const Read& r) {
             // Sources keep rectangles exactly as given, with a minimum of 0.8 above a maximum of
             // 0.2 and an edge at -7. Mask rectangles, in contrast, are put in order and limited.
             const GrassMaskRect rect = r.Grass.Sources.at(0).ActiveRects.at(0);
             EXPECT_EQ(rect.MinU, 0.8f);
             EXPECT_EQ(rect.MaxU, 0.2f);
             EXPECT_EQ(rect.MaxV, -7.0f);
         }},
        // Narrowed, 1e300 would be an infinity, which would be written as null and not read back.
        {"rectangle value beyond single precision", SourceWith(rectsAt, json::array({{0, 0, 1, 1}, {0, 0, 1, 1e300}})),
         {{e + "ActiveRects", "invalid active rectangles removed"}}, [&](const Read& r) { EXPECT_EQ(rects(r), 0u); }},
        {"only the first 16 rectangles are looked at",
         SourceWith(rectsAt, [] {
             // Sixteen good rectangles are followed by a string that would empty the list if it
             // were examined. Keeping all 16 without an issue shows that reading stops before it.
             json list = json::array();
             for (int i = 0; i < 16; ++i) list.push_back({0, 0, 1, 1});
             list.push_back("not looked at");
             return list;
         }()),
         {}, [&](const Read& r) { EXPECT_EQ(rects(r), 16u); }},
    });
}

// A source has to state its members, so an empty object produces one report per required member:
// twelve at version 15 and ten at version 10. ActiveRects is optional and does not appear. The
// source itself is kept.
TEST(GrassSettingsDocument, AnEmptySourceReportsEveryRequiredMember) {
    for (const std::uint32_t version : {15u, 10u}) {
        SCOPED_TRACE(version);
        json block = WrittenBlock();
        block.erase("Sources");
        block[version >= 10 ? "Sources" : "Rules"] = {json::object()};
        const Read read = ReadBlock(block, {}, version);
        const std::string e = "Graphics.Grass.Sources[0].";
        // Listed in the order the reader visits them; the level names go between Invert and
        // MaximumSlopeDegrees.
        std::vector<Issue> expected{Missing(e + "RuleId"),
                                    {e + "Target", "missing object restored from defaults"},
                                    Missing(e + "Channel"),
                                    Missing(e + "Wrap"),
                                    Missing(e + "Invert")};
        // The schema decides which names are reported: five current ones from version 11, three
        // older ones before that, when output levels did not exist.
        const std::vector<std::string> levels =
            version >= 11 ? std::vector<std::string>{"InputBlack", "InputWhite", "ResponseExponent", "OutputBlack",
                                                     "OutputWhite"}
                          : std::vector<std::string>{"Minimum", "Maximum", "Gamma"};
        for (const std::string& key : levels) expected.push_back(Missing(e + key));
        expected.push_back(Missing(e + "MaximumSlopeDegrees"));
        expected.push_back(Missing(e + "NormalOffset"));
        EXPECT_EQ(IssuesOf(read.Result), expected);
        ASSERT_EQ(read.Grass.Sources.size(), 1u);
        // After all those reports the rule must be identical to a default one.
        EXPECT_EQ(SerializeGrassRule(read.Grass.Sources[0]), SerializeGrassRule(GrassPlacementRule{}));
    }
}

// The source carries both sets of level names, because the serializer writes the current ones and
// the old ones are added here. Which set takes effect then depends on the version alone.
TEST(GrassSettingsDocument, OlderRulesReadTheirOldLevelNames) {
    json rule = SourceObject(1);
    rule["Minimum"] = 0.2;
    rule["Maximum"] = 0.6;
    rule["Gamma"] = 2;
    rule["OutputBlack"] = 0.4;
    rule["OutputWhite"] = 0.5;
    json block = WrittenBlock();
    block["Sources"] = {rule};
    const Read old = ReadBlock(block, {}, 10);
    EXPECT_EQ(IssuesOf(old.Result), std::vector<Issue>{});
    const GrassPlacementRule& read = old.Grass.Sources.at(0);
    EXPECT_EQ(read.InputBlack, 0.2f);
    EXPECT_EQ(read.InputWhite, 0.6f);
    EXPECT_EQ(read.ResponseExponent, 2.0f);
    EXPECT_EQ(read.OutputBlack, 0.0f) << "no output levels before 11";
    EXPECT_EQ(read.OutputWhite, 1.0f);

    // With InputBlack gone, only Minimum could supply a black level. At version 11 it is not used,
    // so the default of 0.35 comes back with a report.
    rule.erase("InputBlack");
    // The block holds a copy of the rule, so the edited rule has to be put in again.
    block["Sources"] = {rule};
    const Read current = ReadBlock(block, {}, 11);
    EXPECT_EQ(IssuesOf(current.Result), std::vector<Issue>{Missing("Graphics.Grass.Sources[0].InputBlack")});
    EXPECT_EQ(current.Grass.Sources.at(0).InputBlack, 0.35f) << "Minimum is not read from 11 on";
    EXPECT_EQ(current.Grass.Sources.at(0).OutputBlack, 0.4f);
}

// Reads one mask inside an otherwise default block, so any issue comes from that mask.
Read ReadMask(const json& element, std::uint32_t version = kV) {
    json block = WrittenBlock();
    block["Masks"] = {element};
    return ReadBlock(block, {}, version);
}

// A mask may state only what differs from the default mask. Members left out are silent and do not
// set Changed, unlike those of a source, where each required member is reported.
TEST(GrassSettingsDocument, AMaskElementPatchesTheDefaultMask) {
    const Read read = ReadMask({{"Target", {{"Rgba8Hash", "00000000000000aa"}}}});
    EXPECT_EQ(IssuesOf(read.Result), std::vector<Issue>{});
    EXPECT_FALSE(read.Result.Changed);
    ASSERT_EQ(read.Grass.Masks.size(), 1u);
    GrassMaskRule expected;
    expected.Rule.Target.Rgba8Hash = 0xaa;
    EXPECT_EQ(SerializeGrassMaskRule(read.Grass.Masks[0]), SerializeGrassMaskRule(expected));
    const GrassMaskRule& mask = read.Grass.Masks[0];
    // These defaults belong to masks: a source rule starts with an input black of 0.35, a mask
    // with 0.
    EXPECT_EQ(mask.Rule.Channel, GrassSampleChannel::Alpha);
    EXPECT_EQ(mask.Rule.InputBlack, 0.0f);
    EXPECT_EQ(mask.Rule.MaximumSlopeDegrees, 48.0f);
    EXPECT_EQ(mask.Rule.Target.Width, 0u);

    // Even an object without any members, and so without a target, is accepted silently.
    EXPECT_EQ(IssuesOf(ReadMask(json::object()).Result), std::vector<Issue>{});
}

// Covers values that masks correct on reading. Corrections such as limiting or reordering produce
// no issue; only wrong types, unknown names and certain nulls do.
TEST(GrassSettingsDocument, MaskElementCases) {
    const std::string e = "Graphics.Grass.Masks[0].";
    struct MaskCase {
        std::string Name;
        json Element;
        std::vector<Issue> Issues;
        // Has no default, so each case must supply a check, even an empty one; calling an unset
        // function would throw.
        std::function<void(const GrassMaskRule&)> Check;
        std::uint32_t Version = kV;
    };
    // An explicit null is not the same as leaving a member out. For Channel or Target it is
    // reported as missing, while for ActiveRects it simply means no rectangles. Strength is
    // limited to 0 through 1, so -1 becomes 0 and 2 becomes 1.
    const std::vector<MaskCase> cases{
        {"levels crossed", {{"InputBlack", 0.5}, {"InputWhite", 0.2}, {"ResponseExponent", 20}}, {},
         [](const GrassMaskRule& m) {
             // The white level of 0.2 lies below the black level of 0.5, so it is raised to just
             // above it, 0.501, which keeps the input range from being empty or reversed. The
             // exponent of 20 is cut to 8.
             EXPECT_EQ(m.Rule.InputBlack, 0.5f);
             EXPECT_EQ(m.Rule.InputWhite, 0.5f + 0.001f);
             EXPECT_EQ(m.Rule.ResponseExponent, 8.0f);
         }},
        {"strength -1", {{"Strength", -1}}, {}, [](const GrassMaskRule& m) { EXPECT_EQ(m.Strength, 0.0f); }},
        {"strength 2", {{"Strength", 2}}, {}, [](const GrassMaskRule& m) { EXPECT_EQ(m.Strength, 1.0f); }},
        {"strength a string", {{"Strength", "x"}}, {Invalid(e + "Strength")},
         [](const GrassMaskRule& m) { EXPECT_EQ(m.Strength, 1.0f); }},
        {"mode by name", {{"Mode", "Off"}}, {}, [](const GrassMaskRule& m) { EXPECT_EQ(m.Mode, GrassMaskMode::Off); }},
        {"mode unknown", {{"Mode", "Sometimes"}}, {{e + "Mode", "unknown enum name restored from defaults"}},
         [](const GrassMaskRule& m) { EXPECT_EQ(m.Mode, GrassMaskMode::Automatic); }},
        {"mode a number", {{"Mode", 1}}, {Invalid(e + "Mode")}, [](const GrassMaskRule&) {}},
        {"channel null", {{"Channel", nullptr}}, {Missing(e + "Channel")},
         [](const GrassMaskRule& m) { EXPECT_EQ(m.Rule.Channel, GrassSampleChannel::Alpha); }},
        {"target null", {{"Target", nullptr}}, {{e + "Target", "missing object restored from defaults"}},
         [](const GrassMaskRule&) {}},
        {"target merged member by member", {{"Target", {{"Width", 64}}}}, {},
         [](const GrassMaskRule& m) {
             // Only Width is given; the slot mask keeps its default of 7, so the nested object is
             // merged and not replaced.
             EXPECT_EQ(m.Rule.Target.Width, 64u);
             EXPECT_EQ(m.Rule.Target.MapperSlotMask, 7u);
         }},
        {"rectangles null", {{"ActiveRects", nullptr}}, {},
         [](const GrassMaskRule& m) { EXPECT_TRUE(m.Rule.ActiveRects.empty()); }},
        {"rectangles normalised",
         {{"ActiveRects", {{0.8, 0.9, 0.2, 0.1}, {0.5, 0, 0.5, 1}, {-1, 0, 2, 1}}}},
         {},
         [](const GrassMaskRule& m) {
             // Three rectangles go in and two come out. The first has its corners swapped into
             // order, the second runs from 0.5 to 0.5 and is dropped for having no width, and the
             // third is cut from -1..2 to 0..1.
             ASSERT_EQ(m.Rule.ActiveRects.size(), 2u);
             const GrassMaskRect a = m.Rule.ActiveRects[0];
             EXPECT_EQ((std::vector<float>{a.MinU, a.MinV, a.MaxU, a.MaxV}), (std::vector<float>{0.2f, 0.1f, 0.8f, 0.9f}));
             const GrassMaskRect b = m.Rule.ActiveRects[1];
             EXPECT_EQ((std::vector<float>{b.MinU, b.MinV, b.MaxU, b.MaxV}), (std::vector<float>{0, 0, 1, 1}));
         }},
        {"20 rectangles keep 16",
         {{"ActiveRects", json(std::vector<std::vector<double>>(20, {0, 0, 1, 1}))}},
         {},
         [](const GrassMaskRule& m) { EXPECT_EQ(m.Rule.ActiveRects.size(), 16u); }},
        // Masks are read with the current level names whatever the document's schema.
        {"v10 mask with the current level names",
         {{"InputBlack", 0.25}, {"InputWhite", 0.75}, {"ResponseExponent", 2}, {"OutputWhite", 0.5}}, {},
         [](const GrassMaskRule& m) {
             EXPECT_EQ(m.Rule.InputBlack, 0.25f);
             EXPECT_EQ(m.Rule.InputWhite, 0.75f);
             EXPECT_EQ(m.Rule.ResponseExponent, 2.0f);
             EXPECT_EQ(m.Rule.OutputWhite, 0.5f);
         },
         10},
        {"v10 mask ignores the old level names", {{"Minimum", 0.25}, {"Maximum", 0.75}, {"Gamma", 2}}, {},
         [](const GrassMaskRule& m) {
             // The old names have no effect and raise no issue, even at version 10, where a source
             // would use them. The mask keeps its default levels.
             EXPECT_EQ(m.Rule.InputBlack, 0.0f);
             EXPECT_EQ(m.Rule.InputWhite, 1.0f);
             EXPECT_EQ(m.Rule.ResponseExponent, 1.0f);
         },
         10},
    };
    for (const MaskCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const Read read = ReadMask(c.Element, c.Version);
        EXPECT_EQ(IssuesOf(read.Result), c.Issues);
        // A mask element that is an object survives whatever its members hold, so there must be
        // one to check.
        ASSERT_EQ(read.Grass.Masks.size(), 1u);
        c.Check(read.Grass.Masks[0]);
    }
}

// Wraps the number 1 from the inside out, so a depth of 50 gives 50 nested objects.
json Nested(int depth) {
    json value = 1;
    for (int i = 0; i < depth; ++i) value = json{{"deeper", value}};
    return value;
}

// Unknown members must be passed over however deep they go. A mask with a deep extra member has to
// give the same issues and the same written rule as one without it.
TEST(GrassSettingsDocument, AMemberNestedFiftyLevelsDeepIsNotRead) {
    const json plain = {{"Target", {{"Rgba8Hash", "0a"}, {"Width", 8}}}, {"Strength", 0.5}};
    for (const char* at : {"/Extra", "/Target/Extra", "/Target"}) {
        SCOPED_TRACE(at);
        json deep = plain;
        // Assigning at "/Target" itself would overwrite the hash and width, so the deep value is
        // added beside them.
        if (std::string(at) == "/Target") {
            deep["Target"]["Nest"] = Nested(50);
        } else {
            deep[json::json_pointer(at)] = Nested(50);
        }
        const Read with = ReadMask(deep);
        const Read without = ReadMask(plain);
        EXPECT_EQ(IssuesOf(with.Result), IssuesOf(without.Result));
        EXPECT_EQ(SerializeGrassMaskRule(with.Grass.Masks.at(0)), SerializeGrassMaskRule(without.Grass.Masks.at(0)));
    }
}

// Fixes the written form: a hash is padded to 16 lower-case digits, so 255 ends in "ff" after
// fourteen zeros. Enum values are written as names, and an empty rectangle list as an empty array
// rather than null.
TEST(GrassSettingsDocument, RulesAreWrittenAsTheDocumentHoldsThem) {
    GrassPlacementRule rule;
    rule.Target.Rgba8Hash = 255;
    const json written = SerializeGrassRule(rule);
    EXPECT_EQ(written.at("Target").at("Rgba8Hash"), "00000000000000ff");
    EXPECT_EQ(written.at("ActiveRects"), json::array());
    EXPECT_FALSE(written.contains("SampleScale"));
    GrassMaskRule mask;
    mask.Mode = GrassMaskMode::Custom;
    const json maskObject = SerializeGrassMaskRule(mask);
    EXPECT_EQ(maskObject.at("Mode"), "Custom");
    EXPECT_EQ(maskObject.at("Strength"), 1.0);
    EXPECT_EQ(maskObject.at("Channel"), "Alpha");
}

// A match needs the hash, the width and the height together. The first two masks agree in all
// three and differ only in name and slot mask, so the search returns the earlier one.
TEST(GrassMaskLookup, FirstMatchOfHashAndSize) {
    // The lookup returns a pointer to an element of this vector, which the checks compare by
    // address, so the vector must stay alive and unchanged while the pointer is in use.
    std::vector<GrassMaskRule> masks(3);
    masks[0].Rule.Target = {"a", 5, 64, 32, 7};
    masks[1].Rule.Target = {"b", 5, 64, 32, 1};
    masks[2].Rule.Target = {"c", 6, 64, 32, 7};
    EXPECT_EQ(FindGrassMaskRule(masks, 5, 64, 32), &masks[0]);
    EXPECT_EQ(FindGrassMaskRule(masks, 6, 64, 32), &masks[2]);
    EXPECT_EQ(FindGrassMaskRule(masks, 5, 64, 16), nullptr) << "another height";
    EXPECT_EQ(FindGrassMaskRule(masks, 5, 32, 32), nullptr) << "another width";
    // With no masks at all the answer is a null pointer, the same as for no match.
    EXPECT_EQ(FindGrassMaskRule({}, 5, 64, 32), nullptr);
}

}  // namespace
}  // namespace Fast::Tavro::DocumentTest
