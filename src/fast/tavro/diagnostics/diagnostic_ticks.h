#pragma once

#include <cstdint>
#include <cstdio>

#include <nlohmann/json_fwd.hpp>

namespace Fast::Tavro {

class GraphicsSettingsRuntime;

// Per-frame ticks of the scripted setting sequences "CORVANE_AO_DIAGNOSTIC_SEQUENCE" and
// "CORVANE_DISPLAY_DIAGNOSTIC_SEQUENCE". Each loads its variable at its first call (a load error
// throws out of the tick), then applies at most one due step per call and prints one line to
// standard error for it. Render thread only.
void TickAmbientOcclusionDiagnostics(GraphicsSettingsRuntime& runtime, std::uint64_t frame);
void TickDisplayDiagnostics(GraphicsSettingsRuntime& runtime, std::uint64_t frame);

// The sequence a value of the variable holds: an empty array when it is unset (null). Throws the JSON
// library's error for malformed text, a missing "frame" (or "quality") or an element that is not an
// object, and std::runtime_error for a value that is not an array or a step the sequence refuses.
nlohmann::json LoadAmbientOcclusionDiagnosticSequence(const char* value);
nlohmann::json LoadDisplayDiagnosticSequence(const char* value);

// Applies step `next` of a loaded sequence when `frame` has reached its "frame", advances `next` and
// writes the step's line to `out`; true when a step was applied. A step value of the wrong type
// throws the JSON library's error, a fractional number beyond its setting's range std::runtime_error,
// with the step already counted.
bool ApplyDueAmbientOcclusionDiagnosticStep(GraphicsSettingsRuntime& runtime, const nlohmann::json& sequence,
                                            std::uint64_t& next, std::uint64_t frame, std::FILE* out);
bool ApplyDueDisplayDiagnosticStep(GraphicsSettingsRuntime& runtime, const nlohmann::json& sequence,
                                   std::uint64_t& next, std::uint64_t frame, std::FILE* out);

}  // namespace Fast::Tavro
