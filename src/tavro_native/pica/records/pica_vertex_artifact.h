#pragma once

namespace Fast::Renderer3ds {

// One of the title's native vertex programs, as decode hands them to program preparation.
struct PicaVertexArtifact;

}  // namespace Fast::Renderer3ds
