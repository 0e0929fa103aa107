#pragma once

// The title keeps drawing its "terminal" renderer (and its game-over screen) over a finished
// lower-screen scene; on the main screen it is faded out and hidden instead, and the controller's
// owner table is reconciled with the visible renderers.

#include <cstdint>
#include <string>

#include "tavro_native/ui/topscreen_pause_draw_inputs.h"

namespace TavroNativeGame {

class NativeA32Memory;

// Built by the caller.
struct TopScreenRendererVisibilityInputs {
    std::uint32_t controller = 0;  // guest address of the renderer controller object
    bool has_scene = false;
    std::uint8_t scene_mode = 0;
    std::uint32_t scene_state = 0;  // word at play state + 0x104
    std::uint16_t scene_sequence = 0;
    bool title_demo = false;
    bool runtime_scene_latch = false;
    bool native_transition_active = false;
    std::int16_t redraw_gate = 0;
};

// idle (both 0), waiting (delay 1 to 60), fading (step 1 to 24), hiding (step 24).
struct TopScreenRendererVisibilityRouteState {
    std::int32_t fade_step = 0;
    std::int32_t delay_calls = 0;
    bool conflict = false;
};

struct TopScreenRendererVisibilityAction {
    std::uint8_t routed = 0;  // 1: the title's visibility routine was replaced here
};

bool ResolveTopScreenRendererVisibilityRoute(NativeA32Memory& memory, const TopScreenRendererVisibilityInputs& inputs,
                                             TopScreenRendererVisibilityRouteState* state,
                                             TopScreenRendererVisibilityAction* action, std::string* error);
bool ReconcileAndHideTopScreenRenderer(NativeA32Memory& memory, std::uint32_t controller, bool reconcile,
                                       bool* conflict, std::string* error);
bool ApplyTopScreenRendererFade(NativeA32Memory& memory, std::int32_t step, std::string* error);
bool PrepareTopScreenGameOverDraw(NativeA32Memory& memory, std::uint32_t controller,
                                  const TopScreenPauseDrawInputs& inputs, bool skip,
                                  TopScreenRendererVisibilityRouteState* state, std::string* error);

}  // namespace TavroNativeGame
