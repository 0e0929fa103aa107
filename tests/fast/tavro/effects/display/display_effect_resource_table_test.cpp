/*
 * Exercises the table that maps effect resources to images or semantic objects, and the portable
 * view that mirrors its entries under identities. Entries go in through the bind calls, which
 * either store a complete entry or return false and change nothing, and come out through Find,
 * PortableBindings or ResolveReads. ResolveReads compares a pass's declared uses with the table
 * and yields both the entries and counts of what is missing. The last test builds portable
 * bindings by hand, so it checks the view's validity rules without the table.
 */
#include "fast/tavro/effects/display/display_effect_resource_table.h"

#include <gtest/gtest.h>

#include <vector>

#include "effect_graph_test_support.h"

namespace {

using namespace effects_test;
using Fast::Renderer::ExtensionResourceBinding;
using Fast::Renderer::ExtensionResourceBindingTableView;
using Fast::Renderer::ExtensionResourceUse;
using Fast::Tavro::BuildTavroEffectResourceIdentity;
using Fast::Tavro::DisplayEffectResourceTable;
using Fast::Tavro::EffectResourceBindingKind;
using Fast::Tavro::SceneColorEncoding;
using Fast::Tavro::kEffectResourceCount;

constexpr std::uint32_t kRgba8 = 37;  // VK_FORMAT_R8G8B8A8_UNORM
constexpr auto kNoColor = SceneColorEncoding{};

// The image handle is 0x1000 plus the resource value and the view is a fixed 0x2000, so both are
// nonzero even for None. A refusal through this helper therefore comes from the resource or the
// encoding, not from an absent field.
bool BindTestImage(DisplayEffectResourceTable& table, EffectResource resource, SceneColorEncoding encoding) {
    return table.BindImage(resource, 0x1000 + static_cast<unsigned>(resource), 0x2000, 64, 32, kRgba8, 7, encoding);
}

TEST(DisplayEffectResourceTableTest, BindImageChecksTheEncodingOfColourAndOtherImages) {
    struct Case {
        EffectResource resource;
        SceneColorEncoding encoding;
        bool accepted;
    };
    // A colour image must state Srgb or Linear, while any other image must leave the encoding at
    // its default. The value 3 is refused for both sorts, and None and the out-of-range value 200
    // are refused even with the default encoding.
    const Case cases[] = {
        {R::DisplayColor, kNoColor, false},
        {R::DisplayColor, SceneColorEncoding::Srgb, true},
        {R::SceneTargetColor, SceneColorEncoding::Linear, true},
        {R::ReflectionOutput, static_cast<SceneColorEncoding>(3), false},
        {R::SceneDepth, SceneColorEncoding::Srgb, false},
        {R::SceneDepth, SceneColorEncoding::Linear, false},
        {R::SceneDepth, kNoColor, true},
        {R::SceneDepth, static_cast<SceneColorEncoding>(3), false},
        {R::NormalGuide, kNoColor, true},
        {R::None, kNoColor, false},
        {static_cast<EffectResource>(200), kNoColor, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.resource));
        SCOPED_TRACE(static_cast<int>(c.encoding));
        // A fresh table for each case means the bound count can only be 0 or 1 and shows directly
        // whether this one bind was stored.
        DisplayEffectResourceTable table;
        EXPECT_EQ(BindTestImage(table, c.resource, c.encoding), c.accepted);
        EXPECT_EQ(table.BoundCount(), c.accepted ? 1u : 0u);
        // Find is asked for None and 200 as well, so it has to answer null for values that have no
        // entry.
        EXPECT_EQ(table.Find(c.resource) != nullptr, c.accepted);
    }
}

