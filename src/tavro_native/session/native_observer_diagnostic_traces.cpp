/*
 * Records what the guest is doing when it reaches certain code addresses, without writing guest
 * registers or memory. A program counter is matched to a label, the arguments are taken from the
 * guest registers, further fields are read through the memory bus, and a JSON event stamped with
 * the host frame goes to one of the logs in the shared projection state. That state also holds the
 * call counters and the last game state sample, which is used to drop repeats. The player timing
 * record and the title logo trace are separate entry points that use the same state.
 */
#include "tavro_native/session/native_observer_diagnostic_traces.h"

#include <bit>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "tavro_native/launcher/harness/native_a32_timing_probes.h"
#include "tavro_native/session/native_widescreen_projection_state.h"

namespace TavroA32Window {

namespace {

using tavro::recomp::a32::GuestState;
using tavro::recomp::a32::MemoryBus;

constexpr std::uint32_t kGameStateUpdate = 0x417014;
constexpr std::uint32_t kFileChooseInit = 0x450B60;
constexpr std::uint32_t kPlayTransitionUpdate = 0x2E2E60;
constexpr std::uint32_t kFileSelectActivation = 0x2E7AE0;
constexpr std::uint32_t kNativeGameModeWord = 0x588E3C;
constexpr std::uint32_t kControllerStateWord = 0x504FB0;
constexpr std::uint32_t kInterruptContextWord = 0x5A6FD0;
constexpr std::uint32_t kCompletionDispatchWord = 0x54CC48;
constexpr std::uint32_t kRendererCommandQueue = 0x5B93A8;

// A failed read gives 0, so a trace goes on when an address is not readable. In the events that
// use this helper, a zero can therefore mean either a stored zero or a failed read.
std::uint32_t Word(MemoryBus& bus, std::uint32_t address) {
    std::uint32_t value = 0;
    return bus.Read32(address, &value) ? value : 0;
}

std::uint8_t Byte(MemoryBus& bus, std::uint32_t address) {
    std::uint8_t value = 0;
    return bus.Read8(address, &value) ? value : 0;
}

// Up to `count` consecutive words, stopping at the first that does not read.
nlohmann::json Words(MemoryBus& bus, std::uint32_t address, std::uint32_t count) {
    nlohmann::json words = nlohmann::json::array();
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t value = 0;
        if (!bus.Read32(address + i * 4, &value)) break;
        words.push_back(value);
    }
    // The length tells how far the read got: a shorter array than asked for means a word was
    // unreadable, and an empty one means the first was.
    return words;
}

// Doubles as the membership test for this group: null means the address is not one of its
// functions. The label is also the text written to the event's "function" field.
const char* GameStateLabel(std::uint32_t pc) {
    switch (pc) {
        case kGameStateUpdate: return "GameState_Update";
        case kFileChooseInit: return "FileChoose_Init";
        case kPlayTransitionUpdate: return "PlayTransition_Update";
        default: return nullptr;
    }
}

const char* UiCallLabel(std::uint32_t pc) {
    switch (pc) {
        case 0x41E968: return "PauseUi_Update";
        case 0x41EC50: return "PauseUi_Draw";
        case 0x42F9A8: return "FileSelect_Update";
        case 0x46B114: return "FileSelect_Init";
        default: return nullptr;
    }
}

// These labels are also the keys of the renderer queue call counts, so changing one renames its
// counter as well as its events.
const char* RendererQueueLabel(std::uint32_t pc) {
    switch (pc) {
        case 0x16CB78: return "RendererGlobalCallback_AfterLookup";
        case 0x2CE040: return "BlockingQueue_Pop";
        case 0x2D2EF4: return "BlockingQueue_Push";
        case 0x490D60: return "BlockingQueue_TryPush";
        case 0x2D33CC: return "TaskQueue_TakeFirstFromPriority";
        case 0x30AB9C: return "TaskQueue_EnqueuePriorityNode";
        case 0x4667B8: return "TaskQueueWorker_DrainPriorityNodes";
        case 0x2DBCBC: return "RendererCommandQueue_ProcessPending";
        case 0x3025C0: return "Brisq_CommonInterruptHandler";
        case 0x3FD420: return "Brisq_CmdlistCompletionDispatch";
        case 0x415AE4: return "Brisq_P3DCallback";
        default: return nullptr;
    }
}

using GameStateSample = NativeWidescreenProjectionState::GameStateSample;

// Compares the fields that decide whether an event is worth logging. The destroy and next size
// words are not part of the sample, so a change in just those two does not produce a new event.
bool SameGameState(const GameStateSample& a, const GameStateSample& b) {
    return a.stateAddress == b.stateAddress && a.main == b.main && a.nextInit == b.nextInit && a.running == b.running &&
           a.nativeGameMode == b.nativeGameMode && a.transitionTrigger == b.transitionTrigger &&
           a.transitionType == b.transitionType && a.transitionState == b.transitionState;
}

void TraceGameState(NativeWidescreenProjectionState& s, std::uint32_t pc, const char* label, const GuestState& guest,
                    MemoryBus& bus) {
    // The first argument register holds the state's address at function entry, and the offsets
    // below are relative to it. Register 14, logged later, is the ARM link register and so gives
    // the caller's return address.
    const std::uint32_t address = guest.r[0];
    GameStateSample sample;
    sample.stateAddress = address;
    sample.main = Word(bus, address + 4);
    const std::uint32_t destroy = Word(bus, address + 8);
    sample.nextInit = Word(bus, address + 12);
    const std::uint32_t nextSize = Word(bus, address + 16);
    sample.running = Byte(bus, address + 0x101);
    sample.nativeGameMode = Word(bus, kNativeGameModeWord);
    sample.transitionTrigger = Byte(bus, address + 0x5C2D);
    sample.transitionType = Byte(bus, address + 0x5C76);
    sample.transitionState = Byte(bus, address + 0x7F12);
    sample.valid = true;

    // The comparison is with the last sample from any of the three functions, not the last from
    // this one. If the update function logs a state and the transition function then sees the same
    // values, the second call leaves no event. The file choose init is exempt and is logged on
    // each call.
    const bool repeated = pc != kFileChooseInit && s.lastGameState.valid && SameGameState(s.lastGameState, sample);
    if (!repeated) {
        s.gameStateEvents.Append({{"host_frame", s.hostFrame},
                                  {"function", label},
                                  {"state", address},
                                  {"main", sample.main},
                                  {"destroy", destroy},
                                  {"next_init", sample.nextInit},
                                  {"next_size", nextSize},
                                  {"running", sample.running},
                                  {"native_game_mode", sample.nativeGameMode},
                                  {"transition_trigger", sample.transitionTrigger},
                                  {"transition_type", sample.transitionType},
                                  {"transition_state", sample.transitionState},
                                  {"return_address", guest.r[14]}});
    }
    // Counted outside the repeat check, so the counter gives the real number of update calls even
    // when few of them were logged.
    if (pc == kGameStateUpdate) ++s.gameStateUpdateCalls;
    s.lastGameState = sample;
}

void TraceRendererQueue(NativeWidescreenProjectionState& s, std::uint32_t pc, const char* label, const GuestState& guest,
                        MemoryBus& bus) {
    // By default the first two argument registers are taken as queue and argument, with no extra
    // words. The branches below replace these for functions whose useful data lies elsewhere.
    std::uint32_t queue = guest.r[0];
    std::uint32_t argument = guest.r[1];
    nlohmann::json words = nlohmann::json::array();
    if (pc == 0x30AB9C) {
        // Here the second register is followed as a pointer and eight words are read from it. The
        // pointer itself stays as the event's argument.
        words = Words(bus, guest.r[1], 8);
    } else if (pc == 0x16CB78) {
        // Both values are read from the object in the first register, at offsets 16 and 20. A null
        // object gives zeros without touching guest memory, and the word list still has one
        // element.
        argument = queue != 0 ? Word(bus, queue + 16) : 0;
        words.push_back(queue != 0 ? Word(bus, queue + 20) : 0);
    } else if (pc == 0x3025C0 || pc == 0x415AE4) {
        // For these two functions the object comes from a fixed global word and not from the
        // registers, so the incoming first two registers are not logged. If the global is null, or
        // its read fails, the argument is 0 and the word list stays empty.
        queue = Word(bus, kInterruptContextWord);
        argument = queue != 0 ? Word(bus, queue + 48) : 0;
        if (queue != 0) words = Words(bus, queue, 14);
    } else if (pc == 0x3FD420) {
        queue = Word(bus, kCompletionDispatchWord);
        std::uint32_t first = 0;
        // Clears the value taken from the register, so that a null or unreadable dispatch object
        // is logged with argument 0 and not with an unrelated register. Otherwise the argument
        // takes two steps: the object's first word is a pointer, and the argument is the word 28
        // bytes past it.
        argument = 0;
        if (queue != 0 && bus.Read32(queue, &first)) {
            argument = Word(bus, first + 28);
            words = Words(bus, queue, 12);
        }
    }
    s.rendererQueueEvents.Append({{"host_frame", s.hostFrame},
                                  {"function", label},
                                  {"thread_pointer", guest.thread_pointer},
                                  {"queue", queue},
                                  {"argument", argument},
                                  {"return_address", guest.r[14]},
                                  {"argument_words", std::move(words)}});
    ++s.rendererQueueCallCounts[label];
}

}  // namespace

