#pragma once

// Guest-state gates that decide whether the top-screen HUD pictures are drawn this frame.

#include <cstdint>
#include <string>

namespace TavroNativeGame {

class NativeA32Memory;

struct TopScreenHudCompositorGate {
    bool active = false;  // the native gameplay HUD may be composed this frame
};

bool ReadTopScreenHudCompositorGate(NativeA32Memory& memory, TopScreenHudCompositorGate* out,
                                    std::string* message = nullptr);
bool ReadTopScreenGameplayInCutsceneMode(NativeA32Memory& memory, std::uint32_t context, std::uint32_t player,
                                         bool* out, std::string* message = nullptr);
bool ReadTopScreenQuestPageDrawSuppressed(NativeA32Memory& memory, bool scene_gate_enabled, bool* out,
                                          std::string* message = nullptr);

}  // namespace TavroNativeGame
