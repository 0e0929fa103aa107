/*
 * Edits renderer objects in guest memory so that the terminal renderer of a finished scene waits,
 * fades and is then hidden. In scene mode 3 the caller's counters lead through a 60-call delay and
 * 24 fade steps before hiding starts; scene mode 7 hides at once when its scene state is 4. The
 * game-over entry feeds the same route with mode 3 inputs of its own and may first jump the
 * counters to their end. Fade and hide both check the addresses they will write before the first
 * write, so a failed check changes no guest memory. The counters must persist between calls.
 */
#include "tavro_native/ui/topscreen_pause_renderer_visibility.h"

#include <array>
#include <bit>

#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/ui/topscreen_hud_guest_words.h"

namespace TavroNativeGame {

namespace {

constexpr std::uint32_t kRendererVisibility = 0x6C;
// The owner table holds 256 words, so it ends at 0x6F8 + 0x400 = 0xAF8, where the renderer table
// begins. The terminal renderer word at 0x6FC therefore lies inside it, as owner entry 1.
constexpr std::uint32_t kOwnerTable = 0x6F8;
constexpr std::uint32_t kTerminalRenderer = 0x6FC;
constexpr std::uint32_t kRendererTable = 0xAF8;
constexpr std::uint32_t kSlots = 256;
constexpr std::uint32_t kFadeBytes[5] = {0xA0, 0xA1, 0xA2, 0xA3, 0xAF};
constexpr std::uint32_t kColourBlocks[2] = {0x64, 0x68};
constexpr std::uint32_t kColourFloats = 0xF0;

using topscreen_hud::Fail;

}  // namespace

// Works in two passes: the first reads, checks and queues the owner writes, the second performs
// them and then hides the terminal renderer. `conflict` may be null and is set only on success; a
// conflict does not stop the hide.
bool ReconcileAndHideTopScreenRenderer(NativeA32Memory& memory, std::uint32_t controller, bool reconcile,
                                       bool* conflict, std::string* error) {
    if (controller == 0) return Fail(error, "missing TopScreen renderer controller state");
    std::array<std::uint32_t, kSlots> queuedSlot{};
    std::array<std::uint32_t, kSlots> queuedValue{};
    std::uint32_t queued = 0;
    bool conflicted = false;
    if (reconcile) {
        for (std::uint32_t i = 0; i < kSlots; ++i) {
            std::uint32_t renderer = 0;
            if (!memory.Read32(controller + kRendererTable + 4 * i, &renderer)) {
                return Fail(error, "cannot read TopScreen renderer table");
            }
            if (renderer == 0) continue;
            std::uint8_t visible = 0;
            if (!memory.Read8(renderer + kRendererVisibility, &visible)) {
                return Fail(error, "cannot read TopScreen renderer visibility");
            }
            if (visible != 1) continue;
            const std::uint32_t ownerSlot = controller + kOwnerTable + 4 * i;
            std::uint32_t owner = 0;
            if (!memory.Read32(ownerSlot, &owner) || !memory.IsWritable(ownerSlot, 4)) {
                return Fail(error, "cannot preflight TopScreen renderer owner table");
            }
            // An empty slot, or one that already names this renderer, is queued; a slot naming a
            // different renderer keeps its owner and only raises the conflict.
            if (owner != 0 && owner != renderer) {
                conflicted = true;
                continue;
            }
            queuedSlot[queued] = ownerSlot;
            queuedValue[queued] = renderer;
            ++queued;
        }
    }
    // Read before the queued writes, because a write for entry 1 lands on this same word. The hide
    // below still acts on the renderer that was terminal on entry.
    std::uint32_t terminal = 0;
    if (!memory.Read32(controller + kTerminalRenderer, &terminal)) {
        return Fail(error, "cannot read TopScreen terminal renderer");
    }
    if (terminal != 0 && !memory.IsWritable(terminal + kRendererVisibility, 1)) {
        return Fail(error, "cannot preflight TopScreen terminal renderer");
    }
    for (std::uint32_t i = 0; i < queued; ++i) {
        if (!memory.Write32(queuedSlot[i], queuedValue[i])) return Fail(error, "cannot reconcile TopScreen renderer owner");
    }
    if (terminal != 0 && !memory.Write8(terminal + kRendererVisibility, 0)) {
        return Fail(error, "cannot hide TopScreen terminal renderer");
    }
    if (conflict != nullptr) *conflict = reconcile && conflicted;
    return true;
}

// Finds the controller through a guest global, not a parameter. A missing controller or terminal
// renderer, or a failed read of either pointer, counts as nothing to fade and returns true. `step`
// must be 0 to 24, or the factor leaves the range 0 to 1 and the byte no longer fits.
bool ApplyTopScreenRendererFade(NativeA32Memory& memory, std::int32_t step, std::string* error) {
    std::uint32_t controller = 0;
    std::uint32_t terminal = 0;
    if (!memory.Read32(0x5C588C, &controller) || controller == 0) return true;
    if (!memory.Read32(controller + kTerminalRenderer, &terminal) || terminal == 0) return true;
    for (std::uint32_t offset : kFadeBytes) {
        if (!memory.IsWritable(terminal + offset, 1)) return Fail(error, "cannot preflight TopScreen renderer byte fade");
    }
    std::uint32_t blocks[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
        if (!memory.Read32(terminal + kColourBlocks[i], &blocks[i])) {
            return Fail(error, "cannot read TopScreen renderer color blocks");
        }
    }
    for (std::uint32_t block : blocks) {
        if (block != 0 && !memory.IsWritable(block + kColourFloats, 16)) {
            return Fail(error, "cannot preflight TopScreen renderer float fade");
        }
    }
    // Falls linearly from 1 at step 0 to 0 at step 24. Step 6 gives 0.75 and byte 191 (191.25 cut
    // off); step 12 gives 0.5 and byte 127.
    const float f = static_cast<float>(step) / -24.0f + 1.0f;
    const auto byte = static_cast<std::uint8_t>(static_cast<std::int32_t>(255.0f * f));
    for (std::uint32_t offset : kFadeBytes) {
        if (!memory.Write8(terminal + offset, byte)) return Fail(error, "cannot write TopScreen renderer byte fade");
    }
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(f);
    for (std::uint32_t block : blocks) {
        if (block == 0) continue;
        for (std::uint32_t i = 0; i < 4; ++i) {
            if (!memory.Write32(block + kColourFloats + 4 * i, bits)) {
                return Fail(error, "cannot write TopScreen renderer float fade");
            }
        }
    }
    return true;
}

// From zeroed counters in scene mode 3, at sequence 4 or later, calls 1 to 60 only count the
// delay, calls 61 to 84 write fade steps 1 to 24, and from call 85 on the terminal renderer is
// hidden and `routed` becomes 1.
bool ResolveTopScreenRendererVisibilityRoute(NativeA32Memory& memory, const TopScreenRendererVisibilityInputs& inputs,
                                             TopScreenRendererVisibilityRouteState* state,
                                             TopScreenRendererVisibilityAction* action, std::string* error) {
    if (state == nullptr || action == nullptr) return Fail(error, "missing TopScreen renderer visibility output");
    action->routed = 0;
    if (inputs.controller == 0 || !inputs.has_scene || (inputs.scene_mode != 3 && inputs.scene_mode != 7)) return true;
    if (inputs.scene_mode == 3) {
        if (inputs.title_demo || inputs.runtime_scene_latch || inputs.native_transition_active ||
            (inputs.scene_sequence == 0 && inputs.redraw_gate > 0)) {
            state->fade_step = state->delay_calls = 0;
            return true;
        }
        state->conflict = false;
        if (inputs.scene_sequence <= 3) {
            state->fade_step = state->delay_calls = 0;
            return true;
        }
        if (state->fade_step > 23) {
            // Runs again on each call once the fade is done, so the renderer is hidden anew if
            // something showed it. Owner entries are filled only for sequences 4 to 6; from 7 on
            // only the hide remains.
            if (!ReconcileAndHideTopScreenRenderer(memory, inputs.controller, inputs.scene_sequence < 7,
                                                   &state->conflict, error)) {
                return false;
            }
            action->routed = 1;
            return true;
        }
        if (state->delay_calls > 59) {
            ++state->fade_step;
            return ApplyTopScreenRendererFade(memory, state->fade_step, error);
        }
        ++state->delay_calls;
        return true;
    }
    // Only mode 7 gets here. Outside state 4 it touches no guest memory, yet still reports
    // `routed`.
    if (inputs.scene_state != 4) {
        state->conflict = false;
        state->fade_step = state->delay_calls = 0;
        action->routed = 1;
        return true;
    }
    if (!ReconcileAndHideTopScreenRenderer(memory, inputs.controller, true, &state->conflict, error)) return false;
    action->routed = 1;
    return true;
}

bool PrepareTopScreenGameOverDraw(NativeA32Memory& memory, std::uint32_t controller,
                                  const TopScreenPauseDrawInputs& inputs, bool skip,
                                  TopScreenRendererVisibilityRouteState* state, std::string* error) {
    if (state == nullptr) return Fail(error, "missing TopScreen GameOver presentation state");
    const bool demoCutscene =
        (inputs.runtime_mode == 1 || inputs.runtime_mode == 2) && inputs.cutscene_index == 0xFFF3;
    if (!IsTopScreenGameOverPresentation(inputs) || skip || demoCutscene) {
        state->conflict = false;
        state->fade_step = state->delay_calls = 0;
        return true;
    }
    // A hidden terminal renderer together with a visible renderer that owns its slot is taken as a
    // sequence already past its fade. Setting 24 and 60 makes the route below hide at once instead
    // of repeating 84 calls of delay and fade. Below sequence 4 the route would reset the counters
    // anyway.
    if (controller != 0 && inputs.scene_sequence >= 4 && state->fade_step == 0 && state->delay_calls == 0) {
        std::uint32_t terminal = 0;
        std::uint8_t terminalVisible = 0;
        if (!memory.Read32(controller + kTerminalRenderer, &terminal) ||
            (terminal != 0 && !memory.Read8(terminal + kRendererVisibility, &terminalVisible))) {
            return Fail(error, "cannot read GameOver resume state");
        }
        if (terminal != 0 && terminalVisible == 0) {
            for (std::uint32_t i = 0; i < kSlots; ++i) {
                std::uint32_t renderer = 0;
                std::uint32_t owner = 0;
                if (!memory.Read32(controller + kRendererTable + 4 * i, &renderer) ||
                    !memory.Read32(controller + kOwnerTable + 4 * i, &owner)) {
                    return Fail(error, "cannot read GameOver resumed choices");
                }
                if (renderer == 0) continue;
                std::uint8_t visible = 0;
                if (!memory.Read8(renderer + kRendererVisibility, &visible)) {
                    return Fail(error, "cannot read GameOver resumed choices");
                }
                if (visible == 1 && renderer == owner) {
                    state->fade_step = 24;
                    state->delay_calls = 60;
                    break;
                }
            }
        }
    }
    // The fields left at their defaults keep the route's first reset test false, so the sequence
    // and the counters alone decide.
    TopScreenRendererVisibilityInputs route;
    route.controller = controller;
    route.has_scene = true;
    route.scene_mode = 3;
    route.scene_sequence = inputs.scene_sequence;
    TopScreenRendererVisibilityAction discarded;
    return ResolveTopScreenRendererVisibilityRoute(memory, route, state, &discarded, error);
}

}  // namespace TavroNativeGame
