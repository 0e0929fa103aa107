/*
 * Turns environment text into settings for the cached cluster selection, with the parsing kept
 * apart from the environment reads so that it works on any string.
 */
#include "fast/tavro/grass/grass_candidate_switches.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace Fast::Tavro {

GrassCandidateEnvelopeSettings ParseGrassCandidateEnvelope(const char* value) {
    GrassCandidateEnvelopeSettings settings;
    if (value == nullptr) return settings;
    float fields[3] = {settings.cameraTravel, settings.rowTolerance, settings.offsetScale};
    const int converted = std::sscanf(value, "%f,%f,%f", &fields[0], &fields[1], &fields[2]);
    float* const targets[3] = {&settings.cameraTravel, &settings.rowTolerance, &settings.offsetScale};
    // The conversion count is negative when the text ends before the first number, and the loop
    // then changes nothing. For "50,x,3" the count is 1, so only the camera travel becomes 50 and
    // the 3 is ignored.
    for (int i = 0; i < 3 && i < converted; ++i) {
        // A NaN would make every containment test fail and rebuild the candidates each frame.
        if (!std::isnan(fields[i])) *targets[i] = fields[i];
    }
    return settings;
}

bool ParseGrassCandidateCacheSwitch(const char* value) { return value == nullptr || value[0] != '0'; }

bool ParseGrassSelectionVerifySwitch(const char* value) { return value != nullptr && value[0] == '1'; }

const GrassCandidateEnvelopeSettings& GrassCandidateEnvelopeParameters() {
    // Initialisation of a local static is thread-safe, so concurrent first callers get the same
    // settings, and the returned reference stays valid.
    static const GrassCandidateEnvelopeSettings settings =
        ParseGrassCandidateEnvelope(std::getenv("CORVANE_GRASS_ENVELOPE"));
    return settings;
}

bool GrassCandidateCacheEnabled() { return ParseGrassCandidateCacheSwitch(std::getenv("CORVANE_GRASS_CANDIDATE_CACHE")); }

bool GrassSelectionVerifyEnabled() { return ParseGrassSelectionVerifySwitch(std::getenv("CORVANE_GRASS_SELECTION_VERIFY")); }

}  // namespace Fast::Tavro
