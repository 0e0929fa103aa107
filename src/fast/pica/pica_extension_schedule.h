#pragma once

// Where extension passes run in the compiled composition schedule: the surface identity of a target,
// the boundary of one anchor, and the anchor a pass's plan runs at.

#include "fast/pica/pica_composition_schedule.h"
#include "fast/pica/pica_composition_target_reference.h"
#include "fast/tavro/effects/portable/extension_pass_schedule.h"

namespace Fast::Renderer3ds {

// space: the namespace word; key: the colour address; digest: over all seven fields, never 0.
Fast::Renderer::ExtensionSurfaceIdentity BuildPicaExtensionSurfaceIdentity(const PicaCompositionTargetReference& target);

// All zero unless the schedule is valid and the anchor is the first one it holds for its stage and
// target. The draw ordinal is the identity of the draw the anchor stands before, 0 at the target end.
Fast::Renderer::ExtensionScheduleBoundary BuildPicaExtensionScheduleBoundary(const PicaCompositionSchedule& schedule,
                                                                            const PicaCompositionStageAnchor& anchor);

// The plan's stage anchor for the target, else its fallback stage's; null for an invalid schedule or plan.
const PicaCompositionStageAnchor* FindPicaEffectPassAnchor(const PicaCompositionSchedule& schedule,
                                                           const Fast::Renderer::ExtensionPassSchedulePlan& plan,
                                                           const PicaCompositionTargetReference& target);

}  // namespace Fast::Renderer3ds
