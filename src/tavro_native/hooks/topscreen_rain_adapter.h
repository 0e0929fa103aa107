#pragma once

// Connects the 3D rain model to the running title: once per game frame, at the title's weather call,
// it samples guest state, runs the planned surface queries as calls of two title routines, writes the
// scaled drop count into the title's rain byte, calls the weather routine itself and restores the byte
// when it returns. While the weather routine runs it transforms or drops every rain particle and
// answers one branch of the splash code. Failures throw std::runtime_error with a message naming rain.

#include <cstdint>
#include <span>

#include "tavro_native/guest/guest_state.h"
#include "tavro_native/hooks/topscreen_rain_model.h"

namespace TavroNativeGame {

class NativeA32Memory;

// Configuration word: enabled in the low byte, density percent in the upper half.
inline constexpr std::uint32_t kTopScreenRainDefaultConfig = 0x640000;

inline constexpr std::uint32_t kTopScreenRainSeed = 0x2545F491;

class TopScreenRainAdapter {
public:
    using GuestState = tavro::recomp::a32::GuestState;
    using ExecutionResult = tavro::recomp::a32::ExecutionResult;

    explicit TopScreenRainAdapter(NativeA32Memory& memory) : memory_(&memory) { runtime.Reset(); }

    static std::span<const std::uint32_t> HookPcs();
    static std::span<const std::uint32_t> ResumePcs();
    static std::span<const std::uint32_t> NativeCallPcs();

    bool Execute(std::uint32_t pc, GuestState& state, ExecutionResult* result, std::uint32_t* blocksExecuted);
    bool ShouldObserve(std::uint32_t pc) const;
    // A probe or the weather routine is in flight.
    bool BetweenPhases() const { return phase != 0; }
    void SetConfig(std::uint32_t word);
    std::uint32_t Config() const { return configWord_; }
    std::uint32_t RandomState() const { return randomState; }
    // After a savestate load: back to idle with a fresh cache; the rain byte is not rewritten.
    void Reset();

    TopScreenRainInput ReadInput(std::uint32_t playState) const;
    bool Begin(GuestState& state, ExecutionResult* result, std::uint32_t* blocks);
    bool StepQuery(GuestState& state, ExecutionResult* result, std::uint32_t* blocks);
    bool NextQuery(GuestState& state, ExecutionResult* result, std::uint32_t* blocks);
    bool CallWeather(GuestState& state, ExecutionResult* result, std::uint32_t* blocks);
    bool Enqueue(GuestState& state, ExecutionResult* result, std::uint32_t* blocks);
    bool SplashGate(GuestState& state, ExecutionResult* result, std::uint32_t* blocks);

    TopScreenRainConfig config;
    TopScreenRainRuntime runtime;
    std::uint32_t randomState = kTopScreenRainSeed;
    std::uint8_t phase = 0;  // 0 idle, 1 floor probe, 2 second probe, 3 weather routine
    GuestState savedState{};
    std::uint32_t scratch = 0;
    TopScreenRainInput input;
    TopScreenRainEvaluation evaluation;
    TopScreenRainSurface surface;
    // Statistics (run summary keys "rain_<name>").
    std::uint64_t draws = 0;
    std::uint64_t surfaceDraws = 0;
    std::uint64_t queries = 0;
    std::uint64_t streaksKept = 0;
    std::uint64_t streaksDropped = 0;
    std::uint64_t splashesKept = 0;
    std::uint64_t splashesDropped = 0;
    std::uint8_t lastNativeCount = 0;
    std::uint8_t lastCount = 0;

private:
    bool GuestCall(std::uint32_t routine, GuestState& state, ExecutionResult* result, std::uint32_t* blocks);

    NativeA32Memory* memory_;
    std::uint32_t configWord_ = kTopScreenRainDefaultConfig;
};

}  // namespace TavroNativeGame