TEST(DisplayEffectResourceTableTest, BindImageRefusesMissingFieldsAndKeepsTheOldEntry) {
    DisplayEffectResourceTable table;
    ASSERT_TRUE(table.BindImage(R::SceneDepth, 11, 12, 64, 32, kRgba8, 1, kNoColor));
    // Each of these calls sets one field to zero: image, view, width, height, then format. They
    // pass generation 2 where the stored entry has 1, so the generation check below would reveal a
    // refused call that had still written.
    EXPECT_FALSE(table.BindImage(R::SceneDepth, 0, 12, 64, 32, kRgba8, 2, kNoColor));
    EXPECT_FALSE(table.BindImage(R::SceneDepth, 11, 0, 64, 32, kRgba8, 2, kNoColor));
    EXPECT_FALSE(table.BindImage(R::SceneDepth, 11, 12, 0, 32, kRgba8, 2, kNoColor));
    EXPECT_FALSE(table.BindImage(R::SceneDepth, 11, 12, 64, 0, kRgba8, 2, kNoColor));
    EXPECT_FALSE(table.BindImage(R::SceneDepth, 11, 12, 64, 32, 0, 2, kNoColor));
    const auto* entry = table.Find(R::SceneDepth);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->generation, 1u);
    EXPECT_EQ(entry->kind, EffectResourceBindingKind::Image);
    // For an image entry the general handle repeats the image handle, so 11 appears in both
    // fields.
    EXPECT_EQ(entry->handle, 11u);
    EXPECT_EQ(entry->image, 11u);
    EXPECT_EQ(entry->view, 12u);
    EXPECT_TRUE(entry->is_image);

    // The portable mirror has to agree with the entry after the refused calls too. The entry's
    // generation appears there as object_version, still 1.
    const auto view = table.PortableBindings();
    const auto* mirror = view.Find(BuildTavroEffectResourceIdentity(R::SceneDepth));
    ASSERT_NE(mirror, nullptr);
    EXPECT_EQ(mirror->kind, 1);
    EXPECT_EQ(mirror->object_space, 0x54415652'4F494D47ull);  // "TAVROIMG"
    EXPECT_EQ(mirror->object, 11u);
    EXPECT_EQ(mirror->object_version, 1u);
    EXPECT_EQ(mirror->width, 64u);
    EXPECT_EQ(mirror->format, kRgba8);
    EXPECT_TRUE(view.Valid());
}

TEST(DisplayEffectResourceTableTest, SemanticBindingsAndClear) {
    DisplayEffectResourceTable table;
    const int scene_view = 5;
    // A semantic binding needs a nonzero handle or, in the object form, a non-null pointer and a
    // nonzero size. None is refused even when the rest is complete.
    EXPECT_FALSE(table.BindSemantic(R::SceneFrame, 0, 1));
    EXPECT_FALSE(table.BindSemanticObject(R::SceneView, nullptr, 4, 1));
    EXPECT_FALSE(table.BindSemanticObject(R::SceneView, &scene_view, 0, 1));
    EXPECT_FALSE(table.BindSemanticObject(R::None, &scene_view, 4, 1));
    ASSERT_TRUE(table.BindSemantic(R::SceneFrame, 0xABC, 3));
    ASSERT_TRUE(table.BindSemanticObject(R::SceneView, &scene_view, sizeof(scene_view), 3));
    ASSERT_TRUE(BindTestImage(table, R::DisplayColor, SceneColorEncoding::Srgb));
    EXPECT_EQ(table.BoundCount(), 3u);

    const auto* entry = table.Find(R::SceneView);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->kind, EffectResourceBindingKind::Semantic);
    // The entry keeps the address and not a copy of the object, so a bound object must outlive
    // every use made of its entry.
    EXPECT_EQ(entry->object, &scene_view);
    EXPECT_EQ(entry->object_size, sizeof(scene_view));
    EXPECT_EQ(entry->handle, reinterpret_cast<std::uintptr_t>(&scene_view));
    EXPECT_FALSE(entry->is_image);
    const auto* mirror = table.PortableBindings().Find(BuildTavroEffectResourceIdentity(R::SceneFrame));
    ASSERT_NE(mirror, nullptr);
    // Semantic entries carry another object space than images, so equal handle numbers from the
    // two kinds stay distinguishable in the portable view.
    EXPECT_EQ(mirror->object_space, 0x54415652'4F53454Dull);  // "TAVROSEM"
    EXPECT_EQ(mirror->kind, 2);
    EXPECT_EQ(mirror->object, 0xABCu);

    table.Unbind(R::SceneFrame);
    table.Unbind(R::None);  // does nothing
    EXPECT_EQ(table.Find(R::SceneFrame), nullptr);
    EXPECT_EQ(table.BoundCount(), 2u);

    table.Clear();
    EXPECT_EQ(table.BoundCount(), 0u);
    // The upper bound is inclusive, so Find is also asked for the value equal to
    // kEffectResourceCount and must return null there.
    for (unsigned value = 0; value <= kEffectResourceCount; ++value) {
        EXPECT_EQ(table.Find(static_cast<EffectResource>(value)), nullptr) << value;
    }
    EXPECT_TRUE(table.PortableBindings().Valid());
}

