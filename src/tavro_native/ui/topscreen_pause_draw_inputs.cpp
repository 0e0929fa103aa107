/*
 * Copies the guest words that describe pause and scene state into plain structs, so later
 * decisions work on one set of values without touching guest memory. The page-redraw reader builds
 * on the base reader and adds two guest values and the caller's latch. The predicates look only at
 * the snapshot passed in; the transition latch carries state from one snapshot to the next and is
 * held by the caller.
 */
#include "tavro_native/ui/topscreen_pause_draw_inputs.h"

#include "tavro_native/guest/memory/native_a32_memory.h"

namespace TavroNativeGame {

namespace {

void SetError(std::string* error, const char* message) {
    if (error != nullptr) *error = message;
}

// Keeps a message that is already there, so the page-redraw reader does not replace the more
// specific one set by the base reader.
void SetErrorIfEmpty(std::string* error, const char* message) {
    if (error != nullptr && error->empty()) *error = message;
}

}  // namespace

bool ReadTopScreenPauseDrawInputs(NativeA32Memory& memory, TopScreenPauseDrawInputs* out, std::string* error) {
    if (out == nullptr) {
        SetError(error, "missing TopScreen pause input output");
        return false;
    }
    std::uint32_t playState = 0;
    std::uint32_t runtimeMode = 0;
    std::uint32_t cutscene = 0;
    std::uint32_t transition = 0;
    if (!memory.Read32(kTopScreenPlayStateWord, &playState) || !memory.Read32(kTopScreenRuntimeModeWord, &runtimeMode) ||
        !memory.Read32(0x587960, &cutscene) || !memory.Read32(0x5C4344, &transition)) {
        SetErrorIfEmpty(error, "cannot read TopScreen pause routing state");
        return false;
    }
    std::uint8_t ready = 0;
    std::uint8_t visible = 0;
    std::uint8_t override = 0;
    if (!memory.Read8(0x5C3F61, &ready) || !memory.Read8(0x5C3F62, &visible) || !memory.Read8(0x5C3F65, &override)) {
        SetError(error, "cannot read TopScreen pause byte state");
        return false;
    }
    // Filled locally and copied out only after the last read, so a failure part-way never hands
    // over a mixed snapshot.
    TopScreenPauseDrawInputs inputs;
    inputs.has_scene = playState != 0;
    // The play-state word is the base address for these reads; when it is 0 they are skipped and
    // mode, variant and sequence stay 0.
    if (inputs.has_scene) {
        if (!memory.Read8(playState + 0x100, &inputs.scene_mode) ||
            !memory.Read8(playState + 0x101, &inputs.scene_variant) ||
            !memory.Read16(playState + 0x318C, &inputs.scene_sequence)) {
            SetError(error, "cannot read TopScreen pause scene state");
            return false;
        }
    }
    inputs.runtime_mode = runtimeMode;
    inputs.cutscene_index = cutscene;
    // The word is tested as signed: 0 counts as an active transition, 0xFFFFFFFF (-1) does not.
    inputs.native_transition_active = static_cast<std::int32_t>(transition) >= 0;
    inputs.alternate_path_ready = ready != 0;
    inputs.alternate_path_visible = visible != 0;
    inputs.suppression_override = override != 0;
    // Entries pair up by index with kTabWords, so both lists must keep the same order. Only these
    // four pages feed any_page_gate_active; the selector and touch-button words do not.
    std::uint32_t* const tabs[] = {&inputs.gear_state, &inputs.items_state, &inputs.dungeon_map_state,
                                   &inputs.system_state};
    constexpr std::uint32_t kTabWords[] = {kTopScreenGearStateWord, kTopScreenItemsStateWord,
                                           kTopScreenDungeonMapStateWord, kTopScreenSystemStateWord};
    for (int i = 0; i < 4; ++i) {
        if (!memory.Read32(kTabWords[i], tabs[i])) {
            SetError(error, "cannot read TopScreen pause page gates");
            return false;
        }
        inputs.any_page_gate_active = inputs.any_page_gate_active || *tabs[i] != 0;
    }
    if (!memory.Read32(kTopScreenSelectorStateWord, &inputs.selector_state) ||
        !memory.Read32(kTopScreenTouchButtonStateWord, &inputs.touch_button_state)) {
        SetError(error, "cannot read TopScreen pause page gates");
        return false;
    }
    *out = inputs;
    return true;
}

bool ReadTopScreenPausePageRedrawInputs(NativeA32Memory& memory, bool runtime_scene_latch,
                                        TopScreenPausePageRedrawInputs* out, std::string* error) {
    if (out == nullptr) {
        SetError(error, "missing TopScreen pause page-redraw output");
        return false;
    }
    TopScreenPausePageRedrawInputs read;
    if (!ReadTopScreenPauseDrawInputs(memory, &read.inputs, error)) {
        SetErrorIfEmpty(error, "cannot read TopScreen pause page-redraw state");
        return false;
    }
    std::uint16_t gate = 0;
    if (!memory.Read16(0x58799C, &gate) || !memory.Read32(0x5093F8, &read.redraw_busy)) {
        SetErrorIfEmpty(error, "cannot read TopScreen pause page-redraw state");
        return false;
    }
    // Reinterpreted as signed, so 0xFFFF is stored as -1.
    read.redraw_gate = static_cast<std::int16_t>(gate);
    read.runtime_scene_latch = runtime_scene_latch;
    *out = read;
    return true;
}

bool ReadTopScreenItemDescriptionInputs(NativeA32Memory& memory, TopScreenItemDescriptionInputs* out) {
    if (out == nullptr) return false;
    // Reading stops at the first failure and the fields after it keep what the caller had there,
    // so the struct is complete only on true.
    return memory.Read32(kTopScreenItemsStateWord, &out->items_state) &&
           memory.Read32(kTopScreenGearStateWord, &out->gear_state) &&
           memory.Read32(kTopScreenSystemStateWord, &out->system_state) &&
           memory.Read32(kTopScreenTouchButtonStateWord, &out->touch_button_state) &&
           memory.Read32(0x506774, &out->items_position) && memory.Read32(0x50448C, &out->gear_position);
}

bool IsTopScreenTitleDemo(const TopScreenPauseDrawInputs& inputs) {
    // The cutscene value is compared as a full 32-bit word: 0xFFF3 matches, a sign-extended
    // 0xFFFFFFF3 does not.
    return inputs.has_scene && inputs.scene_mode == 3 && (inputs.runtime_mode == 1 || inputs.runtime_mode == 2) &&
           inputs.cutscene_index == 0xFFF3;
}

// A running transition rules this out even when mode and variant match. Sequences 3 to 6 qualify;
// 2 and 7 do not.
bool IsTopScreenGameOverPresentation(const TopScreenPauseDrawInputs& inputs) {
    return !inputs.native_transition_active && inputs.has_scene && inputs.scene_mode == 3 &&
           inputs.scene_variant == 2 && inputs.scene_sequence >= 3 && inputs.scene_sequence <= 6;
}

// Tests the same runtime word and two bytes as ReadTopScreenFileSelectStripActive, so changing one
// gate alone would let the two disagree.
bool UseTopScreenAlternatePauseViewport(const TopScreenPauseDrawInputs& inputs) {
    return inputs.runtime_mode == 4 && inputs.has_scene && inputs.alternate_path_ready &&
           inputs.alternate_path_visible;
}

bool UseTopScreenSceneFiveViewport(const TopScreenPauseDrawInputs& inputs) {
    return inputs.has_scene && inputs.scene_mode == 5;
}

void UpdateTopScreenTransitionLatch(const TopScreenPauseDrawInputs& inputs, std::uint8_t& latch) {
    // Mode 3 never sets the latch by itself. Once a transition has set it, it stays 1 after the
    // transition ends in mode 3, until a call finds another mode or no scene.
    if (inputs.native_transition_active) {
        latch = 1;
    } else if (!(inputs.has_scene && inputs.scene_mode == 3)) {
        latch = 0;
    }
}

}  // namespace TavroNativeGame
