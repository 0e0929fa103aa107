#pragma once

// The outside-input readers, each as one entry that takes arbitrary bytes. A reader may refuse the
// input; it must never crash, leak or run into undefined behaviour. Shared by the libFuzzer programs
// and the ci replay of the saved inputs.

#include <cstddef>
#include <cstdint>
#include <span>

namespace tavro_fuzz {

struct FuzzTarget {
    const char* name;  // also the folder of its saved inputs below tests/fuzz/corpus
    void (*run)(const std::uint8_t* data, std::size_t size);
};

std::span<const FuzzTarget> FuzzTargets();

}  // namespace tavro_fuzz
