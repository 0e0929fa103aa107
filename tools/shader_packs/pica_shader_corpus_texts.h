#pragma once

// The regeneration with a look at each draw it makes texts for, for tests that use the draw's own
// view and pipeline results (the view lives only for the call).

#include <functional>
#include <string>

#include "fast/records/pica_draw_view.h"
#include "fast/tavro/shaders/pipeline/pica_shader_pipeline_result.h"
#include "pica_shader_corpus.h"

namespace Fast::Tavro {

struct PicaShaderCorpusDraw {
    const PicaShaderCorpusEntry& entry;
    const Renderer3ds::PicaDrawView& view;
    const char* profile;                     // the settings profile's name
    const PicaShaderPipelineResult& result;  // the draw's effective texts under it
};

using PicaShaderCorpusObserver = std::function<void(const PicaShaderCorpusDraw&)>;

// RegeneratePicaShaderCorpusTexts, calling `observe` once per entry and profile.
bool RegeneratePicaShaderCorpusTexts(const PicaShaderCorpus& corpus, PicaShaderPackTexts& out, std::string* error,
                                     const PicaShaderCorpusObserver& observe);

}  // namespace Fast::Tavro
