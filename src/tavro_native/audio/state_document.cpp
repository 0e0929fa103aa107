/*
 * Reads and writes the JSON pieces that state documents are made of. Member finds a value, Bits,
 * Float and Boolean convert it, and Pair and Frame build on these for stereo samples. A reader
 * that meets the wrong shape throws with the key's name in the message, so callers need no error
 * checks between reads.
 */
#include "tavro_native/audio/state_document.h"

#include <stdexcept>

#include <nlohmann/json.hpp>

#include "tavro_native/audio/saturating_cast.h"

namespace AudioCore::StateDocument {

// The returned reference points into `object`, so the document has to outlive it.
const json& Member(const json& object, const char* key) {
    if (!object.is_object()) {
        throw std::runtime_error("expected an object holding \"" + std::string(key) + "\"");
    }
    const auto found = object.find(key);
    if (found == object.end()) {
        throw std::runtime_error("missing \"" + std::string(key) + "\"");
    }
    return *found;
}

// Callers narrow the result themselves. A stored -1 becomes 64 one bits, which cast back to -1 in
// any signed type; 2.9 becomes 2.
std::uint64_t Bits(const json& value, const char* what) {
    if (value.is_number_unsigned()) {
        return value.get<std::uint64_t>();
    }
    if (value.is_number_integer()) {
        return static_cast<std::uint64_t>(value.get<std::int64_t>());
    }
    if (value.is_number_float()) {
        return static_cast<std::uint64_t>(SaturatingCast<std::int64_t>(value.get<double>()));
    }
    throw std::runtime_error("\"" + std::string(what) + "\" is not a number");
}

float Float(const json& value, const char* what) {
    if (!value.is_number()) {
        throw std::runtime_error("\"" + std::string(what) + "\" is not a number");
    }
    return static_cast<float>(value.get<double>());
}

// Accepts true and false alone; the numbers 0 and 1 throw.
bool Boolean(const json& object, const char* key) {
    const json& value = Member(object, key);
    if (!value.is_boolean()) {
        throw std::runtime_error("\"" + std::string(key) + "\" is not a boolean");
    }
    return value.get<bool>();
}

// Returns its argument, so a check and the use of the array fit in one expression.
const json& ArrayOfAtLeast(const json& value, std::size_t count, const char* what) {
    if (!value.is_array() || value.size() < count) {
        throw std::runtime_error("\"" + std::string(what) + "\" is not an array of at least " + std::to_string(count) +
                                 " elements");
    }
    return value;
}

StereoSample16 Pair(const json& value, const char* what) {
    const json& pair = ArrayOfAtLeast(value, 2, what);
    return {static_cast<std::int16_t>(Bits(pair[0], what)), static_cast<std::int16_t>(Bits(pair[1], what))};
}

json PairJson(const StereoSample16& pair) { return json::array({pair[0], pair[1]}); }

StereoFrame16 Frame(const json& object, const char* key) {
    // The length is checked once here, which makes each index of the loop valid; a longer array is
    // cut to one frame.
    const json& pairs = ArrayOfAtLeast(Member(object, key), kSamplesPerFrame, key);
    StereoFrame16 frame{};
    for (std::size_t i = 0; i < kSamplesPerFrame; ++i) {
        frame[i] = Pair(pairs[i], key);
    }
    return frame;
}

json FrameJson(const StereoFrame16& frame) {
    json pairs = json::array();
    for (const StereoSample16& pair : frame) {
        pairs.push_back(PairJson(pair));
    }
    return pairs;
}

// A missing member yields an empty string, letting the caller treat it as a mismatch and not as a
// reading failure.
std::string Schema(const json& document) {
    const auto schema = document.find("schema");
    if (schema == document.end()) {
        return {};
    }
    if (!schema->is_string()) {
        throw std::runtime_error("\"schema\" is not a string");
    }
    return schema->get<std::string>();
}

}  // namespace AudioCore::StateDocument
