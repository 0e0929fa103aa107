/*
 * Decides, from plain records and flags, what each display stage reports, which image becomes the
 * picture and what the scanout must still apply. The picture source is chosen first and its
 * decision is then part of the input for the scanout facts. The remaining functions look up colour
 * and image bindings or judge whether earlier results can still be used; none of them keeps state
 * between calls.
 */
#include "fast/backends/vulkan_pica/pica_display_stage_rules.h"

#include <algorithm>
#include <stdexcept>

namespace Fast::Renderer3ds {

using Outcome = Tavro::DisplayEffectExecutionOutcome;

Outcome PicaDisplayStageOutcome(const PicaDisplayStageRecord& record) {
    if (record.bound && record.placeholder) return Outcome::Skipped;
    if (record.bound) return record.reused ? Outcome::Reused : Outcome::Executed;
    // Checked before attempted, so a stage with an unneeded reusable result is not reported as
    // failed.
    if (record.reusableUnneeded) return Outcome::Reused;
    return record.attempted ? Outcome::Failed : Outcome::Skipped;
}

Outcome PicaDisplayGuidesOutcome(const PicaDisplayGuidesInput& input) {
    // The copy path ignores graphHasRun and targetPresent: its guides are either fused or failed.
    if (input.copyPath) return input.guidesComplete ? Outcome::Fused : Outcome::Failed;
    if (input.guidesComplete) return input.graphHasRun ? Outcome::Reused : Outcome::Fused;
    return input.targetPresent ? Outcome::Failed : Outcome::Skipped;
}

Outcome PicaDisplayOutlineOutcome(const PicaDisplayOutlineInput& input) {
    if (!input.targetPresent) return Outcome::Skipped;
    if (!input.guidesComplete) return Outcome::Failed;
    if (input.copyPath) return input.compositeRanHere ? Outcome::Fused : Outcome::Skipped;
    // Comes before the fused case, so an earlier SMAA picture that holds the composite counts as
    // reused even if a composite also ran here.
    if (input.pictureIsEarlierSmaaWithComposite) return Outcome::Reused;
    if (input.compositeRanHere || input.scanoutAppliesOutline) return Outcome::Fused;
    return Outcome::Skipped;
}

PicaPictureSourceDecision PicaDisplayPictureSource(const PicaPictureSourceInput& input) {
    const auto from = [](PicaPictureSource source, const PicaDisplayStageRecord& record) {
        return PicaPictureSourceDecision{source, record.compositeWasSource, record.reused};
    };
    if (input.smaa.bound) return from(PicaPictureSource::Smaa, input.smaa);
    if (input.upscaler.bound) return from(PicaPictureSource::Upscaler, input.upscaler);
    if (input.temporalAa.bound) return from(PicaPictureSource::TemporalAa, input.temporalAa);
    // The plain colour has no record of its own, so its composite flag is whether the composite
    // ran in this invocation.
    return {PicaPictureSource::PlainColor, input.compositeRanHere, false};
}

PicaScanoutFacts PicaDisplayScanoutFacts(const PicaScanoutFactsInput& input) {
    PicaScanoutFacts facts;
    const std::uint32_t fxaa = input.fxaaFrame ? 1u : 0u;
    // The two values can differ: with SMAA enabled but not the picture's source and the FXAA flag
    // set, the scanout gets 0 and the transfer 1.
    facts.scanoutAntiAliasing = input.smaaEnabled ? 0u : fxaa;
    facts.transferAntiAliasing = input.picture.source == PicaPictureSource::Smaa ? 2u : fxaa;
    facts.temporallyResolved = input.temporalAaBound || input.temporalUpscalerBound;
    facts.compositeWasSource = input.picture.compositeWasSource;
    // A picture that already carries an earlier composite has its ambient occlusion applied there.
    const bool carriedComposite = !input.compositeRanHere && input.picture.compositeWasSource;
    // Applying it again to a carried composite would darken the picture twice.
    facts.recordAmbientComposite = input.ambientOcclusionBound && input.guideStateMask != 0 && !carriedComposite;
    return facts;
}

bool PicaCopyBoundaryResolved(std::span<const PicaBoundaryStage> stages) {
    // Disabled stages count as resolved, and so does an empty list.
    return std::all_of(stages.begin(), stages.end(),
                       [](const PicaBoundaryStage& stage) { return !stage.enabled || stage.resolved; });
}

const Tavro::EffectResourceBinding& PicaStageColorRead(const Tavro::EffectResourceReadSet& reads,
                                                       std::span<const Tavro::EffectResourceUse> uses,
                                                       const char* message) {
    const Tavro::EffectResourceBinding* color = reads.FindFirstColorRead(uses);
    if (color == nullptr || !color->is_image) throw std::runtime_error(message);
    return *color;
}

const Tavro::EffectResourceBinding* PicaStageDeclaredImageRead(const Tavro::EffectResourceReadSet& reads,
                                                               Tavro::EffectResource resource) {
    // An undeclared read is an ordinary null, whereas a declared one with no binding throws just
    // like a non-image one.
    if (!reads.Declares(resource)) return nullptr;
    const Tavro::EffectResourceBinding* read = reads.Find(resource);
    if (read == nullptr || !read->is_image) {
        throw std::runtime_error("display effect pass used an undeclared or non-image read");
    }
    return read;
}

bool PicaTransientOutputSurvives(bool motionRanHere, const PicaTransientAliasSlots& slots) {
    constexpr std::uint8_t kNoSlot = 255;
    // Without the 255 test, an output with no slot would seem to share one with a motion image
    // that has none either. With output 3, motion 3 gives false; motion 1 and mask 255 give true.
    if (!motionRanHere || slots.output == kNoSlot) return true;
    return slots.output != slots.motionVectors && slots.output != slots.reactiveMask;
}

const Tavro::EffectResourceBinding* PicaUpscalerFallbackColor(const Tavro::DisplayEffectResourceTable& table,
                                                             bool uiOverlay, Tavro::EffectResource firstColorRead) {
    const Tavro::EffectResource wanted = uiOverlay ? Tavro::EffectResource::DisplayColor : firstColorRead;
    const Tavro::EffectResourceBinding* entry = table.Find(wanted);
    if (entry != nullptr && entry->is_image) return entry;
    // Reached when the wanted entry is missing or is not an image.
    entry = table.Find(Tavro::EffectResource::DisplayColor);
    return entry != nullptr && entry->is_image ? entry : nullptr;
}

}  // namespace Fast::Renderer3ds
