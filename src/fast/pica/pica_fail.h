#pragma once

// The refusal the PICA rule files share: the message goes to `error` when the caller asked for one.

#include <string>

namespace Fast {

inline bool PicaFail(std::string* error, const char* message) {
    if (error != nullptr) *error = message;
    return false;
}

}  // namespace Fast
