#pragma once

// The failure convention of the host's calls: the reason goes into *error when the caller asked for
// it, and the call answers false.

#include <string>
#include <string_view>

namespace TavroNativeGame {

inline bool FailWith(std::string* error, std::string_view message) {
    if (error != nullptr) {
        *error = message;
    }
    return false;
}

}  // namespace TavroNativeGame