bool AppendPlayerTimingRecord(NativeWidescreenProjectionState& state,
                              const TavroNativeGame::NativeA32PlayerTimingSnapshot& p) {
    // A full log refuses new records, so the earliest ones are kept and the flag shows that later
    // ones were dropped. The check comes before any JSON is built, which keeps calls after that
    // point cheap.
    if (state.playerEvents.Size() >= NativeWidescreenProjectionState::kPlayerEventCapacity) {
        state.playerEventsOverflow = true;
        return false;
    }
    const auto triple = [](const std::array<float, 3>& v) { return nlohmann::json::array({v[0], v[1], v[2]}); };
    // The update rate is cast to a signed 16-bit value, so the bits 0xFFFF appear as -1 and not as
    // 65535.
    state.playerEvents.Append({{"host_frame", state.hostFrame},
                               {"world_position", triple(p.world_position)},
                               {"velocity", triple(p.velocity)},
                               {"actor_speed", p.actor_speed},
                               {"player_speed", p.player_speed},
                               {"floor_height", p.floor_height},
                               {"underwater_timer", p.underwater_timer},
                               {"melee_weapon_action_timer", p.melee_weapon_action_timer},
                               {"melee_weapon_combo_state", p.melee_weapon_combo_state},
                               {"item_action_state_or_burn_timer", p.item_action_state_or_burn_timer},
                               {"ledge_climb_type", p.ledge_climb_type},
                               {"ledge_climb_delay_timer", p.ledge_climb_delay_timer},
                               {"textbox_button_cooldown_timer", p.textbox_button_cooldown_timer},
                               {"damage_flicker_animation_counter", p.damage_flicker_animation_counter},
                               {"collision_sfx_cooldown_timer", p.collision_sfx_cooldown_timer},
                               {"floor_type_timer", p.floor_type_timer},
                               {"respawn_damage_state", p.respawn_damage_state},
                               {"random_turn_state", p.random_turn_state},
                               {"random_turn_timer", p.random_turn_timer},
                               {"attention_persistence_counter", p.attention_persistence_counter},
                               {"fairy_revive_grace_timer", p.fairy_revive_grace_timer},
                               {"background_check_flags", p.background_check_flags},
                               {"action_function", p.action_function},
                               {"animation_resource", p.animation_resource},
                               {"animation_frame", p.animation_frame},
                               {"animation_play_speed", p.animation_play_speed},
                               {"animation_mode", p.animation_mode},
                               {"time_state_address", p.time_state_address},
                               {"time_state_update_rate", static_cast<std::int16_t>(p.time_state_update_rate)},
                               {"damage_run_timer", p.damage_run_timer},
                               {"item_action_cooldown_timer", p.item_action_cooldown_timer},
                               {"invincibility_timer", p.invincibility_timer},
                               {"previous_floor_type", p.previous_floor_type}});
    return true;
}

