/*
 * Walks encoded MessagePack in place and reports offsets into the caller's bytes, without building
 * a document. ReadHeader sizes one value from its lead byte. Skip and the binary scan repeat it
 * while counting the values still owed, so nesting uses no recursion and deep input cannot exhaust
 * the stack. Member lookup steps through a map's pairs with KeyIs and Skip, then descends into the
 * matching value. Failure is a false return or kNone, not an exception.
 */
#include "tavro_native/savestate/messagepack_member.h"

#include <limits>

namespace TavroNativeGame {

namespace {

// Cannot be mistaken for a result, since an offset found here is at most the size of the input.
constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

// Testing `at` before subtracting keeps the unsigned difference from wrapping. Bytes 01 02 with
// width 2 give (1 << 8) | 2 = 258. On failure `*value` is left as it was.
bool BigEndian(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t width, std::uint64_t* value) {
    if (at > bytes.size() || bytes.size() - at < width) return false;
    std::uint64_t result = 0;
    for (std::size_t i = 0; i < width; ++i) result = (result << 8) | bytes[at + i];
    *value = result;
    return true;
}

// Header of the value at `at`: its child value count (pairs count twice) and the bytes of its own
// data after the header.
struct Header {
    // Lead byte plus any length bytes, and for 0xc7 to 0xc9 the ext type byte as well. The fixed
    // ext forms count their type byte in `data` instead; either way header + data is the full size
    // of the value without its children.
    std::size_t header = 1;
    std::uint64_t data = 0;
    // 64 bits wide because a map with a 32-bit pair count doubles it.
    std::uint64_t children = 0;
    bool map = false;
};

// Checks that the lead and length bytes are present, but not that the data follows; callers
// compare `header` and `data` with what is left. Lead byte 0xc1 falls to the default case and is
// refused.
bool ReadHeader(std::span<const std::uint8_t> bytes, std::size_t at, Header* h) {
    if (at >= bytes.size()) return false;
    const std::uint8_t lead = bytes[at];
    *h = {};
    // Small integers, nil, false and true are complete in the lead byte, so the defaults of header
    // 1 and no data already describe them.
    if (lead <= 0x7f || lead >= 0xe0 || lead == 0xc0 || lead == 0xc2 || lead == 0xc3) return true;
    if (lead <= 0x8f) {
        // The low four bits count pairs: 0x82 holds 2 pairs, so 4 child values follow.
        h->children = 2u * (lead & 0x0fu);
        h->map = true;
        return true;
    }
    if (lead <= 0x9f) {
        h->children = lead & 0x0fu;
        return true;
    }
    if (lead <= 0xbf) {
        h->data = lead & 0x1fu;
        return true;
    }
    std::uint64_t n = 0;
    switch (lead) {
        case 0xc4: case 0xd9: if (!BigEndian(bytes, at + 1, 1, &n)) return false; h->header = 2; h->data = n; return true;
        case 0xc5: case 0xda: if (!BigEndian(bytes, at + 1, 2, &n)) return false; h->header = 3; h->data = n; return true;
        case 0xc6: case 0xdb: if (!BigEndian(bytes, at + 1, 4, &n)) return false; h->header = 5; h->data = n; return true;
        case 0xc7: if (!BigEndian(bytes, at + 1, 1, &n)) return false; h->header = 3; h->data = n; return true;
        case 0xc8: if (!BigEndian(bytes, at + 1, 2, &n)) return false; h->header = 4; h->data = n; return true;
        case 0xc9: if (!BigEndian(bytes, at + 1, 4, &n)) return false; h->header = 6; h->data = n; return true;
        case 0xca: h->data = 4; return true;
        case 0xcb: h->data = 8; return true;
        case 0xcc: case 0xd0: h->data = 1; return true;
        case 0xcd: case 0xd1: h->data = 2; return true;
        case 0xce: case 0xd2: h->data = 4; return true;
        case 0xcf: case 0xd3: h->data = 8; return true;
        // Fixed ext sizes are the payload plus one type byte: 1 + 1 here, up to 16 + 1 for 0xd8.
        case 0xd4: h->data = 2; return true;
        case 0xd5: h->data = 3; return true;
        case 0xd6: h->data = 5; return true;
        case 0xd7: h->data = 9; return true;
        case 0xd8: h->data = 17; return true;
        case 0xdc: if (!BigEndian(bytes, at + 1, 2, &n)) return false; h->header = 3; h->children = n; return true;
        case 0xdd: if (!BigEndian(bytes, at + 1, 4, &n)) return false; h->header = 5; h->children = n; return true;
        case 0xde: if (!BigEndian(bytes, at + 1, 2, &n)) return false; h->header = 3; h->children = 2 * n; h->map = true; return true;
        case 0xdf: if (!BigEndian(bytes, at + 1, 4, &n)) return false; h->header = 5; h->children = 2 * n; h->map = true; return true;
        default: return false;
    }
}

// End of the value starting at `at`, or kNone.
std::size_t Skip(std::span<const std::uint8_t> bytes, std::size_t at) {
    // Values still to be passed. For 92 01 02 it goes 1, then 2 after the array header, then 1,
    // then 0, which ends at offset 3.
    std::uint64_t owed = 1;
    while (owed > 0) {
        Header h;
        if (!ReadHeader(bytes, at, &h)) return kNone;
        const std::uint64_t left = bytes.size() - at;
        // The header is compared first so that `left - h.header` cannot wrap. An ext value can
        // reach this with its type byte cut off.
        if (h.header > left || h.data > left - h.header) return kNone;
        at += h.header + static_cast<std::size_t>(h.data);
        --owed;
        // Every child takes at least one byte, so the count stays bounded by the input.
        if (h.children > bytes.size() - at) return kNone;
        owed += h.children;
    }
    return at;
}

// Reads bytes[at] unchecked, so the caller must have made sure that `at` is inside the input. Keys
// that are not strings simply do not match.
bool KeyIs(std::span<const std::uint8_t> bytes, std::size_t at, std::string_view name) {
    const std::uint8_t lead = bytes[at];
    if (!((lead >= 0xa0 && lead <= 0xbf) || lead == 0xd9 || lead == 0xda || lead == 0xdb)) return false;
    Header h;
    if (!ReadHeader(bytes, at, &h) || h.data != name.size()) return false;
    const std::size_t start = at + h.header;
    // ReadHeader accepted the length without looking for the text itself, so its presence is
    // tested before the view is made.
    if (start > bytes.size() || bytes.size() - start < name.size()) return false;
    return std::string_view(reinterpret_cast<const char*>(bytes.data() + start), name.size()) == name;
}

}  // namespace

// An empty path yields the first value itself. `*found` is written on success only.
bool FindMessagePackMember(std::span<const std::uint8_t> bytes, std::initializer_list<std::string_view> path,
                           MessagePackSpan* found) {
    std::size_t at = 0;
    for (const std::string_view name : path) {
        Header h;
        if (!ReadHeader(bytes, at, &h) || !h.map) return false;
        std::size_t cursor = at + h.header;
        std::size_t value = kNone;
        // Runs through all pairs even after a match, so a malformed later pair still fails the
        // lookup.
        for (std::uint64_t pair = 0; pair < h.children / 2; ++pair) {
            if (cursor >= bytes.size()) return false;
            const bool match = KeyIs(bytes, cursor, name);
            cursor = Skip(bytes, cursor);
            if (cursor == kNone) return false;
            // With a repeated key the last one is the one a parser keeps.
            if (match) value = cursor;
            cursor = Skip(bytes, cursor);
            if (cursor == kNone) return false;
        }
        if (value == kNone) return false;
        at = value;
    }
    const std::size_t end = Skip(bytes, at);
    if (end == kNone) return false;
    *found = {at, end - at};
    return true;
}

// On failure `binaries` may hold the spans found so far, and `*end` is not written.
bool FindMessagePackLargeBinaries(std::span<const std::uint8_t> bytes, std::size_t minimum,
                                  std::vector<MessagePackSpan>* binaries, std::size_t* end) {
    binaries->clear();
    std::size_t at = 0;
    std::uint64_t owed = 1;
    while (owed > 0) {
        Header h;
        if (!ReadHeader(bytes, at, &h)) return false;
        const std::uint8_t lead = bytes[at];
        if ((lead >= 0xc7 && lead <= 0xc9) || (lead >= 0xd4 && lead <= 0xd8)) return false;
        const std::uint64_t left = bytes.size() - at;
        if (h.header > left || h.data > left - h.header) return false;
        const bool binary = lead >= 0xc4 && lead <= 0xc6;
        // The threshold counts data bytes while the stored size includes the header: c4 04 and
        // four bytes pass a minimum of 4 and give a span of 6.
        if (binary && h.data >= minimum) {
            binaries->push_back({at, h.header + static_cast<std::size_t>(h.data)});
        }
        at += h.header + static_cast<std::size_t>(h.data);
        --owed;
        if (h.children > bytes.size() - at) return false;
        owed += h.children;
    }
    *end = at;
    return true;
}

// The span must be exactly one integer, as trailing bytes are refused. Signed forms such as 0xd0
// are refused too, even when their value is positive.
bool ReadMessagePackUnsigned(std::span<const std::uint8_t> bytes, std::uint64_t* value) {
    if (bytes.empty()) return false;
    const std::uint8_t lead = bytes[0];
    if (lead <= 0x7f) {
        if (bytes.size() != 1) return false;
        *value = lead;
        return true;
    }
    std::size_t width = 0;
    switch (lead) {
        case 0xcc: width = 1; break;
        case 0xcd: width = 2; break;
        case 0xce: width = 4; break;
        case 0xcf: width = 8; break;
        default: return false;
    }
    return bytes.size() == 1 + width && BigEndian(bytes, 1, width, value);
}

}  // namespace TavroNativeGame
