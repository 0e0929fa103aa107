#pragma once

#include <cstdint>
#include <span>

namespace stores_test {

// A pack embedded by the build's own pack function from the fixture programs (see CMakeLists.txt).
std::span<const std::uint8_t> FixturePack();

}  // namespace stores_test
