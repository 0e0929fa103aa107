/*
 * Derives pacing, frame composition, cadence samples and the interpolation switch from a one-byte
 * setting and the run's contract. A table row gives the pacing policy, the contract then adjusts a
 * copy of its composition, and the last two values are read from that copy, so the steps must run
 * in this order.
 */
#include "tavro_native/session/native_presentation_timing.h"

namespace TavroA32Window {

namespace {

constexpr std::uint32_t kGuestRateHz = 30;

struct FrameRateRow {
    std::uint8_t mode;
    std::uint32_t targetRateHz;
    bool paced;
    std::uint8_t samples;
};

// Indexed by the setting, so a row's position must equal its mode. In paced rows the target is 30
// times the samples.
constexpr FrameRateRow kFrameRateRows[] = {
    {0, 30, true, 1},
    {1, 60, true, 2},
    {2, 90, true, 3},
    {3, 0, false, 0},
};

}  // namespace

Fast::Tavro::PresentationPacingPolicy ResolvePresentationPacingPolicy(std::uint8_t frameRateSetting) {
    const FrameRateRow& row = frameRateSetting < std::size(kFrameRateRows) ? kFrameRateRows[frameRateSetting]
                                                                            : kFrameRateRows[0];
    Fast::Tavro::PresentationPacingPolicy policy;
    policy.targetRateHz = row.targetRateHz;
    policy.paced = row.paced;
    policy.composition = {row.mode, kGuestRateHz, row.targetRateHz, row.samples, row.paced};
    return policy;
}

Fast::Renderer3ds::PicaFrameCompositionPolicy ResolveNativeFrameCompositionPolicy(
    const Fast::Tavro::PresentationPacingPolicy& pacing, const TavroNativeGame::NativeFrameRateContract& contract) {
    // Works on a copy: setting 2 without interpolation gives mode 0 and one subframe, while
    // `pacing` still targets 90 Hz.
    Fast::Renderer3ds::PicaFrameCompositionPolicy composition = pacing.composition;
    composition.simulationRateHz = contract.simulation_hz;
    if (!contract.visual_interpolation_allowed) {
        composition.mode = 0;
        composition.subframes = 1;
    }
    return composition;
}

std::uint8_t VisualCadenceSamples(const Fast::Renderer3ds::PicaFrameCompositionPolicy& composition) {
    // Uncapped mode 3 also yields 0.
    return composition.mode == 1 || composition.mode == 2 ? composition.subframes : 0;
}

NativePresentationTiming ResolveNativePresentationTiming(std::uint8_t frameRateSetting,
                                                         const TavroNativeGame::NativeFrameRateContract& contract) {
    NativePresentationTiming timing;
    timing.pacing = ResolvePresentationPacingPolicy(frameRateSetting);
    timing.composition = ResolveNativeFrameCompositionPolicy(timing.pacing, contract);
    timing.cadenceSamples = VisualCadenceSamples(timing.composition);
    timing.interpolation = TavroNativeGame::ShouldUseNativeVisualInterpolation(contract, timing.composition.mode != 0);
    return timing;
}

}  // namespace TavroA32Window
