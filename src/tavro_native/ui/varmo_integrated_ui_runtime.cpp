/*
 * Turns a backend state into textured quads for the file select, the name entry and the gameplay
 * HUD, and keeps counters about the menu states it has observed. AppendPresentation decodes the
 * state afresh on each call and picks a drawing function by subsystem, so it needs no earlier
 * ObserveState, which only feeds the statistics. The menu functions append to the caller's list
 * and set the stacking through layer numbers. The HUD draws from an asset catalog and a layout
 * made in the constructor; the catalog is rebuilt when the texture sources change.
 */
#include "tavro_native/ui/varmo_integrated_ui_runtime.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <utility>

#include "tavro_native/ui/ui_backends.h"
#include "tavro_native/ui/ui_frontend_content.h"
#include "tavro_native/ui/ui_hud_content.h"
#include "tavro_native/ui/ui_resources.h"

namespace tavro::ui {
namespace {

// A 16:9 canvas, 240 * 16 / 9 wide. The positions below are absolute on it: the file select title
// at 149.3333 with width 128 is centred on 213.3333, half the width.
constexpr float kCanvasWidth = 426.6667f;
constexpr float kCanvasHeight = 240.0f;
constexpr UiColor kWhite{1.0f, 1.0f, 1.0f, 1.0f};
constexpr UiColor kVarmoActiveBlue{100.0f / 255.0f, 150.0f / 255.0f, 1.0f, 1.0f};
constexpr UiColor kVarmoInactiveGray{100.0f / 255.0f, 100.0f / 255.0f, 100.0f / 255.0f, 1.0f};
constexpr UiColor kBackdropColor{0.015f, 0.018f, 0.045f, 1.0f};
constexpr UiColor kPanelColor{0.025f, 0.055f, 0.11f, 0.96f};

constexpr std::array<float, 3> kFileRowY{55.0f, 91.0f, 127.0f};
constexpr std::array<int, 5> kLatinRowCounts{12, 10, 9, 7, 9};
// Running sums of the row counts: 12, 12 + 10 = 22, 22 + 9 = 31, 31 + 7 = 38. Change both tables
// together, or rows repeat or skip glyphs.
constexpr std::array<int, 5> kLatinRowStarts{0, 12, 22, 31, 38};
constexpr std::array<float, 5> kNameEntryRowY{78.0f, 99.0f, 120.0f, 141.0f, 162.0f};
// Cursor column of each row's first glyph. The last row begins at -3, so its nine glyphs take
// columns -3 to 5.
constexpr std::array<int, 5> kLatinRowMinimumColumns{0, 0, 0, 0, -3};

constexpr auto kRoleButton = UiPrimitiveRole::Button;
constexpr auto kRoleBackdrop = UiPrimitiveRole::Backdrop;
constexpr auto kRoleHighlight = UiPrimitiveRole::Highlight;
constexpr auto kRoleFileSelect = UiPrimitiveRole::FileSelectElement;
constexpr auto kRoleNameEntry = UiPrimitiveRole::NameEntryElement;

// Values with another status count as unknown; callers then skip the piece or use a default.
template <typename T>
bool Verified(const UiContentValue<T>& value) {
    return value.status == kUiContentKnown;
}

// Brings back negative numbers held in unsigned words: 0xFFFFFFFD becomes -3, which the last
// keyboard row needs.
std::int32_t Signed(std::uint32_t value) { return static_cast<std::int32_t>(value); }

void AppendTexture(std::vector<UiPrimitive>& out, UiSubsystem subsystem, UiPrimitiveRole role, std::string semantic,
                   UiRect destination, UiColor color, std::uint32_t layer, std::uint32_t index) {
    UiPrimitive p;
    p.subsystem = subsystem;
    p.role = role;
    p.texture.semantic = std::move(semantic);
    p.destination = destination;
    p.color = color;
    p.layer = layer;
    p.elementIndex = index;
    out.push_back(std::move(p));
}

// Neither quad gets a texture semantic, only a colour. Layers 0 and 1 lie below the 10, 20 and 30
// used for titles, elements and highlights.
void AppendBackdropAndPanel(std::vector<UiPrimitive>& out, UiSubsystem subsystem) {
    UiPrimitive backdrop;
    backdrop.subsystem = subsystem;
    backdrop.role = kRoleBackdrop;
    backdrop.destination = {0.0f, 0.0f, kCanvasWidth, kCanvasHeight};
    backdrop.source = {};
    backdrop.color = kBackdropColor;
    backdrop.layer = 0;
    // The copy must come before the backdrop is moved into the list; it takes over the subsystem,
    // the role and the empty source.
    UiPrimitive panel = backdrop;
    panel.destination = {65.3333f, 10.0f, 296.0f, 220.0f};
    panel.color = kPanelColor;
    panel.layer = 1;
    out.push_back(std::move(backdrop));
    out.push_back(std::move(panel));
}

// Full-width forms and typographic quotes fold to the ASCII glyph set; anything else outside it draws
// nothing.
void AppendGlyph(std::vector<UiPrimitive>& out, std::uint16_t code, UiRect destination, UiColor color,
                 std::uint32_t index) {
    std::uint32_t c = code;
    // The full-width block maps one to one onto 0x21 to 0x7E: 0xFF21 - 0xFEE0 = 0x41, the letter
    // A.
    if (c >= 0xFF01 && c <= 0xFF5E) c -= 0xFEE0;
    else if (c == 0x3000) c = 0x20;
    else if (c == 0x2018 || c == 0x2019) c = 0x27;
    // A space passes this test and still yields a quad, with the semantic ending in 20.
    if (c < 0x20 || c > 0x7E) return;
    // Twelve characters of prefix, two hex digits and the terminator make 15 bytes; the range
    // check above keeps the number to two digits.
    char semantic[16];
    std::snprintf(semantic, sizeof semantic, "varmo/glyph/%02X", static_cast<unsigned>(c));
    AppendTexture(out, UiSubsystem::NameEntry, kRoleNameEntry, semantic, destination, color, 20, index);
}

// Appends nothing while the controller state is unknown or zero, not even the backdrop.
void AppendFileSelect(const UiFrontendMenuContent& c, std::vector<UiPrimitive>& out) {
    if (!Verified(c.controllerState) || c.controllerState.value == 0) return;
    // Choices 0 to 2 are the file rows, 3 copy, 4 erase and 5 options. The sign conversion comes
    // before the clamp, so an all-ones word lands on 0 rather than 5. The clamp also keeps the
    // table lookups below in range.
    const std::int32_t b =
        Verified(c.selectedSlot) ? std::clamp<std::int32_t>(Signed(c.selectedSlot.value), 0, 5) : 0;
    const auto tint = [b](std::int32_t index) { return b == index ? kVarmoActiveBlue : kVarmoInactiveGray; };
    constexpr UiSubsystem s = UiSubsystem::FileSelect;
    AppendBackdropAndPanel(out, s);
    AppendTexture(out, s, kRoleFileSelect, "varmo/file_select/title/select_file", {149.3333f, 20.0f, 128.0f, 16.0f},
                  kWhite, 10, 0);
    static constexpr const char* kRows[] = {"varmo/file_select/file_1", "varmo/file_select/file_2",
                                            "varmo/file_select/file_3"};
    for (std::uint32_t i = 0; i < 3; ++i) {
        const auto index = static_cast<std::int32_t>(i);
        AppendTexture(out, s, kRoleFileSelect, kRows[i], {91.3333f, kFileRowY[i], 64.0f, 16.0f}, tint(index), 20, i);
        // A slot of unknown occupancy is drawn like an empty one, without the name box.
        const UiContentValue<std::uint8_t>& occupied = c.slots[i].occupied;
        if (Verified(occupied) && occupied.value != 0) {
            AppendTexture(out, s, kRoleFileSelect, "varmo/file_select/name_box", {155.3333f, kFileRowY[i], 108.0f, 16.0f},
                          tint(index), 20, i);
        }
    }
    AppendTexture(out, s, kRoleButton, "varmo/file_select/copy", {119.3333f, 172.0f, 64.0f, 16.0f}, tint(3), 20, 3);
    AppendTexture(out, s, kRoleButton, "varmo/file_select/erase", {243.3333f, 172.0f, 64.0f, 16.0f}, tint(4), 20, 4);
    AppendTexture(out, s, kRoleButton, "varmo/file_select/options", {181.3333f, 202.0f, 64.0f, 16.0f}, tint(5), 20, 5);
    // Each rectangle is its button grown by 4 on every side: copy at 119.3333, 172 with size 64 by
    // 16 gives 115.3333, 168 with size 72 by 24. The order must match choices 3 to 5.
    static constexpr UiRect kButtonHighlights[] = {
        {115.3333f, 168.0f, 72.0f, 24.0f}, {239.3333f, 168.0f, 72.0f, 24.0f}, {177.3333f, 198.0f, 72.0f, 24.0f}};
    // Choice 1 gives the second file row, y = 91 - 4 = 87; choice 4 reads entry 1, the erase
    // button.
    const UiRect highlight = b <= 2 ? UiRect{87.3333f, kFileRowY[static_cast<std::size_t>(b)] - 4.0f, 72.0f, 24.0f}
                                    : kButtonHighlights[b - 3];
    AppendTexture(out, s, kRoleHighlight, "varmo/file_select/highlight", highlight, kVarmoActiveBlue, 30,
                  static_cast<std::uint32_t>(b));
}

void AppendNameEntry(const UiFrontendMenuContent& c, std::vector<UiPrimitive>& out) {
    if (!Verified(c.nameEntryControllerState) || c.nameEntryControllerState.value == 0) return;
    constexpr UiSubsystem s = UiSubsystem::NameEntry;
    AppendBackdropAndPanel(out, s);
    AppendTexture(out, s, kRoleNameEntry, "varmo/name_entry/title/name", {185.3333f, 18.0f, 56.0f, 16.0f}, kWhite, 10,
                  0);
    AppendTexture(out, s, kRoleNameEntry, "varmo/file_select/name_box", {159.3333f, 42.0f, 108.0f, 16.0f},
                  kVarmoActiveBlue, 10, 0);
    for (std::uint32_t i = 0; i < c.nameCharacters.size(); ++i) {
        // An unknown character leaves a gap; later ones keep their place, as x depends on i alone:
        // i = 3 gives 165.3333 + 36 = 201.3333.
        if (!Verified(c.nameCharacters[i])) continue;
        AppendGlyph(out, c.nameCharacters[i].value, {165.3333f + 12.0f * static_cast<float>(i), 43.0f, 14.0f, 14.0f},
                    kWhite, i);
    }

    const bool pageKnown = Verified(c.nameEntryKeyboardPage);
    // Page 4 replaces the keyboard with the confirmation prompt, hence the early return at the end
    // of this block.
    if (pageKnown && c.nameEntryKeyboardPage.value == 4) {
        AppendTexture(out, s, kRoleNameEntry, "varmo/name_entry/confirm/prompt", {149.3333f, 90.0f, 128.0f, 16.0f},
                      kWhite, 20, 0);
        // An unknown choice sits on quit, the harmless answer.
        const bool quit = !Verified(c.nameEntryConfirmationChoice) || Signed(c.nameEntryConfirmationChoice.value) <= 0;
        AppendTexture(out, s, kRoleButton, "varmo/name_entry/confirm/yes", {117.3333f, 126.0f, 64.0f, 16.0f},
                      quit ? kVarmoInactiveGray : kVarmoActiveBlue, 20, 0);
        AppendTexture(out, s, kRoleButton, "varmo/name_entry/confirm/quit", {245.3333f, 126.0f, 64.0f, 16.0f},
                      quit ? kVarmoActiveBlue : kVarmoInactiveGray, 20, 1);
        AppendTexture(out, s, kRoleHighlight, "varmo/file_select/highlight",
                      {quit ? 241.3333f : 113.3333f, 122.0f, 72.0f, 24.0f}, kVarmoActiveBlue, 30, quit ? 1 : 0);
        return;
    }

    UiNameEntryLocalizedAlphabet alphabet = UiNameEntryLocalizedAlphabet::Lowercase;
    // Page 3 takes precedence over nameEntry_20. Otherwise only 1 and 2 are cast, so those
    // enumerator values must stay in step with the state; anything else leaves the lowercase set.
    if (pageKnown && c.nameEntryKeyboardPage.value == 3) {
        alphabet = UiNameEntryLocalizedAlphabet::European;
    } else if (Verified(c.nameEntry_20) && (c.nameEntry_20.value == 1 || c.nameEntry_20.value == 2)) {
        alphabet = static_cast<UiNameEntryLocalizedAlphabet>(c.nameEntry_20.value);
    }
    const std::u16string_view glyphs = TavroNameEntryLocalizedAlphabetResource(alphabet).characters;
    const bool cursorKnown = Verified(c.nameEntryCursorColumn) && Verified(c.nameEntryCursorRow);
    // Column and row are read even when unknown, so each use must stay behind cursorKnown.
    const std::int32_t column = Signed(c.nameEntryCursorColumn.value);
    const std::int32_t row = Signed(c.nameEntryCursorRow.value);
    for (int r = 0; r < 5; ++r) {
        const int n = kLatinRowCounts[static_cast<std::size_t>(r)];
        const int start = kLatinRowStarts[static_cast<std::size_t>(r)];
        const float y = kNameEntryRowY[static_cast<std::size_t>(r)];
        for (int f = 0; f < n; ++f) {
            const auto j = static_cast<std::size_t>(start + f);
            // An alphabet with fewer than 47 characters ends the keyboard early instead of reading
            // past its end.
            if (j >= glyphs.size()) break;
            // Centres the row: n glyphs at a pitch of 18, the last 14 wide. For n = 12 the span is
            // 212 and the first x is (426.6667 - 212) / 2 = 107.3333.
            const float x =
                18.0f * static_cast<float>(f) + (kCanvasWidth - (18.0f * static_cast<float>(n - 1) + 14.0f)) / 2.0f;
            const auto index = static_cast<std::uint32_t>(j);
            AppendGlyph(out, static_cast<std::uint16_t>(glyphs[j]), {x, y, 14.0f, 14.0f}, kWhite, index);
            // In the last row column 0 matches f = 3, since 3 - 3 = 0; that is glyph 38 + 3 = 41.
            if (cursorKnown && row == r && f + kLatinRowMinimumColumns[static_cast<std::size_t>(r)] == column) {
                AppendTexture(out, s, kRoleHighlight, "varmo/name_entry/highlight/character",
                              {x - 5.0f, y - 5.0f, 24.0f, 24.0f}, kVarmoActiveBlue, 30, index);
            }
        }
    }
    AppendTexture(out, s, kRoleButton, "varmo/name_entry/backspace", {327.3333f, 103.0f, 28.0f, 16.0f}, kWhite, 20, 0);
    AppendTexture(out, s, kRoleButton, "varmo/name_entry/end", {311.3333f, 188.0f, 44.0f, 16.0f}, kWhite, 20, 0);
    if (!cursorKnown) return;
    // These columns lie one past the last glyph: row 1 has columns 0 to 9 and row 2 has 0 to 8.
    // Both positions mean the backspace button.
    if ((row == 1 && column == 10) || (row == 2 && column == 9)) {
        AppendTexture(out, s, kRoleHighlight, "varmo/name_entry/highlight/small", {321.3333f, 99.0f, 40.0f, 24.0f},
                      kVarmoActiveBlue, 30, 0);
    } else if (row >= 5) {
        // Any row below the five glyph rows selects the end button, whatever the column.
        AppendTexture(out, s, kRoleHighlight, "varmo/name_entry/highlight/medium", {305.3333f, 184.0f, 56.0f, 24.0f},
                      kVarmoActiveBlue, 30, 0);
    }
}

// When the source is unknown, only the flag drops; the value keeps the last known reading, so read
// it together with its flag.
template <typename T>
void Take(const UiContentValue<T>& source, bool& known, std::int32_t& value) {
    known = Verified(source);
    if (known) value = static_cast<std::int32_t>(source.value);
}

TavroHudTextureSources InitialHudTextureSources() {
    return {{0, 0, "tavro/native/pause_shared/pause_top_page"},
            {0, 0, "tavro/native/pause_shared/item_icons"},
            {0, 0, "tavro/native/pause_shared/number_glyphs"}};
}

}  // namespace

// The catalog is built from the hudTextureSources_ member, which must therefore stay declared
// before hudAssetCatalog_: members initialise in declaration order. The build count starts at 1
// for this first build.
VarmoIntegratedUiRuntime::VarmoIntegratedUiRuntime()
    : profile_(BuildTavroNativeUiProfile()),
      hudTextureSources_(InitialHudTextureSources()),
      hudAssetCatalog_(BuildVerifiedTavroHudAssetCatalog(hudTextureSources_)),
      hudLayout_(BuildCanonicalVarmoGameplayHudLayout()),
      hudAssetCatalogBuilds_(1) {
    profile_.id = "varmo-integrated-shadow";
}

UiFramePlan VarmoIntegratedUiRuntime::PlanFrame(UiSubsystem subsystem) const {
    return BuildFramePlan(profile_, subsystem);
}

// Counters grow by at most one per call, while the other fields describe the latest state.
void VarmoIntegratedUiRuntime::ObserveState(const UiBackendStateView& view) {
    const UiFrontendMenuContent c = BuildTavroUiFrontendMenuContent(view.state);
    VarmoIntegratedUiRuntimeStats& s = stats_;
    ++s.observed_states;
    Take(c.selectedSlot, s.selected_slot_known, s.selected_slot);
    Take(c.controllerState, s.controller_state_known, s.controller_state);
    if (s.controller_state_known) {
        // The known count needs the slot as well, the active count only a nonzero controller
        // state, so active can exceed known.
        if (s.selected_slot_known) ++s.known_file_select_states;
        if (s.controller_state != 0) ++s.active_file_select_states;
    }
    Take(c.nameEntryControllerState, s.name_entry_controller_state_known, s.name_entry_controller_state);
    Take(c.nameEntryKeyboardPage, s.name_entry_keyboard_page_known, s.name_entry_keyboard_page);
    Take(c.nameEntryLength, s.name_entry_length_known, s.name_entry_length);
    Take(c.nameEntryActionChoice, s.name_entry_action_choice_known, s.name_entry_action_choice);
    Take(c.nameEntryConfirmationChoice, s.name_entry_confirmation_choice_known, s.name_entry_confirmation_choice);
    Take(c.nameEntrySaveCommitTimer, s.name_entry_save_commit_timer_known, s.name_entry_save_commit_timer);
    // Column and row are taken as a pair: if either is unknown, both keep their previous values.
    s.name_entry_cursor_known = Verified(c.nameEntryCursorColumn) && Verified(c.nameEntryCursorRow);
    if (s.name_entry_cursor_known) {
        s.name_entry_cursor_column = Signed(c.nameEntryCursorColumn.value);
        s.name_entry_cursor_row = Signed(c.nameEntryCursorRow.value);
    }
    if (s.name_entry_controller_state_known) {
        ++s.known_name_entry_states;
        if (s.name_entry_controller_state != 0) ++s.active_name_entry_states;
    }
}

// Subsystems without a case append nothing. The build statistics returned by the HUD function are
// not kept.
void VarmoIntegratedUiRuntime::AppendPresentation(UiSubsystem subsystem, const UiBackendStateView& view,
                                                  std::vector<UiPrimitive>& out) const {
    switch (subsystem) {
    case UiSubsystem::GameplayHud:
        AppendVarmoGameplayHudPresentation(BuildTavroUiHudContent(view.state), hudAssetCatalog_, hudLayout_, out);
        break;
    case UiSubsystem::FileSelect:
        AppendFileSelect(BuildTavroUiFrontendMenuContent(view.state), out);
        break;
    case UiSubsystem::NameEntry:
        AppendNameEntry(BuildTavroUiFrontendMenuContent(view.state), out);
        break;
    default:
        break;
    }
}

void VarmoIntegratedUiRuntime::SetHudTextureSources(TavroHudTextureSources sources) {
    // Equal sources leave the catalog and its build count untouched, so repeating a call with the
    // same sources costs one comparison.
    if (sources == hudTextureSources_) return;
    // The member is replaced first because the rebuild reads it; the parameter is moved from here
    // on.
    hudTextureSources_ = std::move(sources);
    hudAssetCatalog_ = BuildVerifiedTavroHudAssetCatalog(hudTextureSources_);
    ++hudAssetCatalogBuilds_;
}

}  // namespace tavro::ui
