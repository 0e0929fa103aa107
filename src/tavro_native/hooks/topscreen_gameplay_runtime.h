#pragma once

// The top-screen gameplay extras. This build registers no hook address: the list is empty and no
// block is taken.

#include <cstdint>
#include <filesystem>
#include <span>

#include "tavro_native/guest/guest_state.h"
#include "tavro_native/ui/topscreen_ui_config.h"

namespace TavroNativeGame {

class NativeA32Memory;

class TopScreenGameplayRuntime {
public:
    TopScreenGameplayRuntime(NativeA32Memory& memory, const std::filesystem::path& jorvAnimations)
        : memory_(&memory), jorvAnimations_(jorvAnimations) {}

    static std::span<const std::uint32_t> HookPcs();
    bool Execute(std::uint32_t pc, tavro::recomp::a32::GuestState& state, tavro::recomp::a32::ExecutionResult* result,
                 std::uint32_t* blocksExecuted);
    bool ShouldObserve(std::uint32_t pc) const;
    void SetConfig(const TopScreenUiConfig& config) { config_ = config; }
    const TopScreenUiConfig& Config() const { return config_; }
    void Reset() {}

private:
    NativeA32Memory* memory_;
    std::filesystem::path jorvAnimations_;
    TopScreenUiConfig config_;
};

}  // namespace TavroNativeGame
