/*
 * Decides how the pause screen is handled each frame and adjusts the guest objects behind it. A
 * read step snapshots the controller pointer and its phase; the resolve step combines that
 * snapshot with a state kept between calls to choose an action and, once latched, fade the
 * controller in over 20 calls. Separate functions shift two alternate renderers from remembered
 * base positions, and hide four renderers and bring back their visibility. Guest writes follow a
 * pass that checks the target addresses.
 */
#include "tavro_native/ui/topscreen_pause_controller.h"

#include <bit>

#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/ui/topscreen_hud_guest_words.h"

namespace TavroNativeGame {

namespace {

constexpr std::uint32_t kPauseControllerWord = 0x50BB50;
constexpr std::uint32_t kFadeFloats[14] = {0x54,  0x90,  0xCC,  0x108, 0x234, 0x270, 0x2AC,
                                           0x2E8, 0x324, 0x360, 0x39C, 0x3D8, 0x414, 0x450};
// These offsets hold pointers to other objects, and the fade value goes into those objects, not
// into the controller.
constexpr std::uint32_t kColourAddresses[2] = {0x5C4, 0x5C8};
constexpr std::uint32_t kColourFade = 0xFC;
constexpr std::uint32_t kVisibility = 0x6C;
constexpr std::uint32_t kPositionX = 0x80;
constexpr std::uint32_t kPositionY = 0x84;
// Entries 1 and 3 are the two renderer words that the positioning function reads.
constexpr std::uint32_t kAlternateWords[4] = {0x5C4CD4, 0x5C4CD8, 0x5C4CDC, 0x5C4CE0};

using topscreen_hud::Fail;

bool ReadFloat(NativeA32Memory& memory, std::uint32_t address, float* out) {
    std::uint32_t bits = 0;
    if (!memory.Read32(address, &bits)) return false;
    *out = std::bit_cast<float>(bits);
    return true;
}

bool WriteFloat(NativeA32Memory& memory, std::uint32_t address, float value) {
    return memory.Write32(address, std::bit_cast<std::uint32_t>(value));
}

}  // namespace

// Fills a local copy and assigns it only at the end, so a failed read leaves the caller's inputs
// as they were.
bool ReadTopScreenPauseControllerInputs(NativeA32Memory& memory, TopScreenPauseControllerInputs* out,
                                        std::string* error) {
    if (out == nullptr) return Fail(error, "missing TopScreen pause-controller inputs");
    TopScreenPauseControllerInputs read;
    if (!ReadTopScreenPauseDrawInputs(memory, &read.inputs, nullptr) ||
        !memory.Read32(kPauseControllerWord, &read.pause_controller)) {
        return Fail(error, "cannot read TopScreen pause-controller state");
    }
    // A zero pointer is a valid state, not an error: the phase is not read and the call still
    // succeeds.
    if (read.pause_controller != 0 && !memory.Read8(read.pause_controller + 4, &read.renderer_phase)) {
        return Fail(error, "cannot read TopScreen pause renderer phase");
    }
    *out = read;
    return true;
}

// The tests run from strongest to weakest: scene mode 7 first, then an inactive route, a missing
// controller, the phase before the latch, and last the fade. The latch is updated ahead of them
// all, so it stays current even when an early case returns.
bool ResolveTopScreenPauseController(NativeA32Memory& memory, const TopScreenPauseControllerInputs& inputs,
                                     bool route_active, TopScreenPauseControllerState* state,
                                     TopScreenPauseControllerAction* action, std::string* error) {
    if (state == nullptr || action == nullptr) return Fail(error, "missing TopScreen pause-controller output");
    if (route_active) {
        // Once phase 8 has been seen, the latch holds while the route is active, even if the phase
        // changes again. Leaving the route clears it along with the fade count, so the next visit
        // fades from the start.
        if (state->routed_latch == 0 && inputs.pause_controller != 0 && inputs.renderer_phase == 8) {
            state->routed_latch = 1;
        }
    } else {
        state->routed_latch = 0;
        state->fade_count = 0;
    }
    if (inputs.inputs.has_scene && inputs.inputs.scene_mode == 7) {
        action->value = 1;
        return true;
    }
    if (!route_active) {
        action->value = UseTopScreenAlternatePauseViewport(inputs.inputs) ? 2 : 0;
        return true;
    }
    if (inputs.pause_controller == 0) {
        action->value = 1;
        return true;
    }
    if (state->routed_latch == 0) {
        // Before the latch is set, only phases 1 and 2 give action 0.
        action->value = (inputs.renderer_phase == 1 || inputs.renderer_phase == 2) ? 0 : 1;
        return true;
    }
    // The twentieth call has already written the final value, so later ones return the same action
    // without touching guest memory.
    if (state->fade_count > 19) {
        action->value = 1;
        return true;
    }
    ++state->fade_count;
    const std::uint32_t controller = inputs.pause_controller;
    // Every target is checked before any is written, so an unwritable field cannot leave the
    // controller partly faded.
    for (std::uint32_t offset : kFadeFloats) {
        if (!memory.IsWritable(controller + offset, 4)) return Fail(error, "cannot preflight TopScreen controller fade field");
    }
    std::uint32_t colours[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        if (!memory.Read32(controller + kColourAddresses[i], &colours[i]) ||
            (colours[i] != 0 && !memory.IsWritable(colours[i] + kColourFade, 4))) {
            return Fail(error, "cannot preflight TopScreen controller color fade");
        }
    }
    // The count runs from 1 to 20, so the first write is 0.05, the tenth 0.5 and the last about 1.
    const float value = static_cast<float>(state->fade_count) * 0.05f;
    for (std::uint32_t offset : kFadeFloats) {
        if (!WriteFloat(memory, controller + offset, value)) return Fail(error, "cannot write TopScreen controller fade field");
    }
    for (std::uint32_t colour : colours) {
        if (colour != 0 && !WriteFloat(memory, colour + kColourFade, value)) {
            return Fail(error, "cannot write TopScreen controller color fade");
        }
    }
    action->value = 1;
    return true;
}

// Writes shifted positions for both renderers and reports which of them are visible. The state
// must persist between calls, as it holds the base positions the shift starts from.
bool PrepareTopScreenPauseAlternateRenderers(NativeA32Memory& memory, TopScreenPauseControllerState* state,
                                             std::array<std::uint32_t, 2>* visible_renderers, std::string* error) {
    if (state == nullptr || visible_renderers == nullptr) return Fail(error, "missing TopScreen alternate-renderer output");
    std::uint32_t renderers[2] = {0, 0};
    if (!memory.Read32(0x5C4CD8, &renderers[0]) || !memory.Read32(0x5C4CE0, &renderers[1])) {
        return Fail(error, "cannot read TopScreen alternate renderer");
    }
    // Positions are captured only the first time or when a pointer changes. Reading them on every
    // call would pick up the values written below, and the shift would add up: 100, 145, 190.
    if (!state->positions_captured || state->captured_renderers[0] != renderers[0] ||
        state->captured_renderers[1] != renderers[1]) {
        float x[2] = {0.0f, 0.0f};
        float y[2] = {0.0f, 0.0f};
        for (int i = 0; i < 2; ++i) {
            if (renderers[i] == 0) continue;
            if (!ReadFloat(memory, renderers[i] + kPositionX, &x[i]) ||
                !ReadFloat(memory, renderers[i] + kPositionY, &y[i])) {
                return Fail(error, "cannot capture TopScreen alternate renderer position");
            }
        }
        state->first_x = x[0];
        state->first_y = y[0];
        state->second_x = x[1];
        state->second_y = y[1];
        state->captured_renderers[0] = renderers[0];
        state->captured_renderers[1] = renderers[1];
        state->positions_captured = true;
    }
    for (std::uint32_t renderer : renderers) {
        // Eight bytes cover both floats, since y directly follows x.
        if (renderer != 0 && !memory.IsWritable(renderer + kPositionX, 8)) {
            return Fail(error, "cannot preflight TopScreen alternate renderer position");
        }
    }
    *visible_renderers = {0, 0};
    // Computed from the captured base, so repeated calls with the same renderers write the same
    // target.
    const float targetX[2] = {state->first_x + 45.0f, state->second_x - 25.0f};
    const float targetY[2] = {state->first_y - 6.0f, state->second_y - 6.0f};
    for (int i = 0; i < 2; ++i) {
        if (renderers[i] == 0) continue;
        std::uint8_t visible = 0;
        if (!WriteFloat(memory, renderers[i] + kPositionX, targetX[i]) ||
            !WriteFloat(memory, renderers[i] + kPositionY, targetY[i]) ||
            !memory.Read8(renderers[i] + kVisibility, &visible)) {
            return Fail(error, "cannot prepare TopScreen alternate renderer");
        }
        // A hidden renderer is still moved, but its output entry stays 0, the same as for a
        // missing one.
        if (visible != 0) (*visible_renderers)[i] = renderers[i];
    }
    return true;
}

// Saves four visibility bytes and then clears them. Nothing is written until every renderer
// present has been read and checked, and the caller's record is filled only after all writes
// succeed.
bool BeginTopScreenAlternateRendererSuppression(NativeA32Memory& memory, TopScreenAlternateRendererState* out,
                                                std::string* error) {
    if (out == nullptr) return Fail(error, "missing alternate renderer-state output");
    TopScreenAlternateRendererState saved;
    std::uint32_t renderers[4] = {};
    for (int i = 0; i < 4; ++i) {
        if (!memory.Read32(kAlternateWords[i], &renderers[i])) return Fail(error, "cannot read alternate renderer pointer");
        // An empty slot keeps its default saved byte, which is not used as long as the slot is
        // empty at restore time.
        if (renderers[i] == 0) continue;
        if (!memory.Read8(renderers[i] + kVisibility, &saved.saved_visibility[i]) ||
            !memory.IsWritable(renderers[i] + kVisibility, 1)) {
            return Fail(error, "cannot preflight alternate renderer");
        }
    }
    for (std::uint32_t renderer : renderers) {
        if (renderer != 0 && !memory.Write8(renderer + kVisibility, 0)) return Fail(error, "cannot suppress alternate renderer");
    }
    *out = saved;
    return true;
}

// Reads the four pointers again, because the record holds only visibility bytes. Each byte is
// matched to its renderer by slot number, so both functions must go through the words in the same
// order.
bool EndTopScreenAlternateRendererSuppression(NativeA32Memory& memory, const TopScreenAlternateRendererState& saved,
                                              std::string* error) {
    std::uint32_t renderers[4] = {};
    for (int i = 0; i < 4; ++i) {
        if (!memory.Read32(kAlternateWords[i], &renderers[i]) ||
            (renderers[i] != 0 && !memory.IsWritable(renderers[i] + kVisibility, 1))) {
            return Fail(error, "cannot preflight alternate renderer restore");
        }
    }
    for (int i = 0; i < 4; ++i) {
        if (renderers[i] != 0 && !memory.Write8(renderers[i] + kVisibility, saved.saved_visibility[i])) {
            return Fail(error, "cannot restore alternate renderer");
        }
    }
    return true;
}

}  // namespace TavroNativeGame
