#pragma once

// The always-available (uber) form of a generated fragment program: every effect of the fragment
// instrumentation spliced in, each behind a run-time test of the TavroUberEffects block, so one text
// serves every decision set PicaUberEffectSupports accepts. Its SPIR-V is prebuilt and found only by
// the identity of this exact text, so every byte it emits matters. Pure; any thread.

#include <string>
#include <string_view>

#include "fast/tavro/shaders/variants/pica_uber_effect_block.h"

namespace Fast::Tavro {

// Empty when the layout cannot be spliced (lighting_end_offset is required) or, with surface input,
// the point shadow receiver lacks the function it wraps. A std::logic_error from the declaration
// hoisting means a defect in the fixed texts and propagates.
std::string BuildPicaUberEffectProgram(const PicaUberEffectProgramRequest& request);

namespace UberEffect {

// The builder with the point shadow receiver text given.
std::string BuildProgram(const PicaUberEffectProgramRequest& request, std::string_view point_receiver);

}  // namespace UberEffect

}  // namespace Fast::Tavro
