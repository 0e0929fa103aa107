#pragma once

namespace Fast::Tavro {

// "TAVRO_GRAPHICS_FACE_NORMAL_GUIDE" starting with "1", read once per process.
bool PicaFaceNormalGuideDiagnosticRequested();

}  // namespace Fast::Tavro
