#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <span>
#include <vector>

namespace TavroNativeGame {

// Continues the PICA FNV-1a over a span that mostly repeats, without walking its bytes each time.
//
// FNV-1a over n bytes from state h is h * prime^n + s, where s depends only on the bytes and on the
// low byte of h: xor with a byte moves h by an amount set by its low byte, and the low byte of each
// later state follows from the low byte of the one before. So for the bytes seen last, s is kept per
// low byte of the incoming state, filled as those low bytes turn up. The result is always what the
// serial hash gives.
class TavroPicaHashSpanMemo {
public:
    std::uint64_t Continue(std::span<const std::uint8_t> bytes, std::uint64_t state);

private:
    std::vector<std::uint8_t> last_;
    std::uint64_t power_ = 1;  // prime^size of last_
    std::array<std::uint64_t, 256> offsets_{};
    std::bitset<256> known_;
};

}  // namespace TavroNativeGame
