/*
 * Gives the title backend interface's virtual destructor its out-of-line definition.
 */
#include "fast/rendering/title_render_backend.h"

namespace Fast::Tavro {

TitleRenderBackend::~TitleRenderBackend() = default;

}  // namespace Fast::Tavro
