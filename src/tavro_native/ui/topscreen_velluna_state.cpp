/*
 * Reads the guest words that tell whether the title's song screen can be driven from the host, and
 * steps a browser through its twelve songs. ReadTopScreenVellunaState builds a snapshot, asking
 * ReadTopScreenVellunaUiActive to rule out the title's own interface, and Advance consumes it
 * together with the host buttons. The readers keep nothing between calls; the browser holds the
 * selection, repeat counter and guide visibility, and it counts calls as frames.
 */
#include "tavro_native/ui/topscreen_velluna_state.h"

#include "tavro_native/ui/topscreen_hud_guest_words.h"

namespace TavroNativeGame {

namespace {

using topscreen_hud::Fail;
using topscreen_hud::kPlayStateContext;
using topscreen_hud::ReadAt;

constexpr std::uint32_t kSongMode = 0x5093F8;
constexpr std::uint32_t kCursorColumn = 0x5093FC;
constexpr std::uint32_t kCursorRow = 0x509400;
constexpr std::uint32_t kBusy = 0x50941C;
constexpr std::uint32_t kBrowseMode = 12;
// Held steps once at once, again after 12 frames, then every 5.
constexpr std::uint32_t kRepeatDelay = 12;
// Restarting at 7 rather than 0 leaves five more held frames before the counter reaches 12 again.
constexpr std::uint32_t kRepeatRestart = 7;

}  // namespace

bool ReadTopScreenVellunaUiActive(NativeA32Memory& memory, bool* out, std::string* error) {
    if (out == nullptr) return Fail(error, "missing TopScreen Velluna UI output");
    std::uint32_t context = 0;
    if (!memory.Read32(kPlayStateContext, &context)) return Fail(error, "cannot read TopScreen Velluna scene owner");
    if (context == 0) {
        *out = false;
        return true;
    }
    std::uint16_t ui = 0;
    std::uint32_t player = 0;
    if (!ReadAt(memory, context, 0x2B82, &ui) || !ReadAt(memory, context, 0x20AC, &player)) {
        return Fail(error, "cannot read TopScreen Velluna UI state");
    }
    // Any value but 255 settles the answer before the player flags or the action are considered.
    if (ui != 255) {
        *out = true;
        return true;
    }
    if (player != 0) {
        std::uint32_t flags = 0;
        if (!ReadAt(memory, player, 0x1714, &flags)) return Fail(error, "cannot read TopScreen Velluna state flags");
        if ((flags & (1u << 24)) != 0) {
            *out = true;
            return true;
        }
    }
    std::uint16_t action = 0;
    if (!ReadAt(memory, context, 0x2B80, &action)) return Fail(error, "cannot read TopScreen Velluna action");
    *out = action >= 2;
    return true;
}

bool ReadTopScreenVellunaState(NativeA32Memory& memory, TopScreenVellunaState* state) {
    if (state == nullptr) return false;
    *state = {};
    std::uint32_t context = 0, busy = 0, column = 0, row = 0;
    if (!memory.Read32(kPlayStateContext, &context) || !memory.Read32(kSongMode, &state->mode) ||
        !memory.Read32(kBusy, &busy) || !memory.Read32(kCursorColumn, &column) || !memory.Read32(kCursorRow, &row)) {
        return false;
    }
    if (context == 0) return true;
    std::uint8_t sceneMode = 0;
    bool titleUi = false;
    if (!ReadAt(memory, context, topscreen_hud::kSceneModeOffset, &sceneMode) ||
        !ReadTopScreenVellunaUiActive(memory, &titleUi, nullptr)) {
        return false;
    }
    // Column 2 of row 1 gives 2 + 4 * 1 = 6; a cursor outside the 4 by 3 grid falls back to the
    // last song, 11.
    state->song = column < 4 && row < 3 ? column + 4 * row : 11;
    state->active = !titleUi && state->mode != 0 && busy == 0 && sceneMode == 3;
    return true;
}

void TopScreenVellunaBrowser::Advance(const TopScreenVellunaState& state, bool previousHeld, bool nextHeld,
                                      bool previousPressed, bool nextPressed, bool togglePressed) {
    // Leaving browse mode forgets the selection and the repeat, but guide_hidden and pending_sound
    // survive.
    if (state.mode != kBrowseMode) {
        selection = -2;
        direction = 0;
        repeat = 0;
        return;
    }
    if (!state.active) return;
    if (togglePressed) {
        pending_sound = guide_hidden ? kTopScreenVellunaShowSound : kTopScreenVellunaHideSound;
        guide_hidden = !guide_hidden;
    }
    if (guide_hidden) return;
    const std::int32_t d = nextHeld ? 1 : (previousHeld ? -1 : 0);
    bool step = false;
    if (d == direction) {
        // A fresh press in an unchanged direction steps at once, which covers a release and new
        // press that fell between two calls.
        const bool pressed = nextHeld ? nextPressed : (previousHeld && previousPressed);
        if (d != 0 && !pressed) {
            ++repeat;
            if (repeat >= kRepeatDelay) {
                repeat = kRepeatRestart;
                step = true;
            }
        } else {
            repeat = 0;
            step = pressed;
        }
    } else {
        repeat = 0;
        // Letting go of a button also lands here; the held test below keeps that from moving the
        // selection.
        step = true;
    }
    direction = d;
    if (step && (previousHeld || nextHeld)) {
        if (selection < 0) {
            selection = nextHeld ? 0 : 11;
        } else {
            // Adding 12 keeps the remainder from going negative: one back from song 0 is (0 - 1 +
            // 12) % 12 = 11.
            selection = (selection + d + 12) % 12;
        }
    }
}

}  // namespace TavroNativeGame