TEST(DisplayEffectResourceTableTest, ValidateReadsCountsEveryReadAndMasksEachResourceOnce) {
    DisplayEffectResourceTable table;
    ASSERT_TRUE(BindTestImage(table, R::DisplayColor, SceneColorEncoding::Srgb));
    // None and the plain write are not counted as reads, which leaves four: DisplayColor twice,
    // and SceneDepth once as a read and once as a read-write. Only DisplayColor is bound, so two
    // resolve and two are missing, while each mask holds a single bit however often the resource
    // is read.
    const std::vector<EffectResourceUse> uses = {Read(R::None),       Read(R::DisplayColor), Read(R::SceneDepth),
                                                 ReadWrite(R::SceneDepth), Write(R::PresentationTarget),
                                                 Read(R::DisplayColor)};
    const auto validation = table.ValidateReads(uses);
    EXPECT_EQ(validation.declared_reads, 4u);
    EXPECT_EQ(validation.resolved_reads, 2u);
    EXPECT_EQ(validation.missing_reads, 2u);
    // The bit position is the resource's enum value, and the one is widened first so that the
    // shift is done in 64 bits.
    const auto bit = [](EffectResource r) { return std::uint64_t{1} << static_cast<unsigned>(r); };
    EXPECT_EQ(validation.declared_mask, bit(R::DisplayColor) | bit(R::SceneDepth));
    EXPECT_EQ(validation.resolved_mask, bit(R::DisplayColor));
    EXPECT_EQ(validation.missing_mask, bit(R::SceneDepth));

    const auto set = table.ResolveReads(uses);
    EXPECT_EQ(set.validation.missing_reads, 2u);
    // Equal pointers show that the set refers to the table's own entry, so a set should be
    // resolved again after the table changes.
    EXPECT_EQ(set.Find(R::DisplayColor), table.Find(R::DisplayColor));
    // Declares separates a read that was asked for but not bound, where Find gives null, from a
    // resource that the pass never reads.
    EXPECT_TRUE(set.Declares(R::SceneDepth));
    EXPECT_EQ(set.Find(R::SceneDepth), nullptr);
    EXPECT_FALSE(set.Declares(R::PresentationTarget));
    EXPECT_FALSE(set.Declares(R::None));

    // More reads than one batch holds.
    const std::vector<EffectResourceUse> many(100, Read(R::DisplayColor));
    const auto counted = table.ValidateReads(many);
    EXPECT_EQ(counted.declared_reads, 100u);
    EXPECT_EQ(counted.resolved_reads, 100u);
}

TEST(DisplayEffectResourceTableTest, FindFirstColorReadDecidesOnTheFirstColourRead) {
    DisplayEffectResourceTable table;
    ASSERT_TRUE(BindTestImage(table, R::LinearWorkingColor, SceneColorEncoding::Linear));
    ASSERT_TRUE(BindTestImage(table, R::DisplayColor, SceneColorEncoding::Srgb));
    ASSERT_TRUE(BindTestImage(table, R::SceneDepth, kNoColor));
    // SceneDepth is bound but is no colour image, and ReflectionOutput is only written, so the
    // search passes over both and stops at LinearWorkingColor, ahead of DisplayColor.
    const std::vector<EffectResourceUse> uses = {Read(R::SceneDepth), Write(R::ReflectionOutput),
                                                 Read(R::LinearWorkingColor), Read(R::DisplayColor)};
    const auto set = table.ResolveReads(uses);
    EXPECT_EQ(set.FindFirstColorRead(uses), table.Find(R::LinearWorkingColor));

    // The first colour read decides even when it is not resolved.
    table.Unbind(R::LinearWorkingColor);
    // DisplayColor is still bound here, yet the search does not fall back to it.
    EXPECT_EQ(table.ResolveReads(uses).FindFirstColorRead(uses), nullptr);
    const std::vector<EffectResourceUse> no_colour = {Read(R::SceneDepth)};
    EXPECT_EQ(table.ResolveReads(no_colour).FindFirstColorRead(no_colour), nullptr);
}

