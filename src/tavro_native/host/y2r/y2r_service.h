#pragma once

// The YUV-to-RGB converter's settings, its command dispatcher and the console's standard
// coefficient rows. The request handler lives on the services object; the conversion itself is in
// y2r_conversion.h.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace TavroNativeGame::CtrServices {

// Result code of an invalid value or a failed conversion, answered inside a served reply.
inline constexpr std::uint32_t kY2rInvalidResult = 0xE0E053FD;

inline constexpr std::size_t kY2rBufferY = 0;
inline constexpr std::size_t kY2rBufferU = 1;
inline constexpr std::size_t kY2rBufferV = 2;
inline constexpr std::size_t kY2rBufferYuyv = 3;
inline constexpr std::size_t kY2rBufferOutput = 4;

// One guest transfer buffer: units of `transfer_unit` bytes, `gap` bytes apart.
struct Y2rBuffer {
    std::uint32_t address = 0;
    std::uint32_t total_size = 0;
    std::uint32_t transfer_unit = 0;  // low 16 bits kept
    std::uint32_t gap = 0;            // low 16 bits kept

    bool operator==(const Y2rBuffer&) const = default;
};

struct Y2rState {
    std::uint32_t input = 0;     // 0 4:2:2 8-bit, 1 4:2:0 8-bit, 2 4:2:2 16-bit, 3 4:2:0 16-bit, 4 YUYV
    std::uint32_t output = 0;    // 0 RGBA8, 1 RGB8, 2 RGB5A1, 3 RGB565
    std::uint32_t rotation = 0;  // quarter turns clockwise
    std::uint32_t tiled = 0;     // 1: 8x8 tiles
    std::uint32_t width = 1024;
    std::uint32_t height = 1024;
    std::uint32_t alpha = 0;
    std::uint32_t spatial_dither = 0;
    std::uint32_t temporal_dither = 0;
    std::uint32_t interrupt = 0;
    std::array<std::int16_t, 8> coefficients{};
    std::array<std::uint32_t, 8> weights{};  // stored and reported only
    std::array<Y2rBuffer, 5> buffers{};      // Y, U, V, YUYV, output

    bool operator==(const Y2rState&) const = default;
};

// The dithering weights as sixteen halves: word i holds element 2i in its low half and 2i + 1 in its
// high half. The one mapping between the service's words and the state document's halves.
std::array<std::uint16_t, 16> Y2rWeightsToHalves(const std::array<std::uint32_t, 8>& words);
std::array<std::uint32_t, 8> Y2rWeightsFromHalves(const std::array<std::uint16_t, 16>& halves);

// Rows c0..c7: Y gain, V to R, V to G, U to G, U to B, R, G and B offsets.
extern const std::array<std::array<std::int16_t, 8>, 4> Y2rCoefficients;

struct Y2rReply {
    bool handled = false;
    bool signal_completion = false;
    bool clear_completion = false;
    bool return_event_handle = false;
    std::vector<std::uint32_t> words;  // the result code, then the values
};

// Serves one command on the settings; the start command converts synchronously in `memory`.
template <typename Memory>
Y2rReply DispatchY2r(Y2rState& state, std::uint16_t command, std::span<const std::uint32_t> parameters, Memory& memory);

}  // namespace TavroNativeGame::CtrServices
