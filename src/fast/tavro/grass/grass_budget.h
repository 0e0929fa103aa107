#pragma once

// Splitting a blade budget among competing demands: demands whose capacity is small for their
// weight are filled first, the rest is shared by weight and rounded by largest remainder.

#include <cstdint>
#include <vector>

namespace Fast::Tavro {

struct GrassBudgetDemand {
    std::uint32_t capacity = 0;
    double weight = 0.0;  // active only when positive and finite
};

// One share per demand, in order; inactive demands get 0, no share exceeds its capacity and the
// active shares add up to min(budget, sum of active capacities).
std::vector<std::uint32_t> AllocateGrassBudget(const std::vector<GrassBudgetDemand>& demands, std::uint32_t budget);

}  // namespace Fast::Tavro
