/*
 * Answers three yes/no questions about the HUD from guest memory. The return value only says
 * whether the reads worked; the answer goes through the out parameter, which stays false or
 * inactive when a read fails. The compositor gate and the Quest gate both scan the pause tab words
 * first, and the compositor gate asks the cutscene reader last, once its cheaper conditions hold.
 * The two gates have opposite senses: active permits drawing, while a true Quest result suppresses
 * it.
 */
#include "tavro_native/ui/topscreen_hud_gates.h"

#include "tavro_native/guest/gameplay/player_rules.h"
#include "tavro_native/ui/topscreen_hud_guest_words.h"

namespace TavroNativeGame {

namespace {

using namespace topscreen_hud;

// Reads the pause tab words in order, stopping at the first non-zero one.
bool AnyPauseTabOpen(NativeA32Memory& memory, bool* open) {
    *open = false;
    for (std::uint32_t address : kPauseTabWords) {
        std::uint32_t word = 0;
        if (!memory.Read32(address, &word)) return false;
        if (word != 0) {
            *open = true;
            // Later words are not read once one is non-zero, so an unreadable later word does not
            // matter then.
            return true;
        }
    }
    return true;
}

}  // namespace

// The caller must pass a non-null player: the offsets are added to it unchecked, so 0 would read
// low guest addresses instead of reporting that there is no player.
bool ReadTopScreenGameplayInCutsceneMode(NativeA32Memory& memory, std::uint32_t context, std::uint32_t player,
                                         bool* out, std::string* message) {
    if (out == nullptr) return Fail(message, "TopScreen cutscene-mode output is null");
    *out = false;
    std::uint8_t contextCutscene = 0;
    tavro::gameplay::PlayerCutsceneModeState s;
    std::uint8_t itemActionSign = 0;
    if (!ReadAt(memory, context, 0x22A0, &contextCutscene) || !ReadAt(memory, player, 0x1710, &s.stateFlags) ||
        !ReadAt(memory, player, 0x12BC, &s.talkState) || !ReadAt(memory, player, 0x172A, &itemActionSign) ||
        !ReadAt(memory, player, 0x1AC, &s.actionKind) || !ReadAt(memory, player, 0x1749, &s.csMode) ||
        !ReadAt(memory, context, 0x5C2D, &s.playCsState) || !memory.Read16(0x588ED8, &s.globalCsWord)) {
        return Fail(message, "cannot read native TopScreen cutscene mode");
    }
    // The byte is read unsigned and reinterpreted here, so 0xFF becomes -1. A non-zero context
    // byte is enough for a true result without the player rules.
    s.itemActionSign = static_cast<std::int8_t>(itemActionSign);
    *out = contextCutscene != 0 || tavro::gameplay::PlayerInCutsceneMode(s, {0x20000080u});
    return true;
}

bool ReadTopScreenHudCompositorGate(NativeA32Memory& memory, TopScreenHudCompositorGate* out, std::string* message) {
    if (out == nullptr) return Fail(message, "TopScreen HUD compositor gate output is null");
    // Inactive is the starting answer, so the early "return true" paths below mean the state was
    // read and the HUD stays off.
    out->active = false;
    std::uint32_t context = 0;
    std::uint8_t mode = 0, variant = 0, contextByte = 0;
    std::uint16_t hudWord = 0, contextWord = 0;
    std::uint32_t sceneWord = 0, readyWord = 0;
    // A null context counts as a failed read, not as an inactive HUD.
    if (!memory.Read32(kPlayStateContext, &context) || context == 0 ||
        !ReadAt(memory, context, kSceneModeOffset, &mode) || !ReadAt(memory, context, kSceneVariantOffset, &variant) ||
        !memory.Read16(0x58799C, &hudWord) || !ReadAt(memory, context, 0x318C, &contextWord) ||
        !ReadAt(memory, context, 0x7F40, &contextByte) || !memory.Read32(0x588E3C, &sceneWord) ||
        !memory.Read32(0x4FC690, &readyWord)) {
        return Fail(message, "cannot read native TopScreen HUD compositor gate");
    }
    std::uint16_t readiness = 0;
    if (!ReadAt(memory, context, 0x2E30, &readiness)) {
        return Fail(message, "cannot read native TopScreen player HUD readiness");
    }
    std::uint32_t player = 0;
    std::uint16_t playerHud = 0;
    // A null player is accepted and leaves playerHud at 0, which lets the conditions below pass
    // without one.
    if (!ReadAt(memory, context, kPlayerOffset, &player) ||
        (player != 0 && !ReadAt(memory, player, 0x224E, &playerHud))) {
        return Fail(message, "cannot read native TopScreen player HUD state");
    }
    bool pauseOpen = false;
    if (!AnyPauseTabOpen(memory, &pauseOpen)) return Fail(message, "cannot read native TopScreen competing UI owner");
    if (pauseOpen) return true;

    // Either readiness source is enough: readiness 0 with readyWord 1 still passes if mode is 3,
    // variant is 2, hudWord is non-zero and the remaining words are 0.
    const bool conditions = mode == 3 && variant == 2 && hudWord != 0 && contextWord == 0 && sceneWord == 0 &&
                            (readiness != 0 || readyWord != 0) && contextByte == 0 && playerHud == 0;
    if (!conditions) return true;
    // Without a player there is no cutscene state to read, so the gate opens here.
    if (player == 0) {
        out->active = true;
        return true;
    }
    bool cutscene = false;
    // The callee has already set the message, so it is passed on unchanged.
    if (!ReadTopScreenGameplayInCutsceneMode(memory, context, player, &cutscene, message)) return false;
    out->active = !cutscene;
    return true;
}

bool ReadTopScreenQuestPageDrawSuppressed(NativeA32Memory& memory, bool scene_gate_enabled, bool* out,
                                          std::string* message) {
    if (out == nullptr) return Fail(message, "TopScreen Quest draw gate output is null");
    *out = false;
    bool pauseOpen = false;
    if (!AnyPauseTabOpen(memory, &pauseOpen)) return Fail(message, "cannot read native TopScreen pause owner");
    // An open pause tab suppresses drawing even when the scene gate is disabled.
    if (pauseOpen) {
        *out = true;
        return true;
    }
    // With the scene gate disabled its byte is never read, so it cannot cause a failure.
    if (!scene_gate_enabled) return true;
    std::uint8_t gate = 0;
    if (!memory.Read8(0x5C3F71, &gate)) return Fail(message, "cannot read native TopScreen runtime scene gate");
    *out = gate != 0;
    return true;
}

}  // namespace TavroNativeGame
