#pragma once

#include <cstdint>

// Counts the calls of the global operator new (every form but the aligned ones): allocation_counter.cpp
// replaces the global allocation functions of the test program it is linked into.
namespace tavro_test {

// Allocations made since construction, on any thread.
class AllocationCounter {
public:
    AllocationCounter();
    std::uint64_t Count() const;
    // The largest single request since the newest counter was constructed.
    std::uint64_t LargestBytes() const;

private:
    std::uint64_t start_ = 0;
};

}  // namespace tavro_test
