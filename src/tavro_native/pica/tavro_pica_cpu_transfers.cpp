/*
 * Carries out texture copies, memory fills and display transfers on the CPU, directly on guest
 * memory. A texture copy takes two steps: a builder turns the command words into a list of
 * contiguous spans, and an executor checks that list and moves the bytes through a staging buffer.
 * A display transfer reads its whole input and output areas into local buffers, converts pixel by
 * pixel, then writes the output back in one go. Failures return false and set the message where
 * the caller passed an error string, except that a failed pattern fill returns false without one.
 */
#include "tavro_native/pica/tavro_pica_cpu_transfers.h"

#include <algorithm>
#include <array>

#include "tavro_native/guest/memory/native_a32_memory.h"
#include "tavro_native/pica/tavro_pica_physical_memory_view.h"

namespace TavroNativeGame {

namespace {

// Offsets inside an 8x8 tile, whose pixels are stored with the bits of x and y interleaved: x
// takes bits 0, 2 and 4, y takes bits 1, 3 and 5. For x = 5 and y = 6 the offset is 17 + 40 = 57.
constexpr std::array<std::uint32_t, 8> kTileX{0, 1, 4, 5, 16, 17, 20, 21};
constexpr std::array<std::uint32_t, 8> kTileY{0, 2, 8, 10, 32, 34, 40, 42};

// Returns false in every case, so a caller can report and leave in one statement; error may be
// null.
bool FailCopy(std::string* error, const char* message) {
    if (error) {
        *error = message;
    }
    return false;
}

// The divisor must not be zero; 33 bytes in lines of 16 give 3 lines.
std::uint64_t DivideRoundingUp(std::uint64_t value, std::uint64_t divisor) {
    return (value + divisor - 1) / divisor;
}

// Channels hold 8-bit values in 32-bit fields, so sums and shifts do not overflow.
struct Rgba {
    std::uint32_t r = 0;
    std::uint32_t g = 0;
    std::uint32_t b = 0;
    std::uint32_t a = 0;
};

// Formats 2, 3 and 4 are the 16-bit ones; the display transfer refuses anything above 4 before
// calling this.
std::uint32_t BytesPerPixel(std::uint32_t format) {
    switch (format) {
    case 0:
        return 4;
    case 1:
        return 3;
    default:
        return 2;
    }
}

// The widening helpers repeat the top bits in the low ones, so that full scale maps to 255 and
// zero stays zero: 31 becomes 248 | 7 = 255, and 16 becomes 128 | 4 = 132.
std::uint32_t Widen5(std::uint32_t c) { return (c << 3) | (c >> 2); }
std::uint32_t Widen6(std::uint32_t c) { return (c << 2) | (c >> 4); }
std::uint32_t Widen4(std::uint32_t c) { return c * 17; }

Rgba DecodeColor(std::uint32_t format, const std::uint8_t* p) {
    // Read for every format, which is within bounds because the smallest pixel is two bytes.
    const std::uint32_t half = p[0] | (static_cast<std::uint32_t>(p[1]) << 8);
    switch (format) {
    case 0:
        // Bytes lie in memory as alpha, blue, green, red, so red is the last one.
        return {p[3], p[2], p[1], p[0]};
    case 1:
        return {p[2], p[1], p[0], 255};
    case 2:
        return {Widen5(half >> 11), Widen6((half >> 5) & 0x3F), Widen5(half & 0x1F), 255};
    case 3:
        return {Widen5(half >> 11), Widen5((half >> 6) & 0x1F), Widen5((half >> 1) & 0x1F), (half & 1) ? 255u : 0u};
    case 4:
        return {Widen4(half >> 12), Widen4((half >> 8) & 0xF), Widen4((half >> 4) & 0xF), Widen4(half & 0xF)};
    default:
        return {};
    }
}

// The inverse of DecodeColor. Narrow channels are cut, not rounded, which returns a widened value
// to its original bits: 5-bit 16 widens to 132, and 132 >> 3 is 16 again. In format 3, alpha
// becomes 1 from 128 upwards.
void EncodeColor(std::uint32_t format, const Rgba& c, std::uint8_t* p) {
    std::uint32_t half = 0;
    switch (format) {
    case 0:
        p[0] = static_cast<std::uint8_t>(c.a);
        p[1] = static_cast<std::uint8_t>(c.b);
        p[2] = static_cast<std::uint8_t>(c.g);
        p[3] = static_cast<std::uint8_t>(c.r);
        return;
    case 1:
        p[0] = static_cast<std::uint8_t>(c.b);
        p[1] = static_cast<std::uint8_t>(c.g);
        p[2] = static_cast<std::uint8_t>(c.r);
        return;
    case 2:
        half = (c.r >> 3) << 11 | (c.g >> 2) << 5 | c.b >> 3;
        break;
    case 3:
        half = (c.r >> 3) << 11 | (c.g >> 3) << 6 | (c.b >> 3) << 1 | c.a >> 7;
        break;
    default:
        half = (c.r >> 4) << 12 | (c.g >> 4) << 8 | (c.b >> 4) << 4 | c.a >> 4;
        break;
    }
    p[0] = static_cast<std::uint8_t>(half);
    p[1] = static_cast<std::uint8_t>(half >> 8);
}

Rgba Average(const Rgba& x, const Rgba& y) {
    return {(x.r + y.r) >> 1, (x.g + y.g) >> 1, (x.b + y.b) >> 1, (x.a + y.a) >> 1};
}

// A tile holds 64 pixels and a row of tiles holds 8 * width, hence the two multipliers on the
// coordinates rounded down to 8. With width 16, pixel (9, 10) is at 64 + 128 + 1 + 8 = 201.
std::uint64_t TiledIndex(std::uint64_t x, std::uint64_t y, std::uint64_t width) {
    return (x & ~7ull) * 8 + (y & ~7ull) * width + kTileX[x & 7] + kTileY[y & 7];
}

}  // namespace

bool BuildTavroPicaTextureCopyPlan(const TavroGspCommandPacket& packet, TavroPicaTextureCopyPlan& plan,
                                   std::string* error) {
    // Cleared first, so a refused packet leaves an empty plan, which the executor rejects.
    plan = {};
    if (packet.Id() != 4) {
        return FailCopy(error, "PICA texture copy requires a TextureCopy command");
    }
    const auto& w = packet.words;
    // The byte count is rounded down to a multiple of 16. Line widths and gaps are given in units
    // of 16 bytes, width in the low half of the word and gap in the high half.
    const std::uint64_t size = w[3] & ~0xFu;
    std::uint64_t input_width = (w[4] & 0xFFFFu) * 16ull;
    const std::uint64_t input_gap = (w[4] >> 16) * 16ull;
    std::uint64_t output_width = (w[5] & 0xFFFFu) * 16ull;
    const std::uint64_t output_gap = (w[5] >> 16) * 16ull;
    // Without a gap the lines are contiguous, so the side is treated as one line of the full size
    // and its width field is ignored, even if zero.
    if (input_gap == 0) {
        input_width = size;
    }
    if (output_gap == 0) {
        output_width = size;
    }
    if (size == 0 || input_width == 0 || output_width == 0) {
        return FailCopy(error, "PICA texture copy has zero size or a zero strided width");
    }
    // A gap follows each line except the last, so the count of gaps is (size - 1) / width. For 96
    // bytes in lines of 32 that is 2, not 3. The sums are 64-bit and cannot wrap before the
    // comparison.
    if (w[1] + size + ((size - 1) / input_width) * input_gap > kTavroPicaAddressSpaceEnd ||
        w[2] + size + ((size - 1) / output_width) * output_gap > kTavroPicaAddressSpaceEnd) {
        return FailCopy(error, "PICA texture copy wraps its address space");
    }
    // Every span ends at an input line end, an output line end or the last byte.
    const std::uint64_t span_bound = DivideRoundingUp(size, input_width) + DivideRoundingUp(size, output_width);
    if (span_bound > kTavroPicaTextureCopyMaxSpans) {
        return FailCopy(error, "PICA texture copy has too many spans");
    }
    // An upper bound, since an input line and an output line may end at the same byte.
    plan.spans.reserve(static_cast<std::size_t>(span_bound));
    std::uint64_t source = w[1];
    std::uint64_t destination = w[2];
    std::uint64_t remaining = size;
    std::uint64_t input_room = input_width;
    std::uint64_t output_room = output_width;
    while (true) {
        // Each span runs to the nearest line end on either side. With size 96, input width 32,
        // input gap 16 and a contiguous output, three spans of 32 result, with the source
        // advancing by 48 and the destination by 32. Every term is a nonzero multiple of 16, so
        // the loop makes progress.
        const std::uint64_t n = std::min({input_room, output_room, remaining});
        plan.spans.push_back({static_cast<std::uint32_t>(source), static_cast<std::uint32_t>(destination),
                              static_cast<std::uint32_t>(n)});
        // Leaves before the gaps are applied, so the addresses never step beyond the last line.
        if (n == remaining) {
            break;
        }
        destination += n;
        output_room -= n;
        if (output_room == 0) {
            destination += output_gap;
            output_room = output_width;
        }
        source += n;
        input_room -= n;
        if (input_room == 0) {
            source += input_gap;
            input_room = input_width;
        }
        remaining -= n;
    }
    plan.total_bytes = static_cast<std::uint32_t>(size);
    return true;
}

bool ExecuteTavroPicaTextureCopy(const TavroPicaTextureCopyPlan& plan, NativeA32Memory& memory,
                                 std::string* error) {
    if (plan.spans.empty()) {
        return FailCopy(error, "PICA texture copy plan has an inconsistent size");
    }
    std::uint64_t sum = 0;
    // All spans are checked before any byte moves, so a bad range late in the plan cannot leave a
    // half-finished copy.
    for (const auto& span : plan.spans) {
        if (span.byte_count == 0 || !memory.IsMapped(span.source_address, span.byte_count) ||
            !memory.IsWritable(span.destination_address, span.byte_count)) {
            return FailCopy(error, "PICA texture copy range is not mapped or writable");
        }
        sum += span.byte_count;
    }
    // The staging buffer is sized from total_bytes and cut up by span lengths, so the two must
    // agree for the subspans below to stay inside it.
    if (sum != plan.total_bytes || sum == 0) {
        return FailCopy(error, "PICA texture copy plan has an inconsistent size");
    }
    // Every read finishes before the first write: overlapping ranges copy from a snapshot.
    std::vector<std::uint8_t> staging(plan.total_bytes);
    std::size_t at = 0;
    for (const auto& span : plan.spans) {
        if (!memory.ReadBytes(span.source_address, std::span(staging).subspan(at, span.byte_count))) {
            return FailCopy(error, "PICA texture copy source read failed");
        }
        at += span.byte_count;
    }
    at = 0;
    for (const auto& span : plan.spans) {
        if (!memory.WriteBytes(span.destination_address, std::span(staging).subspan(at, span.byte_count))) {
            return FailCopy(error, "PICA texture copy destination write failed");
        }
        at += span.byte_count;
    }
    return true;
}

bool ExecuteTavroPicaMemoryFill(const TavroPicaMemoryFill& fill, NativeA32Memory& memory, std::string* error) {
    // A zero start address means there is nothing to fill, which counts as success.
    if (fill.start_address == 0) {
        return true;
    }
    if (fill.start_address >= fill.end_address) {
        return FailCopy(error, "PICA memory fill range is invalid");
    }
    const std::uint64_t length = fill.end_address - fill.start_address;
    if (!memory.IsWritable(fill.start_address, length)) {
        return FailCopy(error, "PICA memory fill range is not writable");
    }
    // Bit 9 takes precedence: with both bits set the element is 4 bytes wide.
    const std::uint32_t width = (fill.control & 0x200u) ? 4 : (fill.control & 0x100u) ? 3 : 2;
    return memory.FillPattern(fill.start_address, length, fill.value, width);
}

bool ExecuteTavroPicaDisplayTransfer(const TavroPicaDisplayTransfer& transfer, NativeA32Memory& memory,
                                     std::string* error) {
    const std::uint32_t flags = transfer.flags;
    const std::uint32_t downscale = (flags >> 24) & 3u;
    const std::uint32_t input_format = (flags >> 8) & 7u;
    const std::uint32_t output_format = (flags >> 12) & 7u;
    const std::uint64_t input_width = transfer.input_size & 0xFFFFu;
    const std::uint64_t input_height = transfer.input_size >> 16;
    const std::uint64_t output_width = transfer.output_size & 0xFFFFu;
    const std::uint64_t output_height = transfer.output_size >> 16;
    if ((flags & (1u << 3)) || (flags & (1u << 16)) || downscale == 3 || input_format > 4 || output_format > 4 ||
        input_width == 0 || input_height == 0 || output_width == 0 || output_height == 0) {
        return FailCopy(error, "unsupported or invalid PICA display transfer");
    }
    // Scaling relies on neighbouring pixels being adjacent in tile order, which linear input does
    // not offer.
    const bool linear_input = (flags & (1u << 1)) != 0;
    if (linear_input && downscale != 0) {
        return FailCopy(error, "PICA scaling requires tiled input");
    }
    // The extent actually written. Mode 1 halves only the width, mode 2 halves both: 480 x 800
    // becomes 240 x 800 or 240 x 400.
    const std::uint64_t m = downscale != 0 ? output_width >> 1 : output_width;
    const std::uint64_t h = downscale == 2 ? output_height >> 1 : output_height;
    if (m == 0 || h == 0) {
        return FailCopy(error, "scaled PICA display transfer has zero extent");
    }
    const std::uint64_t input_bpp = BytesPerPixel(input_format);
    const std::uint64_t output_bpp = BytesPerPixel(output_format);
    // At most 65535 x 65535 x 4: checked against the mapping before anything is allocated.
    const std::uint64_t input_bytes = input_width * input_height * input_bpp;
    if (!memory.IsMapped(transfer.input_address, input_bytes)) {
        return FailCopy(error, "PICA display transfer input is not mapped");
    }
    std::uint64_t output_start = transfer.output_address;
    const bool flip = (flags & 1u) != 0;
    // Cropping moves the start only when flipping too. With 2-byte output, input width 256, m =
    // 240 and h = 4, the shift is 2 * 3 * 16 = 96 bytes. An output wider than the input gives a
    // negative shift and is refused.
    if (flip && (flags & (1u << 2))) {
        const std::int64_t v = static_cast<std::int64_t>(output_bpp) * static_cast<std::int64_t>(h - 1) *
                               (static_cast<std::int64_t>(input_width) - static_cast<std::int64_t>(m));
        if (v < 0 || output_start + static_cast<std::uint64_t>(v) >= kTavroPicaAddressSpaceEnd) {
            return FailCopy(error, "PICA cropped output address is invalid");
        }
        output_start += static_cast<std::uint64_t>(v);
    }
    const std::uint64_t output_bytes = m * h * output_bpp;
    if (!memory.IsWritable(static_cast<std::uint32_t>(output_start), output_bytes)) {
        return FailCopy(error, "PICA display transfer output is not writable");
    }
    std::vector<std::uint8_t> input(input_bytes);
    std::vector<std::uint8_t> output(output_bytes);
    // The output area is read as well, so a pixel the loop does not reach is written back with its
    // old value.
    if (!memory.ReadBytes(transfer.input_address, input) ||
        !memory.ReadBytes(static_cast<std::uint32_t>(output_start), output)) {
        return FailCopy(error, "PICA display transfer memory read failed");
    }
    // The transfer changes the layout by default, tiled to linear or linear to tiled; bit 5 keeps
    // the input's layout.
    const bool tiled_output = linear_input != ((flags & (1u << 5)) != 0);
    const std::uint64_t input_pixels = input_bytes / input_bpp;
    const std::uint64_t output_pixels = output_bytes / output_bpp;
    for (std::uint64_t i = 0; i < h; ++i) {
        const std::uint64_t y = downscale == 2 ? i * 2 : i;
        const std::uint64_t r = flip ? h - 1 - i : i;
        for (std::uint64_t j = 0; j < m; ++j) {
            const std::uint64_t x = downscale != 0 ? j * 2 : j;
            const std::uint64_t source = linear_input ? y * input_width + x : TiledIndex(x, y, input_width);
            const std::uint64_t target = tiled_output ? (r & ~7ull) * m + (j & ~7ull) * 8 + kTileX[j & 7] +
                                                            kTileY[r & 7]
                                                      : r * m + j;
            // Tiled extents that are not multiples of 8 can index past the buffer, as can an
            // output taller than the input. Guest memory is still untouched at this point.
            if (source >= input_pixels || target >= output_pixels) {
                return FailCopy(error, "PICA display transfer pixel exceeds buffer");
            }
            const auto sample = [&](std::uint64_t index) {
                return DecodeColor(input_format, input.data() + index * input_bpp);
            };
            Rgba colour = sample(source);
            if (downscale == 1) {
                if (source + 1 >= input_pixels) {
                    return FailCopy(error, "PICA X scale sample exceeds input");
                }
                colour = Average(colour, sample(source + 1));
            } else if (downscale == 2) {
                // x and y are both even here, so the 2x2 block occupies four consecutive tile
                // positions: with width 8, pixel (2, 2) and its neighbours are 12 to 15.
                if (source + 3 >= input_pixels) {
                    return FailCopy(error, "PICA XY scale sample exceeds input");
                }
                // Each of the three averages rounds down, so samples 1, 2, 2, 3 give 1 rather than
                // 2.
                colour = Average(Average(colour, sample(source + 1)), Average(sample(source + 2), sample(source + 3)));
            }
            EncodeColor(output_format, colour, output.data() + target * output_bpp);
        }
    }
    if (!memory.WriteBytes(static_cast<std::uint32_t>(output_start), output)) {
        return FailCopy(error, "PICA display transfer memory write failed");
    }
    return true;
}

}  // namespace TavroNativeGame