// Only the middle part of the identity varies with the argument; the object and its space stay the
// same. Two such bindings can therefore sit in a valid view, which shows that uniqueness is judged
// by identity and not by object.
ExtensionResourceBinding PortableImage(std::uint64_t value) {
    ExtensionResourceBinding binding;
    binding.identity = {0x5445535400000000ull, value, 1};
    binding.kind = 1;
    binding.object_space = 0x11;
    binding.object = 0x22;
    binding.object_version = 1;
    binding.width = 4;
    binding.height = 4;
    binding.format = kRgba8;
    binding.is_image = true;
    return binding;
}

TEST(ExtensionResourceBindingTableViewTest, ValidityAndLookup) {
    EXPECT_TRUE(ExtensionResourceBindingTableView().Valid());

    std::vector<ExtensionResourceBinding> bindings = {PortableImage(1), PortableImage(2)};
    ExtensionResourceBinding garbage;  // unbound: its other fields do not matter
    garbage.width = 99;
    garbage.object = 5;
    bindings.push_back(garbage);
    EXPECT_TRUE(ExtensionResourceBindingTableView(bindings).Valid());
    EXPECT_EQ(ExtensionResourceBindingTableView(bindings).BoundCount(), 2u);
    EXPECT_EQ(ExtensionResourceBindingTableView(bindings).Find({0, 1, 1}), nullptr);
    EXPECT_EQ(ExtensionResourceBindingTableView(bindings).Find(bindings[1].identity), &bindings[1]);

    // The added binding is sound by itself; repeating the identity of value 2 is what makes the
    // whole view invalid.
    auto duplicate = bindings;
    duplicate.push_back(PortableImage(2));
    EXPECT_FALSE(ExtensionResourceBindingTableView(duplicate).Valid());

    // Turning the image into a semantic binding takes more than changing the kind: the image flag,
    // extents and format must be cleared as well. A width of 1 left behind is enough to make it
    // unbound.
    auto semantic = PortableImage(3);
    semantic.kind = 2;
    semantic.is_image = false;
    semantic.height = 0;
    semantic.format = 0;
    semantic.width = 0;
    EXPECT_TRUE(semantic.Bound());
    semantic.width = 1;
    EXPECT_FALSE(semantic.Bound());
    auto with_semantic = bindings;
    // Not being bound is not enough to be ignored. The garbage entry above keeps its default
    // identity and kind and is passed over, while this one has both and spoils the view.
    with_semantic.push_back(semantic);
    EXPECT_FALSE(ExtensionResourceBindingTableView(with_semantic).Valid());

    const std::vector<ExtensionResourceUse> uses = {
        {bindings[0].identity, Fast::Renderer::ExtensionResourceAccess::Read},
        {{0x5445535400000000ull, 9, 1}, Fast::Renderer::ExtensionResourceAccess::ReadWrite},
        {bindings[1].identity, Fast::Renderer::ExtensionResourceAccess::Write},
    };
    // The plain write is left out, so two reads are declared. The first resolves, and the
    // read-write of value 9 finds no binding and counts as missing.
    const auto counts = ExtensionResourceBindingTableView(bindings).ValidateReads(uses);
    EXPECT_EQ(counts.declared, 2u);
    EXPECT_EQ(counts.resolved, 1u);
    EXPECT_EQ(counts.missing, 1u);
}

}  // namespace
