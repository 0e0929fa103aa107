/*
 * Replaces the byte walk of a content hash with one multiply and one add when the span equals the
 * previous one and the state's low byte has been met before.
 */
#include "tavro_native/pica/decode/tavro_pica_hash_span_memo.h"

#include <cstring>

#include "tavro_native/pica/tavro_pica_content_hash.h"

namespace TavroNativeGame {

std::uint64_t TavroPicaHashSpanMemo::Continue(std::span<const std::uint8_t> bytes, std::uint64_t state) {
    const bool same = bytes.size() == last_.size() &&
                      (bytes.empty() || std::memcmp(bytes.data(), last_.data(), bytes.size()) == 0);
    if (!same) {
        last_.assign(bytes.begin(), bytes.end());
        power_ = 1;
        // Square-and-multiply modulo 2^64: for 5 bytes, binary 101, the result is prime * prime^4.
        std::uint64_t square = kTavroPicaContentHashPrime;
        for (std::size_t n = bytes.size(); n != 0; n >>= 1, square *= square) {
            if (n & 1) power_ *= square;
        }
        known_.reset();
    }
    const std::uint8_t low = static_cast<std::uint8_t>(state);
    if (known_.test(low)) return state * power_ + offsets_[low];
    const std::uint64_t result = TavroPicaContentHash(bytes, state);
    // Unsigned wraparound keeps this difference exact, so it serves every later state with this
    // low byte.
    offsets_[low] = result - state * power_;
    known_.set(low);
    return result;
}

}  // namespace TavroNativeGame
