#pragma once

// The enlarged object bank and the 3D rain adapter: native blocks at fixed guest addresses. This build
// registers no address: every list is empty, no block is taken and nothing is ever pending.

#include <cstdint>
#include <span>

#include "tavro_native/guest/guest_state.h"

namespace TavroNativeGame {

class NativeA32Memory;

class ObjectBankExtension {
public:
    explicit ObjectBankExtension(NativeA32Memory& memory) : memory_(&memory) {}

    static std::span<const std::uint32_t> HookPcs();
    static std::span<const std::uint32_t> ResumePcs();
    static std::span<const std::uint32_t> NativeCallPcs();

    bool Execute(std::uint32_t pc, tavro::recomp::a32::GuestState& state, tavro::recomp::a32::ExecutionResult* result,
                 std::uint32_t* blocksExecuted);
    bool ShouldObserve(std::uint32_t pc) const;
    bool Pending() const { return false; }
    void SetEnabled(bool enabled) { enabled_ = enabled; }
    bool Enabled() const { return enabled_; }
    void Reset() {}

private:
    NativeA32Memory* memory_;
    bool enabled_ = false;  // until the scene presentation update
};

// Configuration word: enabled in the low byte, density percent in the upper half.
inline constexpr std::uint32_t kTopScreenRainDefaultConfig = 0x640000;

// The rain settings the adapter last applied to the guest.
struct TopScreenRainSettings {
    bool enabled = false;
    std::uint16_t densityPercent = 100;
};

inline constexpr std::uint32_t kTopScreenRainSeed = 0x2545F491;

class TopScreenRainAdapter {
public:
    explicit TopScreenRainAdapter(NativeA32Memory& memory) : memory_(&memory) {}

    static std::span<const std::uint32_t> HookPcs();
    static std::span<const std::uint32_t> ResumePcs();
    static std::span<const std::uint32_t> NativeCallPcs();

    bool Execute(std::uint32_t pc, tavro::recomp::a32::GuestState& state, tavro::recomp::a32::ExecutionResult* result,
                 std::uint32_t* blocksExecuted);
    bool ShouldObserve(std::uint32_t pc) const;
    bool BetweenPhases() const { return false; }
    void SetConfig(std::uint32_t word) { config_ = word; }
    std::uint32_t Config() const { return config_; }
    const TopScreenRainSettings& AppliedSettings() const { return applied_; }
    std::uint32_t RandomState() const { return randomState_; }
    void Reset() {}

private:
    NativeA32Memory* memory_;
    std::uint32_t config_ = kTopScreenRainDefaultConfig;
    TopScreenRainSettings applied_;
    std::uint32_t randomState_ = kTopScreenRainSeed;
};

}  // namespace TavroNativeGame
