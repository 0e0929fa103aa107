#pragma once

// The top-screen gameplay extras: quick put-away, the landing roll, the roll dash with its extra
// animations and the aiming reticle, run natively at eleven title code addresses. Each feature is
// switched by its configuration field; a guest call in flight always gets its continuation, even
// after its switch was turned off.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "tavro_native/guest/guest_state.h"
#include "tavro_native/hooks/topscreen_jorv_ext_image.h"
#include "tavro_native/ui/topscreen_ui_config.h"

namespace TavroNativeGame {

class NativeA32Memory;

inline constexpr std::uint32_t kTopScreenGameplayPlayStateWord = 0x5043E0;

// The title's interpolated sine table at 0x4DF42C: entry (angle >> 8) & 0xFF plus the fraction of its
// step. Throws std::runtime_error("TopScreen cannot read the native sine table").
float NativeTrigonometry(const NativeA32Memory& memory, int angle, bool cosine);

class TopScreenGameplayRuntime {
public:
    using GuestState = tavro::recomp::a32::GuestState;
    using ExecutionResult = tavro::recomp::a32::ExecutionResult;

    TopScreenGameplayRuntime(NativeA32Memory& memory, const std::filesystem::path& archive)
        : archivePath(archive), memory_(&memory) {}

    static std::span<const std::uint32_t> HookPcs();
    bool Execute(std::uint32_t pc, GuestState& state, ExecutionResult* result, std::uint32_t* blocksExecuted);
    // A switch over the PC with field tests: no guest memory access, no allocation.
    bool ShouldObserve(std::uint32_t pc) const;
    void SetConfig(const TopScreenUiConfig& config) { config_ = config; }
    const TopScreenUiConfig& Config() const { return config_; }
    // After a savestate load: drops every sequence in flight; guest memory is not touched.
    void Reset();
    // One of the runtime's guest calls has not returned yet; a savestate taken now would lose it.
    bool GuestCallOutstanding() const {
        return landingPhase != 0 || dashQueryPhase != 0 || rollStepPhase != 0 || reticlePhase != 0;
    }
    // Throws std::runtime_error("TopScreen gameplay cannot read guest memory") on failure.
    std::uint32_t Read32(std::uint32_t address) const;

    // Loads the archive once and keeps its image present at 0x6000000; true when queries can be answered.
    bool EnsureJorvExtRegion();
    // Undoes animation-table patches an older build recorded in the image header.
    void RestoreJorvArchive(std::uint32_t source);

    // Landing roll.
    std::uint8_t landingPhase = 0;
    GuestState landingSaved{};
    // Roll dash.
    std::uint8_t dashQueryPhase = 0;
    GuestState dashQuerySaved{};
    bool dashActive = false;
    std::uint8_t dashFrameCount = 0;
    bool dashIdSwapped = false;
    float dashSpeedScale = 1.0f;
    float dashAnimRate = 1.0f;
    std::uint32_t blendLastFrame = 0;
    std::uint32_t blendLastSource = 0;
    std::uint32_t blendLastIndex = 0;
    bool blendLastAnswer = false;
    bool blendFromAnswer = false;
    float blendWeight = 0.0f;
    float blendLastSpeed = 0.0f;
    float blendRate = 1.0f;
    bool blendRegionFailed = false;
    std::uint8_t rollStepPhase = 0;
    GuestState rollSaved{};
    std::uint32_t blendSource = 0;
    std::uint32_t blendTask = 0;
    // Extra animations.
    std::filesystem::path archivePath;
    bool imageLoadAttempted = false;
    std::optional<TopScreenJorvExtImage> image;
    std::string jorvExtError;
    bool regionReady = false;
    bool restorePending = false;
    std::uint32_t activeSource = 0;
    std::uint32_t childRow = 0;
    bool answerEnabled = false;
    // Aiming reticle.
    std::uint8_t reticlePhase = 0;
    GuestState reticleSaved{};
    std::uint8_t reticleFrame = 0;
    std::uint8_t reticleLastFrame = 0;
    std::uint32_t reticleCamera = 0;
    std::uint8_t reticleStableFrames = 0;
    std::uint16_t reticleLastYaw = 0;
    std::uint8_t reticleFinishCounter = 0;
    float reticleScale = 1.0f;
    std::array<float, 3> reticleStart{};
    std::uint32_t reticleTarget = 0;
    std::uint32_t reticleEntryIndex = 0;
    // Statistics.
    std::uint64_t reticleCasts = 0;
    std::uint64_t reticleHits = 0;
    std::uint64_t quickPutAways = 0;
    std::uint64_t landingRolls = 0;
    std::uint64_t landingRollReturns = 0;
    std::uint64_t landingRollWebBreaks = 0;
    std::uint64_t dashQueries = 0;
    std::uint64_t dashFrames = 0;
    std::uint64_t jorvExtAnswers = 0;
    std::uint64_t jorvExtEntryRestores = 0;
    std::uint64_t dashSpeedApplications = 0;
    std::uint64_t dashBlends = 0;
    std::uint64_t dashBlendPoses = 0;

private:
    bool Dispatch(std::uint32_t pc, GuestState& state, ExecutionResult* result, std::uint32_t* blocks);
    void AbandonSequence(std::uint32_t pc, GuestState& state);
    bool LandingRoll(GuestState& state, ExecutionResult* result, std::uint32_t* blocks);
    bool LandingRollWeb(GuestState& state, ExecutionResult* result, std::uint32_t* blocks);
    bool DashStateEntry(GuestState& state, ExecutionResult* result, std::uint32_t* blocks);
    bool DashRollSite(GuestState& state, ExecutionResult* result, std::uint32_t* blocks);
    bool DashRollStep(GuestState& state, ExecutionResult* result, std::uint32_t* blocks);
    bool DashSpeedSite(std::uint32_t pc, GuestState& state, ExecutionResult* result, std::uint32_t* blocks);
    void UpdateDashState(bool permitted);
    bool EnsureDashBlendRegion();
    bool JorvCsabQuery(GuestState& state, ExecutionResult* result, std::uint32_t* blocks);
    bool ReticleEntry(GuestState& state, ExecutionResult* result, std::uint32_t* blocks);
    bool ReticleScaleBlock(GuestState& state, ExecutionResult* result, std::uint32_t* blocks);
    bool ReticleNextMaterial(GuestState& state, ExecutionResult* result, std::uint32_t* blocks);
    void ReticleFinish(std::uint32_t play);

    NativeA32Memory* memory_;
    TopScreenUiConfig config_;
};

}  // namespace TavroNativeGame
