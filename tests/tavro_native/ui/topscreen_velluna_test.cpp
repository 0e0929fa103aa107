/*
 * Exercises the song browser and the drawing data built from guest memory, one stage at a time.
 * Button input moves a browser's selection, the geometry reader combines that selection with the
 * song tables in memory, and the append functions turn the geometry into primitives for a draw
 * list. The text path picks a message number for the song and reads the generated glyph quads.
 * SongMemory fills the guest memory with simple patterns, so the expected coordinates can be
 * worked out by hand from its loops. Failure cases compare the exact message and check that
 * outputs are reset or left untouched.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "topscreen_hud_expect.h"
#include "topscreen_velluna_song_memory.h"
#include "tavro_native/ui/topscreen_velluna_geometry.h"
#include "tavro_native/ui/topscreen_velluna_state.h"
#include "tavro_native/ui/topscreen_velluna_text.h"

namespace {

using namespace TavroNativeGame;
using TavroNativeGame::test::SongMemory;
using tavro::ui::UiPrimitive;
using tavro::ui::UiTextureIdentity;

// The fields are active, mode and song. Mode 12 is the one in which the buttons move the
// selection; the tests below use mode 4 as a state outside the list.
const TopScreenVellunaState kBrowsing{true, 12, 0};

// The flags of Advance are previous held, next held, previous pressed, next pressed and guide
// toggle. With the default this is a frame on which the button stays down after its press.
void HoldNext(TopScreenVellunaBrowser& b, bool pressed = false) { b.Advance(kBrowsing, false, true, false, pressed, false); }

TEST(TopScreenVellunaBrowser, AHeldDirectionStepsAtOnceThenAfterTwelveFramesThenEveryFifth) {
    TopScreenVellunaBrowser b;
    b.selection = 3;
    std::vector<int> selections;
    for (int frame = 1; frame <= 23; ++frame) {
        // The press is reported on the first frame only; later frames report the button as held.
        // selections[i] is therefore the value after frame i + 1, and the steps fall on frames 1,
        // 13, 18 and 23.
        HoldNext(b, frame == 1);
        selections.push_back(b.selection);
    }
    EXPECT_EQ(selections[0], 4);
    EXPECT_EQ(selections[11], 4);
    EXPECT_EQ(selections[12], 5);  // the 13th frame
    EXPECT_EQ(selections[16], 5);
    EXPECT_EQ(selections[17], 6);
    EXPECT_EQ(selections[21], 6);
    EXPECT_EQ(selections[22], 7);
    // Released, then pressed again: a step at once and the count starts over.
    b.Advance(kBrowsing, false, false, false, false, false);
    EXPECT_EQ(b.selection, 7);
    HoldNext(b, true);
    EXPECT_EQ(b.selection, 8);
    HoldNext(b);
    EXPECT_EQ(b.selection, 8);
    // repeat counts the held frames since the press, so one held frame gives 1, and a new press
    // sets it back to 0.
    EXPECT_EQ(b.repeat, 1u);
    // A new press of the held direction steps at once too.
    HoldNext(b, true);
    EXPECT_EQ(b.selection, 9);
    EXPECT_EQ(b.repeat, 0u);
}

TEST(TopScreenVellunaBrowser, SelectionWrapsBothWays) {
    // There are twelve songs, 0 to 11, and -2 stands for no selection yet. From -2, next enters at
    // the first song and previous at the last, the same places where wrapping lands.
    const struct {
        std::int32_t from;
        bool next;
        std::int32_t to;
    } cases[] = {{-2, true, 0}, {-2, false, 11}, {11, true, 0}, {0, false, 11}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        TopScreenVellunaBrowser b;
        b.selection = c.from;
        b.Advance(kBrowsing, !c.next, c.next, !c.next, c.next, false);
        EXPECT_EQ(b.selection, c.to);
        // The direction stays set after the step; the navigation arrows take the same values, -1
        // for left and 1 for right.
        EXPECT_EQ(b.direction, c.next ? 1 : -1);
    }
}

TEST(TopScreenVellunaBrowser, LeavingTheListResetsTheSelectionButKeepsTheGuideHidden) {
    TopScreenVellunaBrowser b;
    b.Advance(kBrowsing, false, false, false, false, true);
    EXPECT_TRUE(b.guide_hidden);
    EXPECT_EQ(b.pending_sound, kTopScreenVellunaHideSound);
    // The number is pinned besides the constant, so changing the constant alone does not go
    // unnoticed.
    EXPECT_EQ(b.pending_sound, 0x1000499u);
    // Hidden: the buttons do nothing.
    HoldNext(b, true);
    EXPECT_EQ(b.selection, -2);
    // The second toggle overwrites the sound not yet taken.
    b.Advance(kBrowsing, false, false, false, false, true);
    EXPECT_FALSE(b.guide_hidden);
    EXPECT_EQ(b.pending_sound, 0x1000498u);

    b.Advance(kBrowsing, false, false, false, false, true);
    // Sets every piece of list state by hand, so that each reset below is a visible change and not
    // the starting value.
    b.selection = 5;
    b.direction = 1;
    b.repeat = 3;
    // Next and the toggle are both pressed on the frame that leaves the list. Neither counts: the
    // selection falls back to -2, and the guide, hidden just before, is not toggled back.
    b.Advance({true, 4, 0}, false, true, false, true, true);
    EXPECT_EQ(b.selection, -2);
    EXPECT_EQ(b.direction, 0);
    EXPECT_EQ(b.repeat, 0u);
    EXPECT_TRUE(b.guide_hidden);

    // Not active: a toggle does nothing.
    TopScreenVellunaBrowser idle;
    // The mode is still 12 here, so it is the active flag that blocks the input.
    idle.Advance({false, 12, 0}, false, true, false, true, true);
    EXPECT_FALSE(idle.guide_hidden);
    EXPECT_EQ(idle.pending_sound, 0u);
    EXPECT_EQ(idle.selection, -2);
}

TEST(ReadTopScreenVellunaState, CursorAndActivity) {
    // The grid has four columns and three rows, and the song is 4 * row + column: column 2 in row
    // 1 gives 6. Column 4 and row 3 lie outside the grid and give the last song, 11. The remaining
    // cases change one word each to make the state inactive, while the song under the cursor is
    // still reported.
    const struct {
        const char* name;
        std::uint32_t column, row;
        void (*change)(SongMemory&);
        std::uint32_t song;
        bool active;
    } cases[] = {
        {"cursor", 2, 1, nullptr, 6, true},
        {"column 4", 4, 0, nullptr, 11, true},
        {"row 3", 0, 3, nullptr, 11, true},
        {"busy", 1, 0, [](SongMemory& m) { m.Put<std::uint32_t>(0x50941C, 1); }, 1, false},
        {"scene mode", 1, 0, [](SongMemory& m) { m.Put<std::uint8_t>(test::kSongContext + 0x100, 2); }, 1, false},
        {"mode 0", 1, 0, [](SongMemory& m) { m.Put<std::uint32_t>(0x5093F8, 0); }, 1, false},
        {"title interface", 1, 0, [](SongMemory& m) { m.Put<std::uint16_t>(test::kSongContext + 0x2B82, 3); }, 1, false},
        {"title action", 1, 0, [](SongMemory& m) { m.Put<std::uint16_t>(test::kSongContext + 0x2B80, 2); }, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SongMemory memory;
        memory.Cursor(c.column, c.row);
        if (c.change) c.change(memory);
        TopScreenVellunaState state;
        ASSERT_TRUE(ReadTopScreenVellunaState(memory.Memory(), &state));
        EXPECT_EQ(state.song, c.song);
        EXPECT_EQ(state.active, c.active);
    }
    SongMemory none;
    // A null context pointer is a normal state and not a read failure: the call succeeds, reports
    // inactive and still fills in the mode.
    none.Put<std::uint32_t>(0x5043E0, 0);
    TopScreenVellunaState state;
    ASSERT_TRUE(ReadTopScreenVellunaState(none.Memory(), &state));
    EXPECT_FALSE(state.active);
    EXPECT_EQ(state.mode, 12u);
    EXPECT_FALSE(ReadTopScreenVellunaState(none.Memory(), nullptr));
}

TEST(ReadTopScreenVellunaUiActive, PlayerFlagBit24) {
    SongMemory memory;
    memory.Put<std::uint32_t>(test::kSongContext + 0x20AC, test::kHudHeap + 0x8000);
    // Starts as true so that the false below must have been written by the call.
    bool active = true;
    std::string error;
    ASSERT_TRUE(ReadTopScreenVellunaUiActive(memory.Memory(), &active, &error)) << error;
    EXPECT_FALSE(active);
    // The flag word sits at 0x1714 in the object that the context points to at 0x20AC.
    memory.Put<std::uint32_t>(test::kHudHeap + 0x8000 + 0x1714, 1u << 24);
    ASSERT_TRUE(ReadTopScreenVellunaUiActive(memory.Memory(), &active, &error)) << error;
    EXPECT_TRUE(active);
    memory.Put<std::uint32_t>(test::kSongContext + 0x20AC, 0x200);  // unmapped player
    EXPECT_FALSE(ReadTopScreenVellunaUiActive(memory.Memory(), &active, &error));
    EXPECT_EQ(error, "cannot read TopScreen Velluna state flags");
    EXPECT_FALSE(ReadTopScreenVellunaUiActive(memory.Memory(), nullptr, &error));
    EXPECT_EQ(error, "missing TopScreen Velluna UI output");
}

// Reads the geometry for a selection with the guide shown; -2 leaves the choice to the cursor in
// memory. A failed read is recorded with EXPECT, since ASSERT cannot return from a function with a
// result, and the geometry is returned as it stands.
TopScreenVellunaGeometry Geometry(SongMemory& memory, std::int32_t selection) {
    TopScreenVellunaBrowser browser;
    browser.selection = selection;
    TopScreenVellunaGeometry g;
    std::string error;
    EXPECT_TRUE(ReadTopScreenVellunaGeometry(memory.Memory(), browser, &g, &error)) << error;
    return g;
}

TEST(ReadTopScreenVellunaGeometry, BrowsedSongInFullAndCursorSongDimmed) {
    SongMemory memory;
    // Puts song 1 under the cursor, so the song 5 reported below can only come from the browser's
    // selection.
    memory.Cursor(1, 0);
    const TopScreenVellunaGeometry browsed = Geometry(memory, 5);
    ASSERT_TRUE(browsed.valid);
    EXPECT_TRUE(browsed.full);
    EXPECT_FALSE(browsed.learned);
    EXPECT_EQ(browsed.song, 5);
    // Staff: quads 0, 1, 2 below, 35, 36, 37 above, with their texel trims.
    test::ExpectRect(browsed.entries[0].destination, {50.0f, 189.0f, 30.0f, 11.0f}, "staff 0");
    test::ExpectRect(browsed.entries[0].texels, {100.0f, 51.0f, 30.0f, 11.0f}, "staff 0 texels");
    test::ExpectRect(browsed.entries[3].destination, {85.0f, -162.0f, 30.0f, 12.0f}, "staff 3");
    // Here only the source is trimmed, from 30 to 29 texels; the destination keeps its width of
    // 30.
    test::ExpectRect(browsed.entries[3].texels, {100.0f, 50.0f, 29.0f, 12.0f}, "staff 3 texels");
    test::ExpectRect(browsed.entries[5].texels, {99.0f, 50.0f, 31.0f, 12.0f}, "staff 5 texels");
    EXPECT_FLOAT_EQ(browsed.entries[1].color.a, 0.68f);
    // Not learned in full: the label and both markers, no notes.
    EXPECT_TRUE(browsed.label.visible);
    test::ExpectRect(browsed.label.destination, {173.0f, 26.0f, 54.0f, 24.0f}, "label");
    EXPECT_FLOAT_EQ(browsed.label.color.r, 110.0f / 255.0f);
    EXPECT_FLOAT_EQ(browsed.label.color.a, 0.85f);
    // The slots are fixed: 0 to 5 hold the staff, 6 to 13 the notes, 14 the right marker and 15
    // the left one. An unused slot stays in place and is marked invisible.
    for (int j = 0; j < 8; ++j) EXPECT_FALSE(browsed.entries[6 + j].visible) << j;
    EXPECT_TRUE(browsed.entries[14].visible);
    test::ExpectRect(browsed.entries[14].destination, {308.0f, 24.0f, 24.0f, 28.0f}, "right marker");
    test::ExpectRect(browsed.entries[15].destination, {68.0f, 24.0f, 24.0f, 28.0f}, "left marker");
    EXPECT_FLOAT_EQ(browsed.entries[15].color.a, 0.68f);

    // With nothing selected the cursor's song is used, drawn at alpha 0.3 and without label or
    // markers.
    const TopScreenVellunaGeometry cursor = Geometry(memory, -2);
    ASSERT_TRUE(cursor.valid);
    EXPECT_FALSE(cursor.full);
    EXPECT_EQ(cursor.song, 1);
    EXPECT_FLOAT_EQ(cursor.entries[0].color.a, 0.3f);
    EXPECT_FALSE(cursor.label.visible);
    EXPECT_FALSE(cursor.entries[14].visible);
    EXPECT_EQ(cursor.entries[14].destination.width, 0.0f);

    // Mode 4 shows the cursor's song in full.
    memory.Put<std::uint32_t>(0x5093F8, 4);
    EXPECT_TRUE(Geometry(memory, 7).full);
    // The selection of 7 is ignored in this mode.
    EXPECT_EQ(Geometry(memory, 7).song, 1);
}

TEST(ReadTopScreenVellunaGeometry, NotesOfALearnedSong) {
    SongMemory memory;
    // Ten notes are more than the eight slots, so all eight are filled and the rest are not shown.
    memory.Learn(5, 10);
    memory.Put<std::uint32_t>(test::kSongNotes + 4, 9);  // drawn as type 4
    TopScreenVellunaGeometry g = Geometry(memory, 5);
    ASSERT_TRUE(g.learned);
    EXPECT_FALSE(g.label.visible);
    for (int j = 0; j < 8; ++j) EXPECT_TRUE(g.entries[6 + j].visible) << j;
    // Note types follow j % 3 in the fixture, so note 0 is type 0 and takes the texels at x = 200.
    test::ExpectRect(g.entries[6].destination, {122.0f, 168.0f, 16.0f, 16.0f}, "note 0");
    test::ExpectRect(g.entries[6].texels, {200.0f, 160.0f, 16.0f, 16.0f}, "note 0 texels");
    // Notes are 24 apart, so this one is at 122 + 24 = 146. Type 4 adds the fixture's 2 * 4 = 8 to
    // the y of 168, and its texels start at 200 + 16 * 4 = 264.
    test::ExpectRect(g.entries[7].destination, {146.0f, 176.0f, 16.0f, 16.0f}, "note 1, type 4");
    test::ExpectRect(g.entries[7].texels, {264.0f, 160.0f, 16.0f, 16.0f}, "note 1 texels");

    memory.Learn(5, 3);
    g = Geometry(memory, 5);
    for (int j = 0; j < 8; ++j) EXPECT_EQ(g.entries[6 + j].visible, j < 3) << j;
    // Slot 9 is note 3, the first one past the count of three. A hidden slot gets an empty
    // rectangle as well as the cleared flag.
    EXPECT_EQ(g.entries[9].destination.width, 0.0f);
    EXPECT_EQ(g.entries[9].destination.height, 0.0f);

    // A note list at the top of the address space is refused before it is read.
    memory.Put<std::uint32_t>(0x4D541C + 4 * 5, 0xFFFFFFF0);
    TopScreenVellunaBrowser browser;
    browser.selection = 5;
    std::string error;
    EXPECT_FALSE(ReadTopScreenVellunaGeometry(memory.Memory(), browser, &g, &error));
    EXPECT_EQ(error, "cannot read native velluna note type");
    // The earlier reads left g valid, so this shows that a failed read clears the old result.
    EXPECT_FALSE(g.valid);
}

TEST(ReadTopScreenVellunaGeometry, FailuresAndTheHiddenGuide) {
    SongMemory memory;
    TopScreenVellunaBrowser hidden;
    hidden.guide_hidden = true;
    TopScreenVellunaGeometry g;
    std::string error;
    // A hidden guide is a successful read with nothing to draw, so callers must look at valid as
    // well as at the return value.
    ASSERT_TRUE(ReadTopScreenVellunaGeometry(memory.Memory(), hidden, &g, &error));
    EXPECT_FALSE(g.valid);
    EXPECT_FALSE(ReadTopScreenVellunaGeometry(memory.Memory(), hidden, nullptr, &error));
    EXPECT_EQ(error, "TopScreen velluna geometry output is null");

    // Quad 36 is one of the upper staff quads. A value that is not finite is reported in the same
    // way as an unreadable array.
    memory.Put(0x50944C + 8 * 36, std::numeric_limits<float>::infinity());
    EXPECT_FALSE(ReadTopScreenVellunaGeometry(memory.Memory(), {}, &g, &error));
    EXPECT_EQ(error, "cannot read native PauseVelluna quad arrays");
    EXPECT_FALSE(g.valid);

    SongMemory tables;
    // Four bytes an entry make this an offset of 0xFFFFFFFC. Added in 32 bits it would wrap to
    // just before the table at 0x53C9D4, so the index must be refused and not merely looked up.
    tables.Put<std::uint32_t>(0x50A3B0, 0x3FFFFFFF);  // a learned-bit index past the address space
    EXPECT_FALSE(ReadTopScreenVellunaGeometry(tables.Memory(), {}, &g, &error));
    EXPECT_EQ(error, "cannot read native velluna song tables");
}

TEST(AppendTopScreenVellunaPresentation, PicturesAndLabel) {
    SongMemory memory;
    const TopScreenVellunaGeometry g = Geometry(memory, 5);
    const UiTextureIdentity sheet{0, 0, "tavro/pause/velluna"};
    const UiTextureIdentity label{0, 0, "tavro/label"};
    // One primitive is already in the list, which shows that the call appends after it and that
    // element indices do not depend on list positions.
    std::vector<UiPrimitive> list(1);
    // 6 staff pictures, 2 markers and the label.
    ASSERT_EQ(AppendTopScreenVellunaPresentation(g, sheet, list, label), 9u);
    ASSERT_EQ(list.size(), 10u);
    const UiPrimitive& staff = list[1];
    EXPECT_EQ(staff.subsystem, tavro::ui::UiSubsystem::TouchControls);
    EXPECT_EQ(static_cast<int>(staff.role), 22);
    EXPECT_EQ(staff.ownerGuestAddress, 0x5D2078u);
    EXPECT_EQ(staff.elementIndex, 0u);
    EXPECT_EQ(staff.layer, 20u);
    EXPECT_EQ(staff.texture, sheet);
    // Texels are divided by the sheet size of 512 by 256; the label's texture below is 512 by 512.
    test::ExpectRect(staff.source, {100.0f / 512, 51.0f / 256, 30.0f / 512, 11.0f / 256}, "staff uv");
    // Hidden notes are skipped, but the others keep their slot numbers: the right marker is the
    // seventh picture appended and still has index 14. The label follows as index 16, one layer
    // above the pictures.
    EXPECT_EQ(list[7].elementIndex, 14u);
    EXPECT_EQ(list[9].elementIndex, 16u);
    EXPECT_EQ(list[9].layer, 21u);
    EXPECT_EQ(list[9].texture, label);
    test::ExpectRect(list[9].source, {406.0f / 512, 484.0f / 512, 54.0f / 512, 24.0f / 512}, "label uv");

    // Without a label texture the label is left out; without a sheet, everything.
    EXPECT_EQ(AppendTopScreenVellunaPresentation(g, sheet, list, {}), 8u);
    EXPECT_EQ(AppendTopScreenVellunaPresentation(g, {}, list, label), 0u);
    EXPECT_EQ(AppendTopScreenVellunaPresentation(TopScreenVellunaGeometry{}, sheet, list, label), 0u);
}

TEST(ReadTopScreenVellunaSongMessage, OnlyALearnedSongInFullHasText) {
    SongMemory memory;
    memory.Learn(1, 4);
    std::uint32_t message = 7;
    std::string error;
    ASSERT_TRUE(ReadTopScreenVellunaSongMessage(memory.Memory(), Geometry(memory, 1), &message, &error)) << error;
    // The message is 0x9AD plus the song's table entry: 0x9AD + 0x10 = 0x9BD for song 1.
    EXPECT_EQ(message, 0x9BDu);  // base 0x10
    ASSERT_TRUE(ReadTopScreenVellunaSongMessage(memory.Memory(), Geometry(memory, 2), &message, &error));
    // Zero means no text and is not an error. Song 2 is not learned, and the -2 below gives a
    // dimmed song.
    EXPECT_EQ(message, 0u);
    ASSERT_TRUE(ReadTopScreenVellunaSongMessage(memory.Memory(), Geometry(memory, -2), &message, &error));
    EXPECT_EQ(message, 0u);

    memory.Put<std::uint32_t>(0x4D5480 + 4, 0xFFFFF653);  // one past what 0x9AD can be added to
    // A leftover number shows that the failure sets the output to 0, so an old message cannot be
    // shown by mistake.
    message = 7;
    EXPECT_FALSE(ReadTopScreenVellunaSongMessage(memory.Memory(), Geometry(memory, 1), &message, &error));
    EXPECT_EQ(error, "cannot read native velluna message table");
    EXPECT_EQ(message, 0u);
    memory.Put<std::uint32_t>(0x4D5480 + 4, 0xFFFFF652);
    ASSERT_TRUE(ReadTopScreenVellunaSongMessage(memory.Memory(), Geometry(memory, 1), &message, &error));
    // 0xFFFFF652 + 0x9AD is exactly 0xFFFFFFFF, the largest sum that fits; the entry before it was
    // one higher and would have wrapped to 0.
    EXPECT_EQ(message, 0xFFFFFFFFu);
    EXPECT_FALSE(ReadTopScreenVellunaSongMessage(memory.Memory(), Geometry(memory, 1), nullptr, &error));
}

TEST(ReadTopScreenVellunaTextPrimitives, GlyphsOfBothModels) {
    // Flag 0x80 changes where the arrays lie: texture coordinates begin after 12 bytes a vertex
    // instead of 24. For the 8 vertices here that is offset 96 instead of 192, with the colors 64
    // bytes later. Both layouts must give the same primitives.
    for (const std::uint32_t flags : {0u, 0x80u}) {
        SCOPED_TRACE(flags);
        SongMemory memory;
        memory.Text(2, flags);
        TopScreenVellunaGeometry g;
        g.song = 3;
        std::vector<UiPrimitive> list(1);
        std::string error;
        ASSERT_TRUE(ReadTopScreenVellunaTextPrimitives(memory.Memory(), test::kTextOwner, g, list, &error)) << error;
        ASSERT_EQ(list.size(), 5u);
        // The list holds the old entry, then two glyphs of each model, so index 2 is the second
        // glyph of model 0. Its x of 10 is moved right by 40 to 50.
        const UiPrimitive& a = list[2];
        EXPECT_EQ(a.subsystem, tavro::ui::UiSubsystem::TouchControls);
        EXPECT_EQ(static_cast<int>(a.role), 19);
        EXPECT_EQ(a.ownerGuestAddress, 0x5D4A8Cu);
        EXPECT_EQ(a.elementIndex, 1u);
        EXPECT_EQ(a.layer, 22u);
        EXPECT_EQ(a.texture, (UiTextureIdentity{test::kTextTextures, 0x7000000, "tavro/native/generated_text"}));
        test::ExpectRect(a.destination, {50.0f, 0.0f, 8.0f, 12.0f}, "glyph");
        // The vertical texture coordinate is flipped: the glyph's top has v = 0.75, which becomes
        // 1 - 0.75 = 0.25.
        test::ExpectRect(a.source, {0.25f, 0.25f, 0.25f, 0.25f}, "glyph uv");
        EXPECT_EQ(a.color, (tavro::ui::UiColor{0.1f, 0.2f, 0.3f, 0.9f}));
        // The second model is drawn a layer above the first, and its glyph numbering starts again
        // at 0. Its red, green and blue come from a tint, while the alpha of 0.9 is still the
        // vertex's own; the first model keeps its vertex color.
        const UiPrimitive& tinted = list[3];
        EXPECT_EQ(tinted.layer, 23u);
        EXPECT_EQ(tinted.elementIndex, 0u);
        EXPECT_EQ(tinted.texture.sourceGuestAddress, test::kTextTextures + 0x80);
        test::ExpectRect(tinted.destination, {40.0f, 5.0f, 8.0f, 12.0f}, "tinted glyph");
        EXPECT_EQ(tinted.color, (tavro::ui::UiColor{240.0f / 255, 140.0f / 255, 40.0f / 255, 0.9f}));
    }
}

TEST(ReadTopScreenVellunaTextPrimitives, AnyFaultAppendsNothing) {
    // Six vertices do not make whole quads, and 4100 do but are too many. In 0x88 the refused bit
    // is 0x08, since 0x80 alone is accepted above. Eight vertices of 48 bytes need 0x180 bytes, so
    // a buffer at 0xFFFFFF00 runs past the address space. The NaN is written to a texture
    // coordinate, at the start of the array that follows 24 * 8 bytes of vertex data.
    const struct {
        const char* name;
        std::uint32_t owner;
        void (*change)(SongMemory&);
        const char* message;
    } cases[] = {
        {"owner 0", 0, nullptr, "invalid native velluna text owner"},
        {"owner unmapped", 0x200, nullptr, "invalid native velluna text owner"},
        {"6 vertices", test::kTextOwner, [](SongMemory& m) { m.Put<std::uint32_t>(test::kTextDescriptors + 0xC, 6); },
         "incompatible native generated-text model"},
        {"4100 vertices", test::kTextOwner,
         [](SongMemory& m) { m.Put<std::uint32_t>(test::kTextDescriptors + 0xC, 4100); },
         "incompatible native generated-text model"},
        {"flag 0x08", test::kTextOwner, [](SongMemory& m) { m.Put<std::uint32_t>(test::kTextDescriptors + 0x1C, 0x88); },
         "incompatible native generated-text model"},
        {"state", test::kTextOwner, [](SongMemory& m) { m.Put<std::uint32_t>(test::kTextModels + 0x128, 2); },
         "incompatible native generated-text model"},
        {"no texture data", test::kTextOwner, [](SongMemory& m) { m.Put<std::uint32_t>(test::kTextTextures + 0x4C, 0); },
         "incompatible native generated-text model"},
        {"model 1 vertex count", test::kTextOwner,
         [](SongMemory& m) { m.Put<std::uint32_t>(test::kTextDescriptors + 0x20 + 0xC, 0); },
         "incompatible native generated-text model"},
        {"model 1 buffer past the heap", test::kTextOwner,
         [](SongMemory& m) { m.Put<std::uint32_t>(test::kTextModels + 0x200 + 0x1A0, test::kHudHeap + 0x1FF00); },
         "native generated-text buffer is unmapped"},
        {"model 1 buffer past 4 GiB", test::kTextOwner,
         [](SongMemory& m) { m.Put<std::uint32_t>(test::kTextModels + 0x200 + 0x1A0, 0xFFFFFF00); },
         "native generated-text buffer is unmapped"},
        {"model 1 NaN", test::kTextOwner,
         [](SongMemory& m) { m.Put(test::kTextVertices + 0x4000 + 24 * 8 + 4, std::numeric_limits<float>::quiet_NaN()); },
         "invalid native generated-text vertices"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SongMemory memory;
        memory.Text(2);
        if (c.change) c.change(memory);
        std::vector<UiPrimitive> list(2);
        std::string error;
        EXPECT_FALSE(ReadTopScreenVellunaTextPrimitives(memory.Memory(), c.owner, {}, list, &error));
        EXPECT_EQ(error, c.message);
        // The faults in model 1 come after a model 0 that reads correctly, so its glyphs must not
        // reach the list before both models have passed.
        EXPECT_EQ(list.size(), 2u);
    }
    SongMemory memory;
    memory.Text(1);
    TopScreenVellunaGeometry g;
    // Song 12 is one past the last. The text owner is valid here, yet the same message covers
    // both.
    g.song = 12;
    std::vector<UiPrimitive> list;
    std::string error;
    EXPECT_FALSE(ReadTopScreenVellunaTextPrimitives(memory.Memory(), test::kTextOwner, g, list, &error));
    EXPECT_EQ(error, "invalid native velluna text owner");
}

TEST(TopScreenVellunaNavigation, ArrowsLightTheHeldDirection) {
    // The argument is the browser's direction, and 0 means that neither arrow is held.
    const auto idle = BuildTopScreenVellunaNavigationGeometry(0);
    for (const auto& e : idle.entries) {
        EXPECT_TRUE(e.visible);
        EXPECT_EQ(e.destination.y, 191.0f);
        EXPECT_EQ(e.color, (tavro::ui::UiColor{0.6f, 0.6f, 0.6f, 0.8f}));
    }
    // A negative width mirrors the picture: the source runs from x = 74 back to 48.
    test::ExpectRect(idle.entries[0].texels, {74.0f, 124.0f, -26.0f, 26.0f}, "mirrored left arrow");
    const auto left = BuildTopScreenVellunaNavigationGeometry(-1);
    // The held arrow moves down by 2, from 191 to 193, and brightens, while the other stays where
    // it was.
    EXPECT_EQ(left.entries[0].destination.y, 193.0f);
    EXPECT_EQ(left.entries[0].color.r, 1.0f);
    EXPECT_EQ(left.entries[1].destination.y, 191.0f);

    const UiTextureIdentity atlas{0, 0, "tavro/topscreen/3.0/ui_atlas"};
    std::vector<UiPrimitive> list;
    ASSERT_EQ(AppendTopScreenVellunaNavigationPresentation(BuildTopScreenVellunaNavigationGeometry(1), atlas, list), 2u);
    EXPECT_EQ(list[1].ownerGuestAddress, 0x5CBC54u);
    EXPECT_EQ(list[1].elementIndex, 1u);
    EXPECT_EQ(list[1].layer, 21u);
    EXPECT_EQ(static_cast<int>(list[1].role), 22);
    test::ExpectRect(list[1].destination, {337.0f, 193.0f, 26.0f, 26.0f}, "right arrow");
    // The negative width is kept through the division by the atlas size, so the mirroring reaches
    // the primitive.
    test::ExpectRect(list[0].source, {74.0f / 512, 124.0f / 256, -26.0f / 512, 26.0f / 256}, "left uv");
    EXPECT_EQ(AppendTopScreenVellunaNavigationPresentation(idle, {}, list), 0u);
}

}  // namespace
