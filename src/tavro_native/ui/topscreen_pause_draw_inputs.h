#pragma once

// One snapshot of the title's pause and scene words, the page-redraw and item-description extensions
// of it, and the predicates the pause decisions share. Readers never throw; they leave their output
// unchanged on failure (except the item-description reader, which stores what it read).

#include <cstdint>
#include <string>

namespace TavroNativeGame {

class NativeA32Memory;

struct TopScreenPauseDrawInputs {
    bool has_scene = false;
    std::uint8_t scene_mode = 0;
    std::uint8_t scene_variant = 0;
    std::uint16_t scene_sequence = 0;
    std::uint32_t runtime_mode = 0;
    std::uint32_t cutscene_index = 0;
    bool native_transition_active = false;
    bool alternate_path_ready = false;
    bool alternate_path_visible = false;
    bool suppression_override = false;
    bool any_page_gate_active = false;
    std::uint32_t gear_state = 0;        // tab 2
    std::uint32_t items_state = 0;       // tab 1
    std::uint32_t dungeon_map_state = 0; // tab 3
    std::uint32_t system_state = 0;      // tab 4
    std::uint32_t selector_state = 0;
    std::uint32_t touch_button_state = 0;

    bool operator==(const TopScreenPauseDrawInputs&) const = default;
};

static_assert(sizeof(TopScreenPauseDrawInputs) == 48);

struct TopScreenPausePageRedrawInputs {
    TopScreenPauseDrawInputs inputs;
    std::int16_t redraw_gate = 0;
    std::uint32_t redraw_busy = 0;
    bool runtime_scene_latch = false;
};

struct TopScreenItemDescriptionInputs {
    std::uint32_t items_state = 0;
    std::uint32_t gear_state = 0;
    std::uint32_t system_state = 0;
    std::uint32_t touch_button_state = 0;
    std::uint32_t items_position = 0;
    std::uint32_t gear_position = 0;
};

// Guest addresses of the pause words.
inline constexpr std::uint32_t kTopScreenPlayStateWord = 0x5043E0;
inline constexpr std::uint32_t kTopScreenGearStateWord = 0x504484;
inline constexpr std::uint32_t kTopScreenItemsStateWord = 0x50672C;
inline constexpr std::uint32_t kTopScreenDungeonMapStateWord = 0x506CE8;
inline constexpr std::uint32_t kTopScreenSystemStateWord = 0x50A530;
inline constexpr std::uint32_t kTopScreenSelectorStateWord = 0x5043F4;
inline constexpr std::uint32_t kTopScreenTouchButtonStateWord = 0x50AF68;
inline constexpr std::uint32_t kTopScreenRuntimeModeWord = 0x588E3C;
inline constexpr std::uint32_t kTopScreenWideLayoutWord = 0x4FDABC;

bool ReadTopScreenPauseDrawInputs(NativeA32Memory& memory, TopScreenPauseDrawInputs* out, std::string* error);
bool ReadTopScreenPausePageRedrawInputs(NativeA32Memory& memory, bool runtime_scene_latch,
                                        TopScreenPausePageRedrawInputs* out, std::string* error);
bool ReadTopScreenItemDescriptionInputs(NativeA32Memory& memory, TopScreenItemDescriptionInputs* out);

bool IsTopScreenTitleDemo(const TopScreenPauseDrawInputs& inputs);
bool IsTopScreenGameOverPresentation(const TopScreenPauseDrawInputs& inputs);
bool UseTopScreenAlternatePauseViewport(const TopScreenPauseDrawInputs& inputs);
bool UseTopScreenSceneFiveViewport(const TopScreenPauseDrawInputs& inputs);
// Set by a native transition, kept while the scene stays in mode 3, cleared otherwise.
void UpdateTopScreenTransitionLatch(const TopScreenPauseDrawInputs& inputs, std::uint8_t& latch);

}  // namespace TavroNativeGame