// The result does not simply say whether something was traced. Game state functions are traced but
// return false, as does an address that matches no group; file select activation, UI calls and
// renderer queue calls return true. The groups share no address, so the order of the tests does
// not change which one handles a call.
bool ApplyObserverDiagnosticTraces(NativeWidescreenProjectionState& state, std::uint32_t pc, const GuestState& guest,
                                   MemoryBus& bus) {
    if (const char* label = GameStateLabel(pc)) {
        TraceGameState(state, pc, label, guest, bus);
        return false;
    }
    if (pc == kFileSelectActivation) {
        // Goes to the same log as the game state samples but leaves the last sample alone, so an
        // unchanged state is still treated as a repeat afterwards. The controller word is read
        // here at entry, which is why its field is named as the value before.
        state.gameStateEvents.Append({{"host_frame", state.hostFrame},
                                      {"function", "FileSelect_Activate"},
                                      {"argument", guest.r[0]},
                                      {"controller_state_before", Word(bus, kControllerStateWord)},
                                      {"return_address", guest.r[14]}});
        return true;
    }
    if (const char* label = UiCallLabel(pc)) {
        // Unlike game state samples, UI calls are not checked for repeats: each one is both
        // counted and appended.
        ++state.uiLifecycleCallCounts[label];
        state.uiLifecycleEvents.Append({{"host_frame", state.hostFrame},
                                        {"function", label},
                                        {"argument_0", guest.r[0]},
                                        {"argument_1", guest.r[1]},
                                        {"return_address", guest.r[14]},
                                        {"thread_pointer", guest.thread_pointer}});
        return true;
    }
    if (const char* label = RendererQueueLabel(pc)) {
        TraceRendererQueue(state, pc, label, guest, bus);
        return true;
    }
    return false;
}

