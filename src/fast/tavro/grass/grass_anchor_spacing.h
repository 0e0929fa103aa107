#pragma once

// The minimum-spacing filter of extraction: a candidate survives when no earlier surviving
// candidate lies strictly closer than the spacing. Internal to the placement units.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace Fast::Tavro {

// One flag per candidate (1 alive), in input order. Candidates are compared within neighbouring
// cubic cells of edge `spacing`; the cell grid is cut into `parts` stripes along x that run at the
// same time. Throws std::runtime_error for more than 4,294,967,295 candidates or a position whose
// cell does not fit 32 bits.
std::vector<std::uint8_t> ResolveGrassMinimumSpacing(std::span<const std::array<float, 3>> positions, float spacing,
                                                     std::uint64_t parts);

}  // namespace Fast::Tavro
