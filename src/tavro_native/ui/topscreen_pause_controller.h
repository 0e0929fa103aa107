#pragma once

// The title's pause controller on the main screen: its fade-in while the pause is routed there, and
// its two alternate renderers, moved to their main-screen places or switched off around a native draw.

#include <array>
#include <cstdint>
#include <string>

#include "tavro_native/ui/topscreen_pause_draw_inputs.h"

namespace TavroNativeGame {

class NativeA32Memory;

struct TopScreenPauseControllerInputs {
    TopScreenPauseDrawInputs inputs;
    std::uint32_t pause_controller = 0;  // guest address, 0 when none
    std::uint8_t renderer_phase = 0;     // 0 when there is no controller
};

struct TopScreenPauseControllerState {
    std::uint8_t routed_latch = 0;
    std::int32_t fade_count = 0;
    bool positions_captured = false;
    std::uint32_t captured_renderers[2]{};
    float first_x = 0.0f;
    float second_x = 0.0f;
    float first_y = 0.0f;
    float second_y = 0.0f;
};

// 0: the title's pause-controller draw runs; 1: it is skipped; 2: it runs and the caller then starts
// its alternate-renderer sequence.
struct TopScreenPauseControllerAction {
    std::uint8_t value = 0;
};

struct TopScreenAlternateRendererState {
    std::uint8_t saved_visibility[4]{};
};

bool ReadTopScreenPauseControllerInputs(NativeA32Memory& memory, TopScreenPauseControllerInputs* out,
                                        std::string* error);
bool ResolveTopScreenPauseController(NativeA32Memory& memory, const TopScreenPauseControllerInputs& inputs,
                                     bool route_active, TopScreenPauseControllerState* state,
                                     TopScreenPauseControllerAction* action, std::string* error);
bool PrepareTopScreenPauseAlternateRenderers(NativeA32Memory& memory, TopScreenPauseControllerState* state,
                                             std::array<std::uint32_t, 2>* visible_renderers, std::string* error);
bool BeginTopScreenAlternateRendererSuppression(NativeA32Memory& memory, TopScreenAlternateRendererState* out,
                                                std::string* error);
bool EndTopScreenAlternateRendererSuppression(NativeA32Memory& memory, const TopScreenAlternateRendererState& saved,
                                              std::string* error);

}  // namespace TavroNativeGame
