#pragma once

#include <cstdint>
#include <span>

namespace fast_test {

// The fixture pack that the build wrote and embedded from spirv/fixtures/pack/fixture_pack.json.in.
std::span<const std::uint8_t> FixtureSpirvPack();

}  // namespace fast_test
