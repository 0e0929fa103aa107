#pragma once

// Turns raw A32 code into what the packed-operation executor runs: each word gets the operation
// class of the executor's class table, and the code reachable from given entries is split into
// blocks at branch targets and after every instruction that may change the flow.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "tavro_native/guest/a32/packed_op.h"

namespace tavro_test {

// The packed operation of one instruction word: class and condition in meta.
tavro::recomp::a32::PackedOp ClassifyA32(std::uint32_t raw);

// Decoded code at base with a registry of one region over it. Holds every array the registry
// points to, so it must outlive any use of registry.
struct A32Program {
    std::uint32_t base = 0;
    std::vector<tavro::recomp::a32::PackedOp> ops;  // one per word of the code
    std::vector<tavro::recomp::a32::Block> blocks;  // sorted by address
    tavro::recomp::a32::RegistryRegion region;
    tavro::recomp::a32::Registry registry;
};

// Words outside the code reached from the entries (literal pools, padding) are classified but
// belong to no block. Throws std::runtime_error for an entry outside the code.
std::unique_ptr<A32Program> BuildA32Program(std::uint32_t base, std::span<const std::uint32_t> words,
                                            std::span<const std::uint32_t> entries);

}  // namespace tavro_test
