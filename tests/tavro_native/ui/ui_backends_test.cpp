/*
 * Checks how UI work is divided between the guest title and native backends, and what
 * VarmoIntegratedUiRuntime draws for given semantic states. A profile's routes become frame plans,
 * and UiRuntimeRouter uses those plans to decide whether a backend receives input or may add
 * primitives. The drawing tests go round the router and call the runtime directly, because its own
 * profile leaves presentation to the guest. They fill in selected state fields, leave the rest
 * unknown, and look up the resulting primitives by semantic name, role or position. The last tests
 * cover what the runtime keeps between calls: its texture catalog and its observation statistics.
 */
#include "tavro_native/ui/ui_backends.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tavro_native/ui/varmo_integrated_ui_runtime.h"
#include "semantic_value_support.h"

namespace tavro::ui {
namespace {

using test_support::Valid;

// Returns the first match, or null if there is none. The pointer refers into the list, so the
// caller has to keep the list alive and unchanged; passing the result of Present directly would
// leave it dangling.
const UiPrimitive* Find(const std::vector<UiPrimitive>& list, const std::string& semantic) {
    for (const UiPrimitive& p : list) {
        if (p.texture.semantic == semantic) return &p;
    }
    return nullptr;
}

// Uses a new runtime for each call, so no earlier observation or texture source can influence the
// primitives.
std::vector<UiPrimitive> Present(UiSubsystem subsystem, const TavroUiSemanticState& state) {
    VarmoIntegratedUiRuntime runtime;
    std::vector<UiPrimitive> out;
    runtime.AppendPresentation(subsystem, UiBackendStateView{state}, out);
    return out;
}

TEST(UiBackendProfile, ValidationReportsTheFirstFaultInOrder) {
    // Validation writes the message just on failure; on success this text must survive.
    std::string error = "untouched";
    EXPECT_TRUE(ValidateUiBackendProfile(BuildTavroNativeUiProfile(), &error));
    EXPECT_EQ(error, "untouched");

    UiBackendProfile reordered = BuildTavroNativeUiProfile();
    reordered.routes[3].subsystem = UiSubsystem::QuestStatus;
    EXPECT_FALSE(ValidateUiBackendProfile(reordered, &error));
    EXPECT_EQ(error, "UI backend routes must contain every subsystem in canonical order");

    UiBackendProfile badOwner = BuildTavroNativeUiProfile();
    badOwner.routes[0].input = static_cast<UiExecutionOwner>(2);
    EXPECT_FALSE(ValidateUiBackendProfile(badOwner, &error));
    EXPECT_EQ(error, "UI backend route has an invalid execution owner");

    // An empty id is reported before the later route faults.
    badOwner.routes[3].subsystem = UiSubsystem::QuestStatus;
    badOwner.id.clear();
    EXPECT_FALSE(ValidateUiBackendProfile(badOwner, &error));
    EXPECT_EQ(error, "UI backend profile id is required");
    // The error pointer is optional, and the verdict is the same without it.
    EXPECT_FALSE(ValidateUiBackendProfile(badOwner, nullptr));
}

TEST(UiBackendProfile, FramePlansReadRoutesByIndex) {
    // The first four flags say that the guest does a part of the work, the last four that native
    // code does. A subsystem value with no route, such as 12 below, falls back to this plan.
    const UiFramePlan guestOnly{true, true, true, true, false, false, false, false};
    UiBackendProfile profile = BuildTavroNativeUiProfile();
    EXPECT_EQ(profile.id, "tavro-native");
    EXPECT_EQ(BuildFramePlan(profile, static_cast<UiSubsystem>(12)), guestOnly);

    // Route 2 says it is subsystem 5; the plan of subsystem 2 still reads it.
    profile.routes[2] = {UiSubsystem::Map, UiExecutionOwner::Native, UiExecutionOwner::Guest,
                         static_cast<UiExecutionOwner>(7), UiExecutionOwner::Native};
    // The four owners Native, Guest, 7 and Native become guest flags 0, 1, 0, 0 and native flags
    // 1, 0, 0, 1. The invalid owner 7 sets neither flag, so nobody does that part.
    const UiFramePlan plan = BuildFramePlan(profile, UiSubsystem::Items);
    EXPECT_EQ(plan, (UiFramePlan{false, true, false, false, true, false, false, true}));
    // Route 2 now also names Map, yet the plan for Map stays guest-only because it is read from
    // the route at Map's own index.
    EXPECT_EQ(BuildFramePlan(profile, UiSubsystem::Map), guestOnly);
}

// Owns input and presentation of the items page natively.
class NativeItemsBackend final : public UiBackend {
public:
    // Route 2 belongs to Items, as routes are stored in subsystem order. The other routes keep the
    // default profile's owners.
    NativeItemsBackend() {
        profile_ = BuildTavroNativeUiProfile();
        profile_.routes[2].input = UiExecutionOwner::Native;
        profile_.routes[2].presentation = UiExecutionOwner::Native;
    }
    const UiBackendProfile& Profile() const override { return profile_; }
    UiFramePlan PlanFrame(UiSubsystem s) const override { return BuildFramePlan(profile_, s); }
    void ObserveState(const UiBackendStateView&) override { ++observed; }
    // Returns an intent and, below, draws a primitive for whatever subsystem it is asked about.
    // When the router reports neither, it therefore did not use the backend's answer.
    UiBackendIntent HandleInput(const UiInputEvent&) override { return ClosePauseIntent{}; }
    void AppendPresentation(UiSubsystem s, const UiBackendStateView&, std::vector<UiPrimitive>& out) const override {
        UiPrimitive p;
        p.subsystem = s;
        out.push_back(p);
    }
    int observed = 0;

private:
    UiBackendProfile profile_;
};

TEST(UiRuntimeRouter, ForwardsByThePlan) {
    NativeItemsBackend backend;
    UiRuntimeRouter router(backend);
    const TavroUiSemanticState state;
    router.ObserveState(state);
    EXPECT_EQ(backend.observed, 1);

    const UiInputRoute items = router.RouteInput({UiSubsystem::Items});
    EXPECT_FALSE(items.guestHandles);
    EXPECT_TRUE(items.hasIntent);
    // ClosePauseIntent is the alternative at index 1 of the intent variant, so this confirms that
    // the backend's own answer came through.
    EXPECT_EQ(items.intent.index(), 1u);
    EXPECT_EQ(router.BuildPresentation(UiSubsystem::Items, state).size(), 1u);

    // This backend has no native route for the HUD, so its intent and its primitive must both be
    // absent.
    const UiInputRoute hud = router.RouteInput({UiSubsystem::GameplayHud});
    EXPECT_TRUE(hud.guestHandles);
    EXPECT_FALSE(hud.hasIntent);
    EXPECT_TRUE(router.BuildPresentation(UiSubsystem::GameplayHud, state).empty());

    // The shipped backends leave everything to the title, even where they could draw.
    VarmoIntegratedUiRuntime runtime;
    TavroNativeUiBackend nativeBackend;
    TavroUiSemanticState fileSelect;
    fileSelect.fileSelectControllerState = Valid<std::uint32_t>(1);
    for (UiBackend* b : {static_cast<UiBackend*>(&runtime), static_cast<UiBackend*>(&nativeBackend)}) {
        UiRuntimeRouter shipped(*b);
        const UiInputRoute route = shipped.RouteInput({UiSubsystem::FileSelect});
        EXPECT_TRUE(route.guestHandles);
        EXPECT_FALSE(route.hasIntent);
        EXPECT_TRUE(shipped.BuildPresentation(UiSubsystem::FileSelect, fileSelect).empty());
    }
    EXPECT_EQ(runtime.Profile().id, "varmo-integrated-shadow");
}

TEST(VarmoIntegratedUiRuntime, FileSelectHighlightFollowsTheClampedSlot) {
    struct Case {
        bool known;
        std::uint32_t slot;
        std::uint32_t index;
        UiRect rect;
    };
    // An unknown slot counts as 0 even though its value is 2. 0xFFFFFFFF also gives 0, so it is
    // treated as -1 and raised to the lower limit, while 9 is lowered to 5. Index 5 is the options
    // entry.
    const Case cases[] = {
        {false, 2, 0, {87.3333f, 51.0f, 72.0f, 24.0f}},
        {true, 0xFFFFFFFFu, 0, {87.3333f, 51.0f, 72.0f, 24.0f}},
        {true, 2, 2, {87.3333f, 123.0f, 72.0f, 24.0f}},
        {true, 4, 4, {239.3333f, 168.0f, 72.0f, 24.0f}},
        {true, 9, 5, {177.3333f, 198.0f, 72.0f, 24.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        TavroUiSemanticState s;
        s.fileSelectControllerState = Valid<std::uint32_t>(3);
        // A semantic value is a pair of value and known flag; the value can be present while the
        // flag says not to use it.
        s.fileSelectSelectedSlot = {c.slot, c.known};
        s.fileSlotWords[1] = Valid<std::uint32_t>(0x10);
        const std::vector<UiPrimitive> out = Present(UiSubsystem::FileSelect, s);
        const UiPrimitive* highlight = Find(out, "varmo/file_select/highlight");
        ASSERT_NE(highlight, nullptr);
        EXPECT_EQ(highlight->elementIndex, c.index);
        EXPECT_EQ(highlight->destination, c.rect);
        // The options label has full blue when selected and 100/255 otherwise, so its colour has
        // to agree with the highlight's index.
        const UiPrimitive* options = Find(out, "varmo/file_select/options");
        ASSERT_NE(options, nullptr);
        EXPECT_EQ(options->color.b, c.index == 5 ? 1.0f : 100.0f / 255.0f);
        // Only the occupied slot has a name box.
        std::size_t boxes = 0;
        for (const UiPrimitive& p : out) boxes += p.texture.semantic == "varmo/file_select/name_box";
        EXPECT_EQ(boxes, 1u);
    }

    // Both a known controller state of 0 and a wholly unknown state must draw nothing.
    TavroUiSemanticState idle;
    idle.fileSelectControllerState = Valid<std::uint32_t>(0);
    EXPECT_TRUE(Present(UiSubsystem::FileSelect, idle).empty());
    EXPECT_TRUE(Present(UiSubsystem::FileSelect, TavroUiSemanticState{}).empty());
}

TEST(VarmoIntegratedUiRuntime, NameGlyphsFoldFullWidthFormsAndDropOthers) {
    TavroUiSemanticState s;
    s.nameEntryControllerState = Valid<std::uint32_t>(1);
    // 0xFF21 is the full-width A and folds to 0x41 by subtracting 0xFEE0. The curly apostrophe
    // 0x2019 becomes 0x27, and 0x0100 has no glyph.
    s.nameEntryCharacters[0] = Valid<std::uint16_t>(0xFF21);
    s.nameEntryCharacters[1] = Valid<std::uint16_t>(0x0100);
    s.nameEntryCharacters[2] = Valid<std::uint16_t>(0x2019);
    s.nameEntryCharacters[3] = Valid<std::uint16_t>(0x0041);
    std::vector<const UiPrimitive*> name;
    const std::vector<UiPrimitive> out = Present(UiSubsystem::NameEntry, s);
    // The name's characters are picked out by their row at y = 43. The pointers refer into the
    // list above, which therefore has to outlive them.
    for (const UiPrimitive& p : out) {
        if (p.destination.y == 43.0f) name.push_back(&p);
    }
    ASSERT_EQ(name.size(), 3u);
    EXPECT_EQ(name[0]->texture.semantic, "varmo/glyph/41");
    EXPECT_EQ(name[0]->elementIndex, 0u);
    EXPECT_EQ(name[1]->texture.semantic, "varmo/glyph/27");
    // A dropped character leaves its place empty: the third one keeps index 2 and stands 24 to the
    // right of the first position, 12 per character.
    EXPECT_EQ(name[1]->elementIndex, 2u);
    EXPECT_EQ(name[1]->destination.x, 165.3333f + 24.0f);
    EXPECT_EQ(name[2]->texture.semantic, name[0]->texture.semantic);
    EXPECT_EQ(name[0]->layer, 20u);
    EXPECT_EQ(name[0]->role, UiPrimitiveRole::NameEntryElement);
}

TEST(VarmoIntegratedUiRuntime, SaveConfirmationWithAnUnknownChoiceSitsOnQuit) {
    TavroUiSemanticState s;
    s.nameEntryControllerState = Valid<std::uint32_t>(2);
    s.nameEntryKeyboardPage = Valid<std::uint32_t>(4);
    s.nameEntryCursorColumn = Valid<std::uint32_t>(0);
    s.nameEntryCursorRow = Valid<std::uint32_t>(0);
    for (const bool known : {false, true}) {
        SCOPED_TRACE(known);
        // The value is 1 in both passes and just the known flag differs. Known, it selects yes at
        // element 0; unknown, it is ignored and the highlight goes to quit at element 1.
        s.nameEntryConfirmationChoice = {1, known};
        const std::vector<UiPrimitive> out = Present(UiSubsystem::NameEntry, s);
        const UiPrimitive* quit = Find(out, "varmo/name_entry/confirm/quit");
        const UiPrimitive* yes = Find(out, "varmo/name_entry/confirm/yes");
        const UiPrimitive* highlight = Find(out, "varmo/file_select/highlight");
        ASSERT_TRUE(quit && yes && highlight);
        EXPECT_EQ(quit->color.b == 1.0f, !known);
        EXPECT_EQ(yes->color.b == 1.0f, known);
        EXPECT_EQ(highlight->destination.x, known ? 113.3333f : 241.3333f);
        EXPECT_EQ(highlight->elementIndex, known ? 0u : 1u);
        // The confirmation replaces the keyboard.
        EXPECT_EQ(Find(out, "varmo/name_entry/end"), nullptr);
        EXPECT_EQ(Find(out, "varmo/name_entry/highlight/character"), nullptr);
    }
}

TEST(VarmoIntegratedUiRuntime, KeyboardCursorHighlights) {
    struct Case {
        std::uint32_t row;
        std::uint32_t column;
        const char* semantic;
        float x;
        float y;
    };
    // Row 4 starts three columns left of zero; its first key sits at column -3.
    const float row4Start = (426.6667f - (18.0f * 8 + 14.0f)) / 2.0f;
    // Rows are centred in a width of 426.6667, with keys 14 wide and 18 apart. Row 4 spans 18 * 8
    // + 14 = 158, so it starts near 134.33, and the highlight begins 5 further left. Column
    // 0xFFFFFFFD is -3 as a signed number. The first two cases reach the same small key from
    // different rows.
    const Case cases[] = {
        {1, 10, "varmo/name_entry/highlight/small", 321.3333f, 99.0f},
        {2, 9, "varmo/name_entry/highlight/small", 321.3333f, 99.0f},
        {5, 0, "varmo/name_entry/highlight/medium", 305.3333f, 184.0f},
        {4, 0xFFFFFFFDu, "varmo/name_entry/highlight/character", row4Start - 5.0f, 157.0f},
        {0, 1, "varmo/name_entry/highlight/character", 18.0f + (426.6667f - (18.0f * 11 + 14.0f)) / 2.0f - 5.0f,
         73.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.semantic);
        TavroUiSemanticState s;
        s.nameEntryControllerState = Valid<std::uint32_t>(1);
        s.nameEntryCursorRow = Valid<std::uint32_t>(c.row);
        s.nameEntryCursorColumn = Valid<std::uint32_t>(c.column);
        const std::vector<UiPrimitive> out = Present(UiSubsystem::NameEntry, s);
        std::size_t highlights = 0;
        // Counting by role makes sure that a wide key's highlight replaces the character highlight
        // and is not drawn along with it.
        for (const UiPrimitive& p : out) highlights += p.role == UiPrimitiveRole::Highlight;
        EXPECT_EQ(highlights, 1u);
        const UiPrimitive* h = Find(out, c.semantic);
        ASSERT_NE(h, nullptr);
        // The expected positions come from arithmetic whose rounding may differ slightly from the
        // runtime's, so a few units in the last place are tolerated.
        EXPECT_FLOAT_EQ(h->destination.x, c.x);
        EXPECT_FLOAT_EQ(h->destination.y, c.y);
    }
}

TEST(VarmoIntegratedUiRuntime, SameSourcesRebuildTheCatalogOnce) {
    VarmoIntegratedUiRuntime runtime;
    // Construction already builds the catalog once, from default sources. Setting those same
    // sources again must not rebuild it.
    EXPECT_EQ(runtime.HudAssetCatalogBuilds(), 1u);
    EXPECT_EQ(runtime.HudTextureSources().itemIconAtlas.semantic, "tavro/native/pause_shared/item_icons");
    runtime.SetHudTextureSources(runtime.HudTextureSources());
    EXPECT_EQ(runtime.HudAssetCatalogBuilds(), 1u);

    TavroHudTextureSources sources{{0x1000, 0x2000, "tavro/topscreen/3.0/hud_atlas"},
                                   {0x1100, 0x2100, "tavro/native/pause_shared/item_icons"},
                                   {0x1200, 0x2200, "tavro/native/pause_shared/number_glyphs"}};
    runtime.SetHudTextureSources(sources);
    runtime.SetHudTextureSources(sources);
    EXPECT_EQ(runtime.HudAssetCatalogBuilds(), 2u);
    // Only a guest address differs: another texture.
    sources.digitAtlas.surfaceGuestAddress = 0x2201;
    runtime.SetHudTextureSources(sources);
    EXPECT_EQ(runtime.HudAssetCatalogBuilds(), 3u);
    // Guards the call to back() that follows, which is undefined on an empty list.
    ASSERT_GT(runtime.HudAssetCatalog().Size(), 0u);
    EXPECT_EQ(runtime.HudAssetCatalog().Bindings().back().texture, sources.digitAtlas);
}

TEST(VarmoIntegratedUiRuntime, ObservedStatsKeepLastKnownValues) {
    VarmoIntegratedUiRuntime runtime;
    TavroUiSemanticState s;
    s.fileSelectControllerState = Valid<std::uint32_t>(2);
    s.fileSelectSelectedSlot = Valid<std::uint32_t>(1);
    s.nameEntryControllerState = Valid<std::uint32_t>(0);
    s.nameEntryCursorColumn = Valid<std::uint32_t>(4);
    s.nameEntryCursorRow = Valid<std::uint32_t>(3);
    s.nameEntryLength = Valid<std::uint32_t>(5);
    runtime.ObserveState({s});

    // The second observation loses the slot, cursor column and length, while the cursor row and
    // both controller states stay known.
    s.fileSelectSelectedSlot = {};
    s.nameEntryCursorColumn = {};
    s.nameEntryLength = {};
    s.fileSelectControllerState = Valid<std::uint32_t>(0);
    runtime.ObserveState({s});

    const VarmoIntegratedUiRuntimeStats& st = runtime.Stats();
    EXPECT_EQ(st.observed_states, 2u);
    // The controller state was known both times, so this count of 1 follows the slot, which was
    // known just once. The name-entry count below does reach 2, despite the lost column and
    // length.
    EXPECT_EQ(st.known_file_select_states, 1u);
    EXPECT_EQ(st.active_file_select_states, 1u);
    EXPECT_FALSE(st.selected_slot_known);
    EXPECT_EQ(st.selected_slot, 1);
    EXPECT_TRUE(st.controller_state_known);
    EXPECT_EQ(st.controller_state, 0);
    EXPECT_EQ(st.known_name_entry_states, 2u);
    EXPECT_EQ(st.active_name_entry_states, 0u);
    // Losing the column alone makes the whole cursor unknown. The stored column and row still hold
    // 4 and 3, so readers have to check the flag before using them.
    EXPECT_FALSE(st.name_entry_cursor_known);
    EXPECT_EQ(st.name_entry_cursor_column, 4);
    EXPECT_EQ(st.name_entry_cursor_row, 3);
    EXPECT_FALSE(st.name_entry_length_known);
    EXPECT_EQ(st.name_entry_length, 5);

    // A moved runtime keeps its stats.
    VarmoIntegratedUiRuntime moved = std::move(runtime);
    EXPECT_EQ(moved.Stats().observed_states, 2u);
}

}  // namespace
}  // namespace tavro::ui
