// The filters' state document "razizi_source_filters_v1".

#include <cstdint>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "tavro_native/audio/saturating_cast.h"
#include "tavro_native/audio/source_filters.h"

namespace AudioCore::HLE {
namespace {

using nlohmann::json;

// Throws rather than returning null, and RestoreState turns the throw into its error text. The
// returned reference points into `object`, so the document has to outlive it.
const json& FilterMember(const json& object, const char* key) {
    // find() on a non-object gives end(), so without this test a wrong type would be reported as a
    // missing key.
    if (!object.is_object()) {
        throw std::runtime_error("expected an object holding \"" + std::string(key) + "\"");
    }
    const auto found = object.find(key);
    if (found == object.end()) {
        throw std::runtime_error("missing \"" + std::string(key) + "\"");
    }
    return *found;
}

// Any JSON number; an integer keeps its low-order bits, a fraction is truncated with saturation.
std::int64_t Number(const json& value, const char* what) {
    // Tested first because is_number_integer() also holds for unsigned values.
    // 18446744073709551615 comes back as -1, its low 64 bits.
    if (value.is_number_unsigned()) {
        return static_cast<std::int64_t>(value.get<std::uint64_t>());
    }
    if (value.is_number_integer()) {
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        return SaturatingCast<std::int64_t>(value.get<double>());
    }
    throw std::runtime_error("\"" + std::string(what) + "\" is not a number");
}

// Keeps the low 32 bits of the number: 4294967297 is read as 1.
std::int32_t Coefficient(const json& object, const char* key) {
    return static_cast<std::int32_t>(Number(FilterMember(object, key), key));
}

bool FilterBoolean(const json& object, const char* key) {
    const json& value = FilterMember(object, key);
    // Strict: a 0 or 1 in place of false or true is rejected.
    if (!value.is_boolean()) {
        throw std::runtime_error("\"" + std::string(key) + "\" is not a boolean");
    }
    return value.get<bool>();
}

// Elements after the second are ignored, and each one read keeps its low 16 bits, so 40000 becomes
// -25536.
StereoSample16 FilterPair(const json& object, const char* key) {
    const json& value = FilterMember(object, key);
    // The size is checked before indexing because operator[] on a const array does no bounds
    // check.
    if (!value.is_array() || value.size() < 2) {
        throw std::runtime_error("\"" + std::string(key) + "\" is not an array of two numbers");
    }
    return {static_cast<std::int16_t>(Number(value[0], key)), static_cast<std::int16_t>(Number(value[1], key))};
}

json FilterPairJson(const StereoSample16& pair) { return json::array({pair[0], pair[1]}); }

}  // namespace

// Coefficients and history are written even for a disabled filter. The keys have to match those
// RestoreState reads, as it requires each of them.
json SourceFilters::CaptureState() const {
    return json{
        {"schema", kSchema},
        {"simple_enabled", simple_enabled},
        {"biquad_enabled", biquad_enabled},
        {"simple", {{"a1", simple_filter.a1}, {"b0", simple_filter.b0}, {"y1", FilterPairJson(simple_filter.y1)}}},
        {"biquad",
         {{"a1", biquad_filter.a1},
          {"a2", biquad_filter.a2},
          {"b0", biquad_filter.b0},
          {"b1", biquad_filter.b1},
          {"b2", biquad_filter.b2},
          {"x1", FilterPairJson(biquad_filter.x1)},
          {"x2", FilterPairJson(biquad_filter.x2)},
          {"y1", FilterPairJson(biquad_filter.y1)},
          {"y2", FilterPairJson(biquad_filter.y2)}}},
    };
}

bool SourceFilters::RestoreState(const json& document, std::string* error) {
    // `error` may be null; the message is then dropped and only the false result is left.
    auto fail = [error](const std::string& message) {
        if (error != nullptr) {
            *error = message;
        }
        return false;
    };
    if (!document.is_object()) {
        return fail("invalid source-filter state schema");
    }
    // Values are gathered in a local object, so a throw at a late member, say "y2", leaves this
    // one untouched.
    SourceFilters restored;
    try {
        const auto schema = document.find("schema");
        if (schema != document.end() && !schema->is_string()) {
            throw std::runtime_error("\"schema\" is not a string");
        }
        // A missing schema and a different one give the same message; one that is not a string was
        // reported separately above.
        if (schema == document.end() || schema->get_ref<const std::string&>() != kSchema) {
            return fail("invalid source-filter state schema");
        }
        restored.simple_enabled = FilterBoolean(document, "simple_enabled");
        restored.biquad_enabled = FilterBoolean(document, "biquad_enabled");
        const json& simple = FilterMember(document, "simple");
        // Set directly instead of through Configure, whose 16-bit record could not carry the
        // neutral b0 of 32768.
        restored.simple_filter.a1 = Coefficient(simple, "a1");
        restored.simple_filter.b0 = Coefficient(simple, "b0");
        restored.simple_filter.y1 = FilterPair(simple, "y1");
        const json& biquad = FilterMember(document, "biquad");
        restored.biquad_filter.a1 = Coefficient(biquad, "a1");
        restored.biquad_filter.a2 = Coefficient(biquad, "a2");
        restored.biquad_filter.b0 = Coefficient(biquad, "b0");
        restored.biquad_filter.b1 = Coefficient(biquad, "b1");
        restored.biquad_filter.b2 = Coefficient(biquad, "b2");
        restored.biquad_filter.x1 = FilterPair(biquad, "x1");
        restored.biquad_filter.x2 = FilterPair(biquad, "x2");
        restored.biquad_filter.y1 = FilterPair(biquad, "y1");
        restored.biquad_filter.y2 = FilterPair(biquad, "y2");
    } catch (const std::exception& e) {
        // Also catches the JSON library's own exceptions, which derive from std::exception.
        return fail(std::string("invalid source-filter state: ") + e.what());
    }
    *this = restored;
    // On success `error` is not cleared, so the caller has to go by the result.
    return true;
}

}  // namespace AudioCore::HLE