void ApplyTitleLogoActorTrace(NativeWidescreenProjectionState& state, std::uint32_t pc, const GuestState& guest,
                              MemoryBus& bus) {
    const char* label = nullptr;
    std::uint32_t call = 0;
    switch (pc) {
        // The comma expression sets the label and advances that function's counter together. The
        // increment comes first, so the first call is numbered 1. Other addresses leave through
        // the default case before any guest memory is read.
        case 0x18CBB8: label = "Tulvo_Init", call = ++state.tulvoInitCalls; break;
        case 0x1DA9F8: label = "Tulvo_Update", call = ++state.tulvoUpdateCalls; break;
        case 0x1DA4F4: label = "Tulvo_Draw", call = ++state.tulvoDrawCalls; break;
        default: return;
    }
    const std::uint32_t actor = guest.r[0];
    // A failed read gives all ones here and not the 0 used by the general word helper, so it stays
    // distinct from a stored handle of 0.
    const auto handle = [&](std::uint32_t offset) {
        std::uint32_t value = 0;
        return bus.Read32(actor + offset, &value) ? value : 0xFFFFFFFFu;
    };
    // The 16-bit fields follow the same idea, with 0xFFFF for a failed read. Typing the constant
    // keeps both branches, and so the logged value, 16 bits wide.
    const auto half = [&](std::uint32_t offset) {
        std::uint16_t value = 0;
        return bus.Read16(actor + offset, &value) ? value : std::uint16_t{0xFFFF};
    };
    // The word's bits are reinterpreted as a float, not converted: 0x3F800000 becomes 1.0. A
    // failed read gives NaN, which nlohmann writes as null, so it cannot be mistaken for an alpha
    // of 0.
    const auto alpha = [&](std::uint32_t offset) {
        std::uint32_t bits = 0;
        return bus.Read32(actor + offset, &bits) ? std::bit_cast<float>(bits)
                                                 : std::numeric_limits<float>::quiet_NaN();
    };
    nlohmann::json record = {{"host_frame", state.hostFrame},
                             {"function", label},
                             {"call", call},
                             {"actor", actor},
                             {"handle_main", handle(0x1A4)},
                             {"handle_title", handle(0x1A8)},
                             {"handle_copyright", handle(0x1AC)},
                             {"delay_timer", half(0x1C0)},
                             {"substate", half(0x1C4)},
                             {"timer", half(0x1C6)},
                             {"state", half(0x1C8)},
                             {"title_alpha", alpha(0x1D0)},
                             {"main_alpha", alpha(0x1D4)},
                             {"copyright_alpha", alpha(0x1D8)},
                             {"effect_alpha", alpha(0x1DC)}};
    // Draw calls also capture the first 32 words, or 128 bytes, at the renderer command queue's
    // fixed address. The address is logged beside them, and the list is shorter if a word cannot
    // be read.
    if (pc == 0x1DA4F4) {
        record["renderer_command_queue_address"] = kRendererCommandQueue;
        record["renderer_command_queue_words"] = Words(bus, kRendererCommandQueue, 32);
    }
    state.tulvoEvents.Append(std::move(record));
}

}  // namespace TavroA32Window
