#pragma once

// Word access for the GSP service: command-buffer words and arrays of guest words, with the address
// arithmetic kept inside the 32-bit address space.

#include <cstdint>
#include <initializer_list>

namespace TavroNativeGame {

class NativeA32Memory;

// Word `index` of the guest word array at base.
bool ReadGspWord(const NativeA32Memory& memory, std::uint32_t base, std::uint64_t index, std::uint32_t* out);
// The words in order from base; false at the first one that cannot be written.
bool WriteGspWords(NativeA32Memory& memory, std::uint32_t base, std::initializer_list<std::uint32_t> words);

}  // namespace TavroNativeGame
