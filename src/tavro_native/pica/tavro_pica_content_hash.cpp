/*
 * Folds bytes into a running 64-bit hash; passing one call's result as the next call's state
 * hashes split data as one run, and empty input returns state unchanged.
 */
#include "tavro_native/pica/tavro_pica_content_hash.h"

namespace TavroNativeGame {

std::uint64_t TavroPicaContentHash(std::span<const std::uint8_t> bytes, std::uint64_t state) {
    for (std::uint8_t byte : bytes) {
        state = (state ^ byte) * kTavroPicaContentHashPrime;
    }
    return state;
}

std::uint64_t TavroPicaContentHashWords(std::span<const std::uint32_t> words, std::uint64_t state) {
    for (std::uint32_t word : words) {
        // Low byte first: 0x11223344 feeds 44, 33, 22, 11 on any host.
        for (int shift = 0; shift < 32; shift += 8) {
            state = (state ^ ((word >> shift) & 0xFFu)) * kTavroPicaContentHashPrime;
        }
    }
    return state;
}

}  // namespace TavroNativeGame
