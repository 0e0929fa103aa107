/*
 * Hashes the PICA register file as a chain of 32-register blocks, where each block's hash state
 * seeds the next. A per-thread cache keeps the last registers and every intermediate state, so a
 * call resumes at the first block that differs. The lighting table hash is mixed in last and never
 * enters the cache.
 */
#include <algorithm>
#include <cstring>

#include "tavro_native/pica/decode/tavro_pica_canonical_draw_identity.h"
#include "tavro_native/pica/decode/tavro_pica_canonical_hash_builder.h"
#include "tavro_native/pica/tavro_pica_draw_packet.h"

namespace TavroNativeGame {

namespace {

constexpr std::uint64_t kFullRegisterStateStart = 0xFC0B6B81DA71B73Dull;
constexpr std::size_t kBlockRegisters = 32;
constexpr std::size_t kBlockCount = kTavroPicaRegisterCount / kBlockRegisters;
static_assert(kBlockCount == 24);

// The last register file this thread hashed, with the hash state before each block and after the last.
struct FullRegisterHashCache {
    // Zeroed registers must not pass for a hashed file, because the states are still unset until
    // the first call.
    bool valid = false;
    std::array<std::uint32_t, kTavroPicaRegisterCount> registers{};
    std::array<std::uint64_t, kBlockCount + 1> states{};
};

bool BlockEqual(const std::uint32_t* a, const std::uint32_t* b) {
    return std::memcmp(a, b, kBlockRegisters * sizeof(std::uint32_t)) == 0;
}

}  // namespace

std::uint64_t HashTavroPicaFullRegisterState(std::span<const std::uint32_t, 0x300> registers,
                                             const TavroPicaLightingLutState* lighting_luts) {
    thread_local FullRegisterHashCache cache;
    std::size_t first_changed = 0;
    if (cache.valid) {
        // A change in register 71 lies in block 2, so hashing resumes from states[2]. With no
        // change the index reaches 24 and the loop below does nothing.
        while (first_changed < kBlockCount &&
               BlockEqual(&cache.registers[first_changed * kBlockRegisters],
                          &registers[first_changed * kBlockRegisters])) {
            ++first_changed;
        }
    } else {
        cache.states[0] = kFullRegisterStateStart;
        cache.valid = true;
    }
    for (std::size_t block = first_changed; block < kBlockCount; ++block) {
        const auto words = registers.subspan(block * kBlockRegisters, kBlockRegisters);
        // Blocks after the first changed one are rehashed even when equal, because their incoming
        // state is new.
        std::copy(words.begin(), words.end(), cache.registers.begin() + block * kBlockRegisters);
        cache.states[block + 1] = TavroPicaContentHashWords(words, cache.states[block]);
    }
    CanonicalHashBuilder hash(cache.states[kBlockCount]);
    if (lighting_luts != nullptr && lighting_luts->content_hash_valid) {
        hash.U64(lighting_luts->content_hash);
    }
    return hash.Value();
}

}  // namespace TavroNativeGame
