#pragma once

namespace Fast::Renderer3ds {

// The host frame's temporal sample; the window session defines it.
struct PicaFrameTemporalSample;

}  // namespace Fast::Renderer3ds
