/*
 * Turns base64 text into two byte tables in three steps: text to zlib stream, stream to one
 * buffer, buffer cut in two. A failure at any step gives a default-constructed result with both
 * vectors empty, for which Valid() is false, so callers never see a partly filled table.
 */
#include "fast/tavro/effects/smaa/smaa_lookup_data.h"

#include <zlib.h>

#include <limits>
#include <new>

#include "fast/tavro/effects/smaa/smaa_lookup_layout.h"

namespace Fast::Tavro {
namespace {

constexpr std::size_t kInitialCapacity = 54141;
// 358400 bytes of area table followed by 4096 of search table, 362496 in all.
constexpr std::size_t kInflatedBytes = kSmaaAreaBytes + kSmaaSearchBytes;

int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Six bits enter per character and a byte leaves once eight are waiting. "TQ==" gives 19 and 16,
// so bits is 1232 with count 12; 1232 >> 4 is 77, and the 4 left-over bits are dropped. Older bits
// shift out of the top of `bits` harmlessly, as the mask keeps the low eight.
bool DecodeBase64(std::string_view text, std::vector<std::uint8_t>& out) {
    out.reserve(kInitialCapacity);
    std::uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        if (c == '\t' || c == '\n' || c == '\r' || c == ' ') continue;
        if (c == '=') break;
        const int value = Base64Value(c);
        if (value < 0) return false;
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(static_cast<std::uint8_t>((bits >> count) & 0xffu));
        }
    }
    return true;
}

}  // namespace

bool SmaaLookupData::Valid() const { return area.size() == kSmaaAreaBytes && search.size() == kSmaaSearchBytes; }

SmaaLookupData DecodeSmaaLookupData() { return DecodeSmaaLookupText(EmbeddedSmaaLookupText()); }

SmaaLookupData DecodeSmaaLookupText(std::string_view text) noexcept {
    try {
        std::vector<std::uint8_t> compressed;
        if (!DecodeBase64(text, compressed)) return {};
        if (compressed.empty() || compressed.size() > std::numeric_limits<std::uint32_t>::max()) return {};

        // Sized to the exact result: a longer stream runs out of room before Z_STREAM_END, and a
        // shorter one is caught by the byte count.
        std::vector<std::uint8_t> inflated(kInflatedBytes);
        z_stream stream{};
        if (inflateInit(&stream) != Z_OK) return {};
        stream.next_in = compressed.data();
        stream.avail_in = static_cast<uInt>(compressed.size());
        stream.next_out = inflated.data();
        stream.avail_out = static_cast<uInt>(inflated.size());
        const int status = inflate(&stream, Z_FINISH);
        const uLong produced = stream.total_out;
        inflateEnd(&stream);
        // Anything but a complete stream of exactly the two tables is refused.
        if (status != Z_STREAM_END || produced != kInflatedBytes) return {};

        SmaaLookupData data;
        data.area.assign(inflated.begin(), inflated.begin() + static_cast<std::ptrdiff_t>(kSmaaAreaBytes));
        data.search.assign(inflated.begin() + static_cast<std::ptrdiff_t>(kSmaaAreaBytes), inflated.end());
        return data;
    } catch (const std::bad_alloc&) {
        return {};
    } catch (...) {
        return {};
    }
}

}  // namespace Fast::Tavro
