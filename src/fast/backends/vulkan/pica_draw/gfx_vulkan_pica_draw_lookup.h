#pragma once

// Small pure pieces of draw submission: a vertex binding by its index, an attribute by its input
// register, the draw's reference as the composition schedule compares it, the entry checks and the
// alpha-to-coverage flag the draw is reported with.

#include <cstdint>

#include "fast/rendering/gfx_rendering_types.h"

#include "fast/pica/pica_composition_schedule.h"
#include "fast/records/pica_draw_view.h"

namespace Fast {

// The first binding entry whose index is `index`, or null; linear in the view's order.
const Renderer3ds::PicaVertexBindingView* FindNativeBinding(const Renderer3ds::PicaDrawView& view,
                                                            std::uint8_t index);

// The first attribute entry whose vertex input register is `reg`, or null; linear in the view's order.
const Renderer3ds::PicaVertexAttributeView* FindNativeAttribute(const Renderer3ds::PicaDrawView& view,
                                                                std::uint8_t reg);

// The identity, target and composition fields of the draw, as the schedule's entries hold them.
Renderer3ds::PicaCompositionDrawReference PicaCompositionDrawReferenceOf(const Renderer3ds::PicaDrawView& view);

// The entry checks in their order; each refusal throws std::runtime_error with its message.
void CheckNativePicaDrawEntry(const Renderer3ds::PicaDrawView& view, bool frameActive, bool packLoaded,
                              std::uint32_t packSchema);

// Alpha test with depth test and write, a colour write, opaque blending and a multisampled target.
bool NativePicaDrawAlphaToCoverage(const Renderer3ds::PicaDrawView& view, const Renderer3ds::NativeBlendState& blend,
                                   std::uint32_t sampleCount);

}  // namespace Fast
