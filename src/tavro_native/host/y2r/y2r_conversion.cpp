/*
 * Turns a planar or packed YUV image in guest memory into an RGB image, optionally rotated and
 * tiled. ConvertY2r drives the steps: it checks the settings, gathers the input through
 * ReadY2rBuffer, lets ConvertImage compute the output in host memory and scatters that with
 * WriteY2rBuffer. The settings check has to come first, because ConvertImage indexes its tables
 * and planes without bounds checks. Both transfer directions take their address arithmetic from
 * PlanTransfer. No state is kept between calls, and nothing is written to the guest before the
 * whole image exists.
 */
#include "tavro_native/host/y2r/y2r_conversion.h"

#include <algorithm>
#include <array>

#include "tavro_native/guest/memory/native_a32_memory.h"

namespace TavroNativeGame::CtrServices {
namespace {

constexpr std::uint32_t kMaxDimension = 1024;
constexpr std::uint32_t kInputYuyv = 4;
// Indexed by the output format; SettingsAccepted keeps that at 3 or below.
constexpr std::array<std::uint32_t, 4> kBytesPerPixel = {4, 3, 2, 2};

bool SettingsAccepted(const Y2rState& s) {
    if (s.width == 0 || s.width > kMaxDimension || s.width % 8 != 0 || s.input > kInputYuyv) {
        return false;
    }
    if (s.height == 0 || s.height > kMaxDimension || s.output > 3 || s.rotation > 3 || s.tiled > 1) {
        return false;
    }
    // ConvertImage lays a quarter-turned band out in rows of 8 pixels. At height 12 the last band
    // has only 4 rows, yet its indices would reach nearly 16 x width in an image of 12 x width
    // pixels.
    if (s.height % 8 != 0 && (s.rotation != 0 || s.tiled != 0)) {
        return false;
    }
    // Inputs 1 and 3 share one chroma row between two image rows. An 8 x 9 image would have 72 / 4
    // = 18 chroma samples, but its last pixel would ask for sample 19.
    return !((s.input == 1 || s.input == 3) && s.height % 2 != 0);
}

// The units of one transfer: unit k lies at the buffer address + k x stride.
struct TransferUnits {
    std::uint64_t count = 0;
    std::uint64_t unit = 0;
    std::uint64_t stride = 0;
};

// False when the record cannot carry `length` bytes or a unit would pass the end of the address space.
bool PlanTransfer(const Y2rBuffer& buffer, std::uint64_t length, TransferUnits* plan) {
    // Only the low 16 bits count, so a unit of 0x10000 is 0 here and is refused. The zero test
    // must stay ahead of the modulo.
    const std::uint64_t unit = buffer.transfer_unit & 0xFFFF;
    if (unit == 0 || buffer.total_size < length || length % unit != 0) {
        return false;
    }
    plan->count = length / unit;
    plan->unit = unit;
    // The gap is added to the unit: units of 8 with a gap of 8 start at offsets 0, 16 and 32.
    plan->stride = unit + (buffer.gap & 0xFFFF);
    // A length of 0 passes with an empty plan; without this test, count - 1 would wrap.
    if (plan->count != 0) {
        // Addresses only rise, so checking the last unit covers them all. No gap follows it: three
        // units of 8 at stride 16 end at offset 40. The sum is 64-bit and so does not wrap at 4
        // GiB.
        const std::uint64_t last_end = buffer.address + (plan->count - 1) * plan->stride + unit;
        if (last_end > NativeA32Memory::kAddressSpaceEnd) {
            return false;
        }
    }
    return true;
}

std::uint8_t Clamp(std::int32_t value) {
    return static_cast<std::uint8_t>(std::clamp(value, 0, 255));
}

// Bit 0 from x0, bit 1 from y0, bit 2 from x1, bit 3 from y1, bit 4 from x2, bit 5 from y2.
std::uint32_t TileInterleave(std::uint32_t x, std::uint32_t y) {
    // For coordinates 0 to 7 the result is 0 to 63. x = 3, y = 1 gives 1 + 2 + 4 = 7.
    return (x & 1) | ((y & 1) << 1) | ((x & 2) << 1) | ((y & 2) << 2) | ((x & 4) << 2) | ((y & 4) << 3);
}

// Bytes go out lowest address first, so format 0 starts with alpha and ends with red. The 16-bit
// formats are stored low byte first.
void StorePixel(const Y2rState& s, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t* out) {
    switch (s.output) {
        case 0:
            out[0] = static_cast<std::uint8_t>(s.alpha);
            out[1] = b;
            out[2] = g;
            out[3] = r;
            break;
        case 1:
            out[0] = b;
            out[1] = g;
            out[2] = r;
            break;
        case 2: {
            // Five bits per colour and the top bit of alpha. Pure red with alpha 128 gives 0xF801,
            // stored as 01 F8.
            const auto value =
                static_cast<std::uint16_t>(((r >> 3) << 11) | ((g >> 3) << 6) | ((b >> 3) << 1) | ((s.alpha >> 7) & 1));
            out[0] = static_cast<std::uint8_t>(value);
            out[1] = static_cast<std::uint8_t>(value >> 8);
            break;
        }
        default: {
            const auto value = static_cast<std::uint16_t>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
            out[0] = static_cast<std::uint8_t>(value);
            out[1] = static_cast<std::uint8_t>(value >> 8);
            break;
        }
    }
}

// Planes already in host memory (for YUYV, `y` is the packed stream) into the whole output image.
void ConvertImage(const Y2rState& s, std::span<const std::uint8_t> y_plane, std::span<const std::uint8_t> u_plane,
                  std::span<const std::uint8_t> v_plane, std::vector<std::uint8_t>* out) {
    const std::uint32_t width = s.width;
    const std::uint32_t height = s.height;
    const std::uint32_t bpp = kBytesPerPixel[s.output];
    const bool yuyv = s.input == kInputYuyv;
    // 16-bit inputs take two bytes a sample, of which only the first is used.
    const std::uint32_t sample = (s.input == 2 || s.input == 3) ? 2 : 1;
    const bool half_rows = s.input == 1 || s.input == 3;
    const std::int32_t c0 = s.coefficients[0], c1 = s.coefficients[1], c2 = s.coefficients[2];
    const std::int32_t c3 = s.coefficients[3], c4 = s.coefficients[4], c5 = s.coefficients[5];
    const std::int32_t c6 = s.coefficients[6], c7 = s.coefficients[7];
    out->assign(static_cast<std::size_t>(width) * height * bpp, 0);
    std::uint8_t* image = out->data();

    for (std::uint32_t i = 0; i < height; ++i) {
        // The image is handled in bands of up to 8 rows. Rotation turns each band within itself,
        // and the band's output starts at width x band_start; the picture as a whole is not
        // turned.
        const std::uint32_t band_row = i % 8;
        const std::uint32_t band_start = i - band_row;
        const std::uint32_t rows = std::min<std::uint32_t>(height - band_start, 8);
        const std::uint32_t chroma_row = half_rows ? i / 2 : i;
        for (std::uint32_t j = 0; j < width; ++j) {
            std::int32_t y = 0, u = 0, v = 0;
            if (yuyv) {
                // Each 4-byte group holds two lumas at bytes 0 and 2, with U at 1 and V at 3.
                // Pixel 3 has r = 6: luma at 6, U at 5, V at 7.
                const std::size_t r = 2 * (static_cast<std::size_t>(i) * width + j);
                y = y_plane[r];
                u = y_plane[(r & ~std::size_t{3}) + 1];
                v = y_plane[r | 3];
            } else {
                // Halving comes before the scaling by sample size, so two neighbouring pixels
                // share one sample: pixels 4 and 5 of 16-bit input both read byte 4.
                const std::size_t chroma = ((static_cast<std::size_t>(chroma_row) * width + j) / 2) * sample;
                y = y_plane[(static_cast<std::size_t>(i) * width + j) * sample];
                u = u_plane[chroma];
                v = v_plane[chroma];
            }
            const std::int32_t luma = c0 * y;
            // The two shifts drop 8 bits, so a gain of 256 means 1.0, while offsets count in 1/32.
            // With the first standard row and y = v = 128: 32768 + 45824 = 78592, shifted to 9824,
            // less 5743, plus 24 is 4105, and 4105 >> 5 = 128. Results may leave 0 to 255 until
            // Clamp.
            const std::uint8_t red = Clamp((((luma + c1 * v) >> 3) + c5 + 24) >> 5);
            const std::uint8_t green = Clamp((((luma - c2 * v - c3 * u) >> 3) + c6 + 24) >> 5);
            const std::uint8_t blue = Clamp((((luma + c4 * u) >> 3) + c7 + 24) >> 5);

            // x and row are the place inside the output band, and block_width is the length of its
            // rows. Quarter turns make a band 8 wide and `width` tall; in case 1 the top left
            // pixel of a full band moves to x = 7, row 0.
            std::uint32_t x = 0, row = 0, block_width = width;
            switch (s.rotation) {
                case 0: x = j, row = band_row; break;
                case 1: x = rows - 1 - band_row, row = j, block_width = 8; break;
                case 2: x = width - 1 - j, row = rows - 1 - band_row; break;
                default: x = band_row, row = width - 1 - j, block_width = 8; break;
            }
            // Tiles are 64 consecutive pixels. In a quarter-turned band, x = 2 and row = 9 fall in
            // tile 1 at interleaved place 6, giving index 70.
            const std::uint32_t index =
                s.tiled != 0 ? ((row / 8) * (block_width / 8) + x / 8) * 64 + TileInterleave(x & 7, row & 7)
                             : row * block_width + x;
            const std::size_t pixel = index + static_cast<std::size_t>(width) * band_start;
            StorePixel(s, red, green, blue, image + pixel * bpp);
        }
    }
}

}  // namespace

// `out` receives the units packed without their gaps. After a failed read it may be partly filled,
// so its content counts only when the result is true.
template <typename Memory>
bool ReadY2rBuffer(const Y2rBuffer& buffer, std::uint64_t length, const Memory& memory,
                   std::vector<std::uint8_t>* out) {
    TransferUnits plan;
    if (!PlanTransfer(buffer, length, &plan)) {
        return false;
    }
    out->resize(static_cast<std::size_t>(length));
    for (std::uint64_t k = 0; k < plan.count; ++k) {
        const auto address = static_cast<std::uint32_t>(buffer.address + k * plan.stride);
        if (!memory.ReadBytes(address, std::span<std::uint8_t>(out->data() + k * plan.unit, plan.unit))) {
            return false;
        }
    }
    return true;
}

template <typename Memory>
bool WriteY2rBuffer(const Y2rBuffer& buffer, std::span<const std::uint8_t> bytes, Memory& memory) {
    TransferUnits plan;
    if (!PlanTransfer(buffer, bytes.size(), &plan)) {
        return false;
    }
    // A separate pass before any write: in a single loop, an unwritable later unit would leave the
    // first part of the image in guest memory.
    for (std::uint64_t k = 0; k < plan.count; ++k) {
        if (!memory.IsWritable(static_cast<std::uint32_t>(buffer.address + k * plan.stride), plan.unit)) {
            return false;
        }
    }
    for (std::uint64_t k = 0; k < plan.count; ++k) {
        const auto address = static_cast<std::uint32_t>(buffer.address + k * plan.stride);
        if (!memory.WriteBytes(address, bytes.subspan(k * plan.unit, plan.unit))) {
            return false;
        }
    }
    return true;
}

template <typename Memory>
bool ConvertY2r(const Y2rState& state, Memory& memory) {
    if (!SettingsAccepted(state)) {
        return false;
    }
    const std::uint64_t pixels = static_cast<std::uint64_t>(state.width) * state.height;
    std::vector<std::uint8_t> y, u, v;
    if (state.input == kInputYuyv) {
        if (!ReadY2rBuffer(state.buffers[kY2rBufferYuyv], 2 * pixels, memory, &y)) {
            return false;
        }
    } else {
        const std::uint64_t sample = (state.input == 2 || state.input == 3) ? 2 : 1;
        // Bytes per chroma plane. For 16 x 8 pixels at 8 bits, luma takes 128, and each chroma
        // plane takes 64 for input 0 and 32 for input 1.
        const std::uint64_t chroma = (state.input == 1 || state.input == 3) ? pixels * sample / 4 : pixels * sample / 2;
        if (!ReadY2rBuffer(state.buffers[kY2rBufferY], pixels * sample, memory, &y) ||
            !ReadY2rBuffer(state.buffers[kY2rBufferU], chroma, memory, &u) ||
            !ReadY2rBuffer(state.buffers[kY2rBufferV], chroma, memory, &v)) {
            return false;
        }
    }
    std::vector<std::uint8_t> image;
    // The inputs are already copied to the host and the image is finished before the write, so an
    // output buffer may overlap an input buffer.
    ConvertImage(state, y, u, v, &image);
    return WriteY2rBuffer(state.buffers[kY2rBufferOutput], image, memory);
}

template bool ReadY2rBuffer<NativeA32Memory>(const Y2rBuffer&, std::uint64_t, const NativeA32Memory&,
                                             std::vector<std::uint8_t>*);
template bool WriteY2rBuffer<NativeA32Memory>(const Y2rBuffer&, std::span<const std::uint8_t>, NativeA32Memory&);
template bool ConvertY2r<NativeA32Memory>(const Y2rState&, NativeA32Memory&);

}  // namespace TavroNativeGame::CtrServices
