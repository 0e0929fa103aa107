#pragma once

#include <cstdint>
#include <span>

#include "fast/tavro/effects/display/display_effect_execution_ledger.h"
#include "fast/tavro/effects/display/display_effect_resource_table.h"
#include "fast/tavro/interop/scene_color_encoding.h"

// The decisions of the display graph's stages that need no device: outcomes from the stage records,
// where the picture comes from, what the scanout and the diagnostics take from it, the copy path's
// boundary resolution, the upscaler fallback's colour and the GI stage's rate limits.
namespace Fast::Renderer3ds {

// What a stage does in an invocation: nothing, leave an earlier result of the frame, or run its pass.
enum class PicaStageAction : std::uint8_t { Skip = 0, Reuse = 1, Run = 2 };

// What one stage did in one invocation of the display graph.
struct PicaDisplayStageRecord {
    bool attempted = false;  // configured and executed in this invocation
    bool bound = false;      // its output is in the resource table
    bool reused = false;     // the bound output came from an earlier invocation of the frame
    bool reusableUnneeded = false;  // a reusable result existed but this invocation did not need it
    bool placeholder = false;  // the bound output holds no result (a cleared stand-in)
    // The output binding, when bound.
    std::uint32_t format = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    Tavro::SceneColorEncoding encoding{};
    std::uint8_t provider = 0;
    bool compositeWasSource = false;  // the composite ran in the invocation that produced the output

    bool RanHere() const { return bound && !reused; }
};

// Executed when it ran here, reused when the output is an earlier one or a reusable result was not
// needed, failed when attempted without output, skipped when never attempted or only a placeholder is
// bound.
Tavro::DisplayEffectExecutionOutcome PicaDisplayStageOutcome(const PicaDisplayStageRecord& record);

struct PicaDisplayGuidesInput {
    bool copyPath = false;
    bool targetPresent = false;
    bool guidesComplete = false;
    bool graphHasRun = false;
};
Tavro::DisplayEffectExecutionOutcome PicaDisplayGuidesOutcome(const PicaDisplayGuidesInput& input);

struct PicaDisplayOutlineInput {
    bool copyPath = false;
    bool targetPresent = false;
    bool guidesComplete = false;
    bool compositeRanHere = false;
    bool pictureIsEarlierSmaaWithComposite = false;
    bool scanoutAppliesOutline = false;
};
Tavro::DisplayEffectExecutionOutcome PicaDisplayOutlineOutcome(const PicaDisplayOutlineInput& input);

enum class PicaPictureSource : std::uint8_t { PlainColor = 0, TemporalAa = 1, Upscaler = 2, Smaa = 3 };

struct PicaPictureSourceInput {
    PicaDisplayStageRecord smaa;      // bound = ran or reused
    PicaDisplayStageRecord upscaler;  // bound = FSR, DLSS or NIS executed here, or a reused result
    PicaDisplayStageRecord temporalAa;
    bool compositeRanHere = false;
};

struct PicaPictureSourceDecision {
    PicaPictureSource source = PicaPictureSource::PlainColor;
    bool compositeWasSource = false;
    bool fromEarlierInvocation = false;
};
// SMAA, then the upscaler, then TAA, then the plain colour; each carries its own composite flag.
PicaPictureSourceDecision PicaDisplayPictureSource(const PicaPictureSourceInput& input);

struct PicaScanoutFactsInput {
    PicaPictureSourceDecision picture;
    bool smaaEnabled = false;
    bool fxaaFrame = false;  // the frame's scanout-FXAA flag
    bool temporalAaBound = false;
    bool temporalUpscalerBound = false;  // FSR or DLSS executed here or reused
    bool ambientOcclusionBound = false;
    bool compositeRanHere = false;
    std::uint64_t guideStateMask = 0;
};

struct PicaScanoutFacts {
    std::uint32_t scanoutAntiAliasing = 0;    // the scanout policy's
    std::uint32_t transferAntiAliasing = 0;   // `RecordDisplayTransfer`'s kind: 2 for an SMAA picture
    bool temporallyResolved = false;
    bool compositeWasSource = false;
    bool recordAmbientComposite = false;      // `RecordAmbientOcclusionAmbientComposite`
};
PicaScanoutFacts PicaDisplayScanoutFacts(const PicaScanoutFactsInput& input);

// One declared scene stage on the copy path and whether it resolved.
struct PicaBoundaryStage {
    bool enabled = false;
    bool resolved = false;
};
// Every enabled stage must have resolved before the copy path composes.
bool PicaCopyBoundaryResolved(std::span<const PicaBoundaryStage> stages);

// The entry the upscaler fallback shows unscaled: `DisplayColor` with the UI-overlay flag, else the
// stage's first colour read, else `DisplayColor`; null when nothing can be shown.
const Tavro::EffectResourceBinding* PicaUpscalerFallbackColor(const Tavro::DisplayEffectResourceTable& table,
                                                             bool uiOverlay, Tavro::EffectResource firstColorRead);

// Arena alias slots of a stage's transient output and of the motion-vector and reactive-mask images
// (255: no slot or no binding).
struct PicaTransientAliasSlots {
    std::uint8_t output = 255;
    std::uint8_t motionVectors = 255;
    std::uint8_t reactiveMask = 255;
};
// An earlier result in a transient image is still there unless motion vectors ran in this invocation and
// wrote an image sharing its alias slot.
bool PicaTransientOutputSurvives(bool motionRanHere, const PicaTransientAliasSlots& slots);

// The binding of the first colour resource the uses read; throws `message` when it is missing or no image.
const Tavro::EffectResourceBinding& PicaStageColorRead(const Tavro::EffectResourceReadSet& reads,
                                                       std::span<const Tavro::EffectResourceUse> uses,
                                                       const char* message);
// A read the pass may declare: null when it does not, its image binding when it does. A declared read
// that is not an image throws "display effect pass used an undeclared or non-image read".
const Tavro::EffectResourceBinding* PicaStageDeclaredImageRead(const Tavro::EffectResourceReadSet& reads,
                                                               Tavro::EffectResource resource);

// The GI fallback line is printed on the 1st, 301st, 601st ... fallback (`countBefore` counts the
// earlier ones).
constexpr bool PicaGiFallbackPrints(std::uint64_t countBefore) { return countBefore % 300 == 0; }

}  // namespace Fast::Renderer3ds
