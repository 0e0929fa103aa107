#pragma once

#include "fast/rendering/gfx_rendering_types.h"
#include "tavro_native/shader/fragment/pica_tev_program.h"

namespace Fast::Renderer3ds {

// How brightly a draw lights its surface, 0..1: its combiner output with every colour source white,
// as far as its blend lets that output through.
float PicaUnitSurfaceEmission(const PicaTevProgram& program, const float (&constants)[6][4],
                              const float (&bufferColour)[4], const NativeBlendState& blend);

}  // namespace Fast::Renderer3ds
