#pragma once

// HD replacement glyphs for the title's font blits. This build has no font pack: loading fails with
// "HD fonts are not available in this build" and the run goes on with the title's own glyphs.

#include <filesystem>
#include <string>

#include "tavro_native/guest/guest_state.h"

namespace TavroNativeGame {

class NativeA32Memory;
class TavroPicaPhysicalMemoryView;
struct TavroPicaTextureState;
struct TavroPicaResourceSnapshot;

class NativeHdFontRuntime {
public:
    bool Load(const std::filesystem::path& path, std::string* error, const std::string& weight);
    void Reset() {}
    void Resolve(const TavroPicaPhysicalMemoryView& view, const TavroPicaTextureState& state,
                 TavroPicaResourceSnapshot& snapshot) const;
    void ObserveBlit(const tavro::recomp::a32::GuestState& state, NativeA32Memory& memory);
    void ObserveLookup(const tavro::recomp::a32::GuestState& state, NativeA32Memory& memory);
    bool DialogueWeightsAvailable() const { return false; }
};

}  // namespace TavroNativeGame
