#pragma once

// The strict number reader of every state document: a value that does not fit its field is refused,
// never cut down into range.

#include <cstdint>

#include <nlohmann/json_fwd.hpp>

namespace TavroNativeGame {

enum class DocumentNumberKinds : std::uint8_t {
    kIntegers,   // unsigned and signed integer values
    kAnyNumber,  // also floating values that hold a whole number, and what the library converts
};

// The value as T. A number outside T's range, or not a whole number, fails with the document
// library's out-of-range error naming `what`; a value of another kind with its type error.
template <typename T>
T ReadDocumentNumber(const nlohmann::json& value, const char* what,
                     DocumentNumberKinds kinds = DocumentNumberKinds::kIntegers);

}  // namespace TavroNativeGame
