/*
 * Prepares two things around the execution of a visual frame. One function fills a temporal sample
 * from the composition policy, the interpolation factor and the frame time, and replaces unusable
 * input with fallbacks. The other moves a frame's closing transfer behind later draws into the
 * same source image, then restores the order of the transfer list. Neither keeps state between
 * calls.
 */
#include "tavro_native/session/frame_temporal_sample.h"

#include <algorithm>
#include <cmath>

#include "tavro_native/planning/tavro_pica_visual_frame.h"

namespace Fast::Tavro {

using Renderer3ds::PicaFrameTemporalSampleKind;

Renderer3ds::PicaFrameTemporalSample BuildNativeFrameTemporalSample(const Renderer3ds::PicaFrameCompositionPolicy& policy,
                                                                    PicaFrameTemporalSampleKind kind,
                                                                    std::uint64_t previousSequence,
                                                                    std::uint64_t currentSequence,
                                                                    std::uint64_t historyEpoch, float alpha,
                                                                    float frameSeconds) {
    Renderer3ds::PicaFrameTemporalSample sample;
    sample.version = 1;
    sample.compositionMode = policy.mode;
    sample.kind = kind;
    sample.previousSequence = previousSequence;
    sample.currentSequence = currentSequence;
    sample.historyEpoch = historyEpoch;
    sample.simulationRateHz = policy.simulationRateHz;
    sample.presentationRateHz = policy.presentationRateHz;
    sample.subframes = policy.subframes;

    // The finite test comes before the clamp because std::clamp passes NaN through.
    sample.alpha = std::clamp(std::isfinite(alpha) ? alpha : 1.0f, 0.0f, 1.0f);
    // An alpha of 0 or 1 is not marked as interpolated, even when the kind asks for it.
    sample.interpolated = kind == PicaFrameTemporalSampleKind::Interpolated && sample.alpha > 0.0f && sample.alpha < 1.0f;
    sample.historyReset = kind == PicaFrameTemporalSampleKind::Reset;

    if (policy.subframes != 0) {
        // The small bias keeps an alpha of exactly k/subframes, rounded in float, in subframe k.
        const double position = std::floor(static_cast<double>(sample.alpha) * policy.subframes + 0.0001);
        // With 4 subframes an alpha of 0.5 gives index 2; an alpha of 1 gives position 4, which
        // the minimum holds at the last index, 3.
        sample.subframeIndex = static_cast<std::uint8_t>(std::min<double>(policy.subframes - 1, position));
    }

    // A fixed presentation rate takes precedence over the measured time: at 60 Hz the sample gets
    // 1/60 s whatever frameSeconds says.
    if (policy.presentationRateHz != 0) {
        sample.frameSeconds = 1.0f / static_cast<float>(policy.presentationRateHz);
    } else if (std::isfinite(frameSeconds) && frameSeconds > 0.0f) {
        sample.frameSeconds = frameSeconds;
    } else {
        sample.frameSeconds = 1.0f / static_cast<float>(policy.simulationRateHz);
    }
    return sample;
}

}  // namespace Fast::Tavro

namespace TavroNativeGame {

bool ComposeTopScreenFrontendFrame(TavroPicaVisualFrame& frame, bool suppressBackdrop) {
    if (!suppressBackdrop || frame.plans.empty()) return false;
    const TavroPicaDisplayTransferSubmission closingTransfer = frame.closing_transfer;
    // Starts at the transfer's present position, so the search can move it later but not earlier.
    std::uint64_t closing = closingTransfer.after_draw_submission_id;
    for (const TavroPicaVulkanDrawPlan& plan : frame.plans) {
        // Draws into other colour targets do not count, since the closing transfer does not read
        // them.
        if (plan.draw_state.color_physical_address == closingTransfer.input_physical_address) {
            closing = std::max(closing, plan.submission_id);
        }
    }
    // No later draw into the source was found, so the frame is left untouched and reported as
    // unchanged.
    if (closing == closingTransfer.after_draw_submission_id) return false;

    for (TavroPicaDisplayTransferSubmission& transfer : frame.transfers) {
        // The list holds its own record of the closing transfer. It is recognised by completion id
        // and both addresses, and must get the same new position as frame.closing_transfer.
        if (transfer.completion_id == closingTransfer.completion_id &&
            transfer.output_physical_address == closingTransfer.output_physical_address &&
            transfer.input_physical_address == closingTransfer.input_physical_address) {
            transfer.after_draw_submission_id = closing;
        }
    }
    frame.closing_transfer.after_draw_submission_id = closing;
    // The changed id may leave the list out of order: ids 5, 6, 7 with 6 moved to 9 become 5, 9, 7
    // and are sorted to 5, 7, 9. A stable sort keeps transfers after the same draw in their
    // existing order.
    std::stable_sort(frame.transfers.begin(), frame.transfers.end(),
                     [](const TavroPicaDisplayTransferSubmission& a, const TavroPicaDisplayTransferSubmission& b) {
                         // Compared as signed values, so an id with all bits set counts as -1 and
                         // sorts ahead of 0.
                         return static_cast<std::int64_t>(a.after_draw_submission_id) <
                                static_cast<std::int64_t>(b.after_draw_submission_id);
                     });
    return true;
}

}  // namespace TavroNativeGame
