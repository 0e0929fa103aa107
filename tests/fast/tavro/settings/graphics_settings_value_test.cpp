/*
 * Checks that graphics settings behave as a plain value: copies share nothing with their source,
 * moves empty the source's lists and strings but leave its plain fields, and self-assignment loses
 * nothing. One builder fills the owning members, and three helpers check the owned contents, the
 * plain fields and the emptied state. The builder and the helpers hold the same literals, so they
 * have to be changed together. Two further tests cover the toon section's style part and the rule
 * for accepting a validation.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fast/tavro/settings/graphics_settings.h"
#include "fast/tavro/settings/graphics_settings_validation.h"

namespace Fast::Tavro {
namespace {

// The id is added to the hash, so rules with different ids also have different targets. The second
// rectangle's MinV of 0.25 is read back later to show that nested lists survive.
GrassPlacementRule SourceRule(std::uint32_t id, const std::string& asset) {
    GrassPlacementRule rule;
    rule.RuleId = id;
    rule.Target.AssetName = asset;
    rule.Target.Rgba8Hash = 0xbe15aff93dfdcd88ull + id;
    rule.ActiveRects = {{0.5f, 0.0f, 1.0f, 0.5f}, {0.0f, 0.25f, 0.75f, 1.0f}};
    return rule;
}

// A value whose every owning member holds something, and whose plain fields are off their defaults.
GraphicsSettings OwningSettings() {
    GraphicsSettings settings;
    settings.Preset = GraphicsPreset::Custom;
    settings.RenderScale = 1.5f;
    settings.AA.Mode = AntiAliasingMode::TAA;
    settings.Output.Width = 2560;
    settings.Effects.AO.Radius = 3.0f;
    settings.Grass.Budget.DrawDistance = 1200.0f;
    settings.Grass.Sources = {SourceRule(1, "field_grass_a"), SourceRule(2, "field_grass_b")};
    GrassMaskRule mask;
    mask.Rule = SourceRule(3, "overlay_path");
    settings.Grass.Masks = {mask};
    settings.GrassSavedPreset.Sources = {SourceRule(4, "saved_grass")};
    // The saved preset holds two masks and one source, the live grass one mask and two sources, so
    // mixing up the two blocks would show in the sizes.
    settings.GrassSavedPreset.Masks = {mask, mask};
    ReflectionMaterialRule reflection;
    reflection.RuleId = 9;
    reflection.Target.ContentHash = 0x1234;
    settings.Effects.Reflections.Materials = {reflection};
    // Text beyond a string's usual inline buffer lives on the heap, so this covers an allocated
    // string, while the short dump directory may be stored inline.
    settings.TexturePacks.Razizi.LoadDirectory = "textures/load/a directory long enough to allocate";
    settings.TexturePacks.Razizi.DumpDirectory = "textures/dump";
    return settings;
}

// Sizes are asserted before elements are indexed. A failed ASSERT returns from this helper only,
// and the calling test carries on.
void ExpectOwningContents(const GraphicsSettings& settings) {
    ASSERT_EQ(settings.Grass.Sources.size(), 2u);
    EXPECT_EQ(settings.Grass.Sources[0].Target.AssetName, "field_grass_a");
    EXPECT_EQ(settings.Grass.Sources[1].Target.AssetName, "field_grass_b");
    ASSERT_EQ(settings.Grass.Sources[1].ActiveRects.size(), 2u);
    EXPECT_EQ(settings.Grass.Sources[1].ActiveRects[1].MinV, 0.25f);
    ASSERT_EQ(settings.Grass.Masks.size(), 1u);
    EXPECT_EQ(settings.Grass.Masks[0].Rule.Target.AssetName, "overlay_path");
    EXPECT_EQ(settings.Grass.Masks[0].Rule.ActiveRects.size(), 2u);
    ASSERT_EQ(settings.GrassSavedPreset.Sources.size(), 1u);
    EXPECT_EQ(settings.GrassSavedPreset.Sources[0].RuleId, 4u);
    EXPECT_EQ(settings.GrassSavedPreset.Masks.size(), 2u);
    ASSERT_EQ(settings.Effects.Reflections.Materials.size(), 1u);
    EXPECT_EQ(settings.Effects.Reflections.Materials[0].Target.ContentHash, 0x1234u);
    EXPECT_EQ(settings.TexturePacks.Razizi.LoadDirectory,
              "textures/load/a directory long enough to allocate");
    EXPECT_EQ(settings.TexturePacks.Razizi.DumpDirectory, "textures/dump");
}

void ExpectOwningPlainFields(const GraphicsSettings& settings) {
    EXPECT_EQ(settings.Preset, GraphicsPreset::Custom);
    EXPECT_EQ(settings.RenderScale, 1.5f);
    EXPECT_EQ(settings.AA.Mode, AntiAliasingMode::TAA);
    EXPECT_EQ(settings.Output.Width, 2560u);
    EXPECT_EQ(settings.Effects.AO.Radius, 3.0f);
    EXPECT_EQ(settings.Grass.Budget.DrawDistance, 1200.0f);
}

// This asks more than the standard does for strings, which are left valid but unspecified after a
// move. The settings type has to guarantee the empty state itself.
void ExpectOwningMembersEmpty(const GraphicsSettings& settings) {
    EXPECT_TRUE(settings.Grass.Sources.empty());
    EXPECT_TRUE(settings.Grass.Masks.empty());
    EXPECT_TRUE(settings.GrassSavedPreset.Sources.empty());
    EXPECT_TRUE(settings.GrassSavedPreset.Masks.empty());
    EXPECT_TRUE(settings.Effects.Reflections.Materials.empty());
    EXPECT_TRUE(settings.TexturePacks.Razizi.LoadDirectory.empty());
    EXPECT_TRUE(settings.TexturePacks.Razizi.DumpDirectory.empty());
}

TEST(GraphicsSettingsValue, ACopyIsIndependentOfItsSource) {
    // The source lives on the heap so that it can be destroyed before the copies are read.
    auto source = std::make_unique<GraphicsSettings>(OwningSettings());
    GraphicsSettings constructed(*source);
    GraphicsSettings assigned;
    assigned = *source;

    // Changing an element, clearing a nested list, clearing the outer list and then freeing the
    // object would each reveal a copy that still shared storage at that level.
    source->Grass.Sources[0].Target.AssetName = "renamed";
    source->Grass.Sources[1].ActiveRects.clear();
    source->Grass.Sources.clear();
    source.reset();

    for (const GraphicsSettings* copy : {&constructed, &assigned}) {
        ExpectOwningContents(*copy);
        ExpectOwningPlainFields(*copy);
    }
}

TEST(GraphicsSettingsValue, AMoveTransfersListsAndStringsAndKeepsPlainFields) {
    GraphicsSettings constructedFrom = OwningSettings();
    const GraphicsSettings constructed(std::move(constructedFrom));
    ExpectOwningContents(constructed);
    // Reading the moved-from object is intended: its lists and strings must be empty while its
    // numbers and enumerations still hold their old values.
    ExpectOwningMembersEmpty(constructedFrom);
    ExpectOwningPlainFields(constructedFrom);

    GraphicsSettings assignedFrom = OwningSettings();
    GraphicsSettings assigned = OwningSettings();
    // The target starts with five sources, so old entries that outlived the assignment would show
    // up as a size other than 2.
    assigned.Grass.Sources.resize(5);
    assigned = std::move(assignedFrom);
    ExpectOwningContents(assigned);
    ExpectOwningMembersEmpty(assignedFrom);
    ExpectOwningPlainFields(assignedFrom);
}

TEST(GraphicsSettingsValue, SelfAssignmentKeepsEveryListAndString) {
    GraphicsSettings settings = OwningSettings();
    // Source and destination are one object here. An assignment that cleared its lists before
    // copying them would end up with nothing to copy.
    GraphicsSettings& alias = settings;
    settings = alias;
    ExpectOwningContents(settings);
    ExpectOwningPlainFields(settings);
}

TEST(GraphicsSettingsValue, ToonStyleIsPartOfTheToonSection) {
    GraphicsSettings settings;
    settings.Effects.Toon.Mode = ToonMode::PicaMaterial;
    settings.Effects.Toon.LightBands = 3;
    // The section binds to the style type without a cast, so it can be passed where only the style
    // is expected. The 3 written through the section is read back through the style.
    const ToonStyleSettings& style = settings.Effects.Toon;
    EXPECT_EQ(style.LightBands, 3);
}

TEST(GraphicsSettingsValidation, AcceptedUnlessAnIssueLeftDataUnread) {
    struct Case {
        const char* name;
        // One entry per issue, giving that issue's Corrected flag. A single false rejects the
        // whole validation, even after two corrected issues, and an empty list is accepted.
        std::vector<bool> corrected;
        bool accepted;
    };
    const Case cases[] = {
        {"no issue", {}, true},
        {"only corrections", {true, true}, true},
        {"one unread", {false}, false},
        {"unread after corrections", {true, true, false}, false},
    };
    for (const Case& c : cases) {
        GraphicsSettingsValidation validation;
        for (bool corrected : c.corrected) {
            validation.Issues.push_back({"Graphics.AA.Mode", "message", corrected});
        }
        EXPECT_EQ(validation.Accepted(), c.accepted) << c.name;
    }
}

}  // namespace
}  // namespace Fast::Tavro
