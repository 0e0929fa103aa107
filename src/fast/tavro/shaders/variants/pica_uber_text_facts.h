#pragma once

// The facts the uber effect code reads from a fragment program's text (not from its hook layout).
// Finding them scans the whole text, so they are kept per program identity: a draw of a known
// program reads them from a small per-thread table instead. Any thread.

#include <string_view>

#include "tavro_native/shader/tavro_pica_shader_source_identity.h"

namespace Fast::Tavro::UberEffect {

struct UberTextFacts {
    bool fragment_lighting = false;  // lighting lookup tables and the shadow factor
    bool unsigned_texture0 = false;  // texture 0 is an integer sampler
    bool fragment_depth = false;     // the program writes gl_FragDepth

    friend bool operator==(const UberTextFacts&, const UberTextFacts&) = default;
};

UberTextFacts ScanUberTextFacts(std::string_view source);

// The facts of the program named by `identity`, scanned from `source` on this thread's first ask
// for it. An identity of another length than `source` (or an unset one) names nothing, and the text
// is scanned on every call.
UberTextFacts KnownUberTextFacts(std::string_view source, const Renderer3ds::PicaShaderSourceIdentity& identity);

}  // namespace Fast::Tavro::UberEffect
