#pragma once

#include <exception>
#include <functional>
#include <string>

namespace interior_sun_test {

// The message of what `run` throws; empty when it returns.
inline std::string ErrorOf(const std::function<void()>& run) {
    try {
        run();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "";
}

}  // namespace interior_sun_test
