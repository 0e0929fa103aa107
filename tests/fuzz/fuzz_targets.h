#pragma once

// The outside-input readers, each as one entry that takes arbitrary bytes. A reader may refuse the
// input; it must never crash, leak or run into undefined behaviour. Shared by the libFuzzer programs
// and the ci replay of the saved inputs.
//
// A source file of tests/fuzz defines its entries with TAVRO_FUZZ_TARGET(name) { ... } and is named
// in a tavro_add_fuzz_target call of tests/fuzz/CMakeLists.txt; the saved inputs of the target are
// the files below tests/fuzz/corpus/<name>.

#include <cstddef>
#include <cstdint>
#include <span>

namespace tavro_fuzz {

using FuzzEntry = void (*)(const std::uint8_t* data, std::size_t size);

struct FuzzTarget {
    const char* name;  // also the folder of its saved inputs below tests/fuzz/corpus
    FuzzEntry run;
};

// Every target linked into the program, in name order.
std::span<const FuzzTarget> FuzzTargets();

// Files a target when the program starts; a second target of one name ends the program.
struct FuzzTargetRegistration {
    FuzzTargetRegistration(const char* name, FuzzEntry run);
};

}  // namespace tavro_fuzz

#define TAVRO_FUZZ_TARGET(name)                                                                   \
    static void TavroFuzzEntry_##name(const std::uint8_t* data, std::size_t size);                \
    static const ::tavro_fuzz::FuzzTargetRegistration tavro_fuzz_registration_##name{#name,       \
                                                                                     TavroFuzzEntry_##name}; \
    static void TavroFuzzEntry_##name([[maybe_unused]] const std::uint8_t* data, [[maybe_unused]] std::size_t size)
