#pragma once

#include <cstddef>

namespace SondrelFrontend {

// The program's artwork, an RGBA PNG drawn at build time (tools/artwork/make_velluna_artwork.py); the
// setup window and the start screen show it when it decodes and work without it.
extern const unsigned char VellunaArtwork[];
extern const std::size_t VellunaArtworkSize;

}  // namespace SondrelFrontend
