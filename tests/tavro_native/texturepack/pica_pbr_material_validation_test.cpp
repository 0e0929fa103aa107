/*
 * Checks that ValidateMaterialParameters returns an empty text for an acceptable record and
 * otherwise the message of the first check that fails, and pins down equality, default seam
 * channels and enum numbers. The tests begin with a default-constructed record, shown valid by the
 * first test, and change just the fields under study, so a message can be traced to its edit. Two
 * tables drive most cases: one applies edits through callables, the other puts NaN into float
 * members through member pointers.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "tavro_native/texturepack/pica_pbr_material_validation.h"

namespace Fast::Tavro {
namespace {

using Renderer3ds::PicaPbrMaterialParameters;
using Edit = std::function<void(PicaPbrMaterialParameters&)>;

// NaN makes ordered comparisons false, so a check written as "below the minimum or above the
// maximum" would accept it. The validator has to confirm that a value lies inside its range
// instead.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// This is the baseline for the other tests: if a default stopped being valid, table rows would
// report that field's message instead of the one they expect.
TEST(ValidateMaterialParameters, DefaultRecordIsValidAndEqualToACopy) {
    const PicaPbrMaterialParameters record;
    EXPECT_EQ(ValidateMaterialParameters(record), "");
    const PicaPbrMaterialParameters copy = record;
    EXPECT_TRUE(copy == record);
    // Comparing a second, independently built record shows that default construction gives
    // repeatable values. A copy alone could not show that, since it would repeat whatever the
    // source held.
    EXPECT_TRUE(PicaPbrMaterialParameters{} == record);
}

TEST(ValidateMaterialParameters, ChecksInOrder) {
    // One edit and the exact message it must cause; an empty message means the edited record is
    // still valid. The name is only printed on failure and takes no part in the comparison.
    struct Row {
        const char* name;
        Edit edit;
        const char* message;
    };
    // The whole text is compared, so rewording a message in the validator means changing it here
    // and in the table of the NaN test, which repeats the strings.
    const char* base = "Base color factor must be in 0..1";
    const char* alpha = "Material factors cannot change native alpha";
    const char* emissive = "Emissive factor must be in 0..65504";
    const char* normal = "Normal strength must be in 0..8";
    const char* convention = "Normal convention must be +Y or -Y";
    const char* orm = "ORM factors must be in 0..1";
    const char* gloss = "Glossiness strength must be in 0..2";
    const char* level = "Dielectric reflectance must be in 0..2";
    const char* weight = "Specular weight must be in 0..1";
    const char* ssr = "Screen-space reflection weight must be in 0..2";
    const char* seam = "UV seam strength must be in 0..1, width in 0.001..0.25, with valid channels";
    const char* roughness = "Minimum roughness must be in 0.045..1";
    const char* height = "Height depth must be in 0..0.1 UV";
    const char* slot = "Texture slot must be automatic, 0, 1 or 2";
    const char* view = "Invalid material preview view";
    // Rows sit on or just beyond a limit: emissive 65504 passes and 65505 fails. Height 0.1f also
    // passes, though as a double it is slightly above 0.1, so that limit must be compared in
    // float. Negative zero passes a minimum of 0 because it compares equal to it. Slot 255 is
    // accepted while 254 is not, so the slot check is a set of values and not one range. Rows with
    // several bad fields fix the order: alpha 1.5 breaks two rules and must report the range.
    const std::vector<Row> rows = {
        {"red 1.5", [](auto& p) { p.baseColorFactor[0] = 1.5f; }, base},
        {"alpha 1.5 fails the range first", [](auto& p) { p.baseColorFactor[3] = 1.5f; }, base},
        {"alpha 0.999", [](auto& p) { p.baseColorFactor[3] = 0.999f; }, alpha},
        {"green negative", [](auto& p) { p.baseColorFactor[1] = -0.01f; }, base},
        {"blue negative zero", [](auto& p) { p.baseColorFactor[2] = -0.0f; }, ""},
        {"subnormal red", [](auto& p) { p.baseColorFactor[0] = std::numeric_limits<float>::denorm_min(); }, ""},
        {"emissive 65504", [](auto& p) { p.emissiveFactor = {65504.0f, 0.0f, 0.0f}; }, ""},
        {"emissive 65505", [](auto& p) { p.emissiveFactor[1] = 65505.0f; }, emissive},
        {"emissive infinite", [](auto& p) { p.emissiveFactor[2] = kInfinity; }, emissive},
        {"emissive negative zero", [](auto& p) { p.emissiveFactor[0] = -0.0f; }, ""},
        {"normal strength 8.01", [](auto& p) { p.normalStrength = 8.01f; }, normal},
        {"convention 0.5", [](auto& p) { p.normalConvention = 0.5f; }, convention},
        {"convention 0", [](auto& p) { p.normalConvention = 0.0f; }, convention},
        {"convention -1", [](auto& p) { p.normalConvention = -1.0f; }, ""},
        {"occlusion 1.1", [](auto& p) { p.occlusionStrength = 1.1f; }, orm},
        {"roughness negative", [](auto& p) { p.roughnessFactor = -1.0f; }, orm},
        {"metallic 2", [](auto& p) { p.metallicFactor = 2.0f; }, orm},
        {"glossiness 2.5", [](auto& p) { p.glossinessStrength = 2.5f; }, gloss},
        {"specular level 2.1", [](auto& p) { p.specularLevel = 2.1f; }, level},
        {"specular weight 1.1", [](auto& p) { p.specularWeight = 1.1f; }, weight},
        {"reflection weight 3", [](auto& p) { p.screenSpaceReflectionWeight = 3.0f; }, ssr},
        {"seam width 0.0005", [](auto& p) { p.seamWidth = 0.0005f; }, seam},
        {"seam width 0.3", [](auto& p) { p.seamWidth = 0.3f; }, seam},
        {"seam channels 64", [](auto& p) { p.seamChannels = 64; }, seam},
        {"seam strength 1.01", [](auto& p) { p.seamStrength = 1.01f; }, seam},
        {"seam width 0.001 while enabled", [](auto& p) { p.seamSofteningEnabled = true; p.seamWidth = 0.001f; }, ""},
        {"minimum roughness 0.04", [](auto& p) { p.minimumRoughness = 0.04f; }, roughness},
        {"minimum roughness 0.045", [](auto& p) { p.minimumRoughness = 0.045f; }, ""},
        {"height 0.1", [](auto& p) { p.heightDepth = 0.1f; }, ""},
        {"height 0.11", [](auto& p) { p.heightDepth = 0.11f; }, height},
        {"slot 3", [](auto& p) { p.textureSlot = 3; }, slot},
        {"slot 254", [](auto& p) { p.textureSlot = 254; }, slot},
        {"slot 255", [](auto& p) { p.textureSlot = 255; }, ""},
        {"slot 2", [](auto& p) { p.textureSlot = 2; }, ""},
        {"view 3", [](auto& p) { p.materialView = 3; }, view},
        {"view 2", [](auto& p) { p.materialView = 2; }, ""},
        {"bad slot and view report the slot", [](auto& p) { p.textureSlot = 7; p.materialView = 9; }, slot},
        {"several wrong: the first wins",
         [](auto& p) { p.heightDepth = 1.0f; p.specularWeight = 5.0f; p.normalStrength = 9.0f; }, normal},
    };
    for (const Row& row : rows) {
        // A fresh record for each row keeps one edit from leaking into the next, where an earlier
        // failing field would hide the message being tested.
        PicaPbrMaterialParameters record;
        row.edit(record);
        // EXPECT lets the loop go on after a mismatch, so one run reports all failing rows, told
        // apart by the streamed name.
        EXPECT_EQ(ValidateMaterialParameters(record), row.message) << row.name;
    }
}

// Covers the single float members by table and the two array members by index loops, because a
// pointer to a float member cannot name an array element. A new float field needs its own row
// here.
TEST(ValidateMaterialParameters, NaNFailsEachFloatFieldAndEquality) {
    struct Row {
        float PicaPbrMaterialParameters::*field;
        const char* message;
    };
    const std::vector<Row> rows = {
        {&PicaPbrMaterialParameters::normalStrength, "Normal strength must be in 0..8"},
        {&PicaPbrMaterialParameters::normalConvention, "Normal convention must be +Y or -Y"},
        {&PicaPbrMaterialParameters::occlusionStrength, "ORM factors must be in 0..1"},
        {&PicaPbrMaterialParameters::roughnessFactor, "ORM factors must be in 0..1"},
        {&PicaPbrMaterialParameters::metallicFactor, "ORM factors must be in 0..1"},
        {&PicaPbrMaterialParameters::glossinessStrength, "Glossiness strength must be in 0..2"},
        {&PicaPbrMaterialParameters::specularLevel, "Dielectric reflectance must be in 0..2"},
        {&PicaPbrMaterialParameters::specularWeight, "Specular weight must be in 0..1"},
        {&PicaPbrMaterialParameters::screenSpaceReflectionWeight, "Screen-space reflection weight must be in 0..2"},
        {&PicaPbrMaterialParameters::seamStrength,
         "UV seam strength must be in 0..1, width in 0.001..0.25, with valid channels"},
        {&PicaPbrMaterialParameters::seamWidth,
         "UV seam strength must be in 0..1, width in 0.001..0.25, with valid channels"},
        {&PicaPbrMaterialParameters::minimumRoughness, "Minimum roughness must be in 0.045..1"},
        {&PicaPbrMaterialParameters::heightDepth, "Height depth must be in 0..0.1 UV"},
    };
    for (const Row& row : rows) {
        PicaPbrMaterialParameters record;
        // The member pointer selects the field for this row; the other fields keep valid defaults,
        // so no earlier check can answer in its place.
        record.*row.field = kNaN;
        EXPECT_EQ(ValidateMaterialParameters(record), row.message) << row.message;
        const PicaPbrMaterialParameters copy = record;
        // NaN is unequal even to itself, so a record holding one differs from its own copy. A
        // bytewise comparison would call the two equal and fail here.
        EXPECT_FALSE(copy == record) << row.message;
    }
    // Index 3 is alpha. With NaN there the range message is expected, not the one about native
    // alpha, because the range check comes first.
    for (std::size_t i = 0; i < 4; ++i) {
        PicaPbrMaterialParameters record;
        record.baseColorFactor[i] = kNaN;
        EXPECT_EQ(ValidateMaterialParameters(record), "Base color factor must be in 0..1") << i;
    }
    for (std::size_t i = 0; i < 3; ++i) {
        PicaPbrMaterialParameters record;
        record.emissiveFactor[i] = kNaN;
        EXPECT_EQ(ValidateMaterialParameters(record), "Emissive factor must be in 0..65504") << i;
    }
}

TEST(PicaPbrMaterialParameters, SeamChannelsAndViewsHoldTheirStoredValues) {
    using Renderer3ds::PbrMaterialView;
    using Renderer3ds::PbrSeamChannel;
    using Renderer3ds::SeamChannelBit;
    // The expected numbers are written out because seamChannels stores these bits as a plain
    // integer. Renumbering a channel would change the meaning of masks already stored.
    const std::vector<std::pair<PbrSeamChannel, std::uint32_t>> channels{
        {PbrSeamChannel::Normal, 1},    {PbrSeamChannel::Occlusion, 2}, {PbrSeamChannel::Roughness, 4},
        {PbrSeamChannel::Metallic, 8},  {PbrSeamChannel::Emissive, 16}, {PbrSeamChannel::Height, 32}};
    for (const auto& [channel, bit] : channels) EXPECT_EQ(SeamChannelBit(channel), bit);
    // The six bits add up to 63, or 0x3F; the default 0x2F is 47, which is 63 minus 16, so only
    // Emissive is left out. The next check states that same gap by name.
    EXPECT_EQ(PicaPbrMaterialParameters{}.seamChannels, 0x2Fu);
    EXPECT_EQ(PicaPbrMaterialParameters{}.seamChannels & SeamChannelBit(PbrSeamChannel::Emissive), 0u);

    // materialView holds a number rather than the enum, so these values must stay in step with the
    // validator's upper limit of 2.
    EXPECT_EQ(static_cast<int>(PbrMaterialView::Shaded), 0);
    EXPECT_EQ(static_cast<int>(PbrMaterialView::SurfaceNormals), 1);
    EXPECT_EQ(static_cast<int>(PbrMaterialView::Roughness), 2);
    PicaPbrMaterialParameters p;
    p.materialView = static_cast<std::uint8_t>(PbrMaterialView::Roughness);
    // 63 sets all six channel bits and is the largest mask accepted; 64, the first bit beyond
    // them, is refused in the table above.
    p.seamChannels = 63;
    EXPECT_EQ(ValidateMaterialParameters(p), "");
    // Only the view changes between the two calls, so the new message must come from it. 3 is one
    // past the last view.
    p.materialView = 3;
    EXPECT_EQ(ValidateMaterialParameters(p), "Invalid material preview view");
}

// Equality goes by numeric value, so 0.0f and -0.0f match although their bits differ. This relies
// on metallicFactor and emissiveFactor[1] being zero by default; with another default, the edits
// would make the records truly different.
TEST(PicaPbrMaterialParameters, ZeroSignsAreEqualAndTheViewCounts) {
    PicaPbrMaterialParameters positive;
    PicaPbrMaterialParameters negative;
    negative.metallicFactor = -0.0f;
    negative.emissiveFactor[1] = -0.0f;
    EXPECT_TRUE(positive == negative);
    // View 1 is valid, yet it must still break equality: a comparison covering only the material
    // factors would miss a change of view.
    negative.materialView = 1;
    EXPECT_FALSE(positive == negative);
}

}  // namespace
}  // namespace Fast::Tavro
