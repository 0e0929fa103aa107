#pragma once

// Readers shared by the voice and mixer state documents. Each throws std::runtime_error with a short
// reason; the document's restore prefixes it with its own message and changes nothing.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "tavro_native/audio/audio_types.h"

namespace AudioCore::StateDocument {

using nlohmann::json;

const json& Member(const json& object, const char* key);

// Any JSON number as the low 64 bits of an integer (a fraction is truncated with saturation).
std::uint64_t Bits(const json& value, const char* what);
// Any JSON number as a float.
float Float(const json& value, const char* what);
bool Boolean(const json& object, const char* key);

// An array with at least `count` elements; further ones are ignored by the callers.
const json& ArrayOfAtLeast(const json& value, std::size_t count, const char* what);

StereoSample16 Pair(const json& value, const char* what);
json PairJson(const StereoSample16& pair);

// A stored frame: at least 160 pairs.
StereoFrame16 Frame(const json& object, const char* key);
json FrameJson(const StereoFrame16& frame);

// The "schema" member, empty when missing; a non-string one is a reading failure.
std::string Schema(const json& document);

}  // namespace AudioCore::StateDocument
