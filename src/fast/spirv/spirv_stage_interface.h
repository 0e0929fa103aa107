#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace Fast::Renderer {

// The user-defined locations a module's entry point takes in and gives out, one bit per location
// (locations 64 and above are not tracked). Built-ins and variables without a location are left out;
// a variable spanning several locations (matrix, array) sets each of them. `valid` is false when the
// words could not be read, and then both masks are empty.
struct SpirvStageInterface {
    bool valid = false;
    std::uint64_t inputs = 0;
    std::uint64_t outputs = 0;
};

SpirvStageInterface ReadSpirvStageInterface(std::span<const std::uint32_t> words);

// Unwired outputs make drivers and the validation layer complain about work nobody reads: returns the
// module with every Output variable none of whose locations is in `consumed` turned into a Private
// variable (its stores stay, but leave the stage). Returns the words unchanged when nothing is to be
// dropped or the module uses such a variable in a way this rewrite does not follow.
std::vector<std::uint32_t> DropUnconsumedSpirvOutputs(std::span<const std::uint32_t> words, std::uint64_t consumed);

}  // namespace Fast::Renderer
