#pragma once

// The switches of the cached cluster selection: the envelope size ("CORVANE_GRASS_ENVELOPE", read
// once, on first use), the candidate cache ("CORVANE_GRASS_CANDIDATE_CACHE") and the verification
// against the exact selection ("CORVANE_GRASS_SELECTION_VERIFY"), both read when asked (a pass reads
// them when it is made). The parsers take the variable's value (null when unset).

namespace Fast::Tavro {

struct GrassCandidateEnvelopeSettings {
    float cameraTravel = 96.0f;
    float rowTolerance = 0.04f;
    float offsetScale = 2.0f;
};

// "%f,%f,%f", stopping at the first field that does not convert; fields not converted, and fields
// that convert to NaN, keep their defaults.
GrassCandidateEnvelopeSettings ParseGrassCandidateEnvelope(const char* value);
// On unless the value begins with '0'.
bool ParseGrassCandidateCacheSwitch(const char* value);
// On only when the value begins with '1'.
bool ParseGrassSelectionVerifySwitch(const char* value);

const GrassCandidateEnvelopeSettings& GrassCandidateEnvelopeParameters();
bool GrassCandidateCacheEnabled();
bool GrassSelectionVerifyEnabled();

}  // namespace Fast::Tavro
