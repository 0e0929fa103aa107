#pragma once

#include "fast/records/pica_draw_view.h"
#include "fast/tavro/shaders/manifest/pica_graphics_pipeline_manifest_entry.h"

namespace Fast::Tavro {

// The draw's fixed-function state, vertex input layout, program keys and descriptor schema as an entry.
// Programs, features, targets and statistics stay at their defaults for the pipeline path to fill, so
// the result alone is never valid. Codes are copied unconverted.
PicaGraphicsPipelineManifestEntry DescribePicaGraphicsPipelineDraw(const Fast::Renderer3ds::PicaDrawView& view);

}  // namespace Fast::Tavro
