#include "tavro_native/savestate/messagepack_bounds.h"

#include <vector>

#include "tavro_native/savestate/savestate_detail.h"

namespace TavroNativeGame {

namespace {

constexpr char kNestingMessage[] = "savestate read failed: MessagePack nesting exceeds 64 levels";
constexpr char kLengthMessage[] = "savestate read failed: MessagePack length exceeds the payload";

std::uint64_t ReadBigEndian(const std::uint8_t* bytes, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < width; ++i) value = (value << 8) | bytes[i];
    return value;
}

// What one leading byte declares: fixed bytes after it, a length field of some width that counts
// further bytes, or a container of child values.
struct Lead {
    std::size_t fixed = 0;          // bytes after the lead byte before any counted data
    std::size_t length_width = 0;   // width of a big-endian length or count field
    std::uint64_t inline_count = 0; // fix* forms
    bool container = false;
    bool map = false;               // children are pairs
    bool inline_length = false;     // fixstr
};

Lead Classify(std::uint8_t lead) {
    Lead l;
    if (lead <= 0x7f || lead >= 0xe0) return l;
    if (lead <= 0x8f) return {0, 0, static_cast<std::uint64_t>(lead & 0x0f), true, true, false};
    if (lead <= 0x9f) return {0, 0, static_cast<std::uint64_t>(lead & 0x0f), true, false, false};
    if (lead <= 0xbf) return {0, 0, static_cast<std::uint64_t>(lead & 0x1f), false, false, true};
    switch (lead) {
        case 0xc4: case 0xd9: return {0, 1};
        case 0xc5: case 0xda: return {0, 2};
        case 0xc6: case 0xdb: return {0, 4};
        case 0xc7: return {1, 1};  // ext: the type byte follows the length
        case 0xc8: return {1, 2};
        case 0xc9: return {1, 4};
        case 0xca: return {4};
        case 0xcb: return {8};
        case 0xcc: case 0xd0: return {1};
        case 0xcd: case 0xd1: return {2};
        case 0xce: case 0xd2: return {4};
        case 0xcf: case 0xd3: return {8};
        case 0xd4: return {2};
        case 0xd5: return {3};
        case 0xd6: return {5};
        case 0xd7: return {9};
        case 0xd8: return {17};
        case 0xdc: return {0, 2, 0, true, false, false};
        case 0xdd: return {0, 4, 0, true, false, false};
        case 0xde: return {0, 2, 0, true, true, false};
        case 0xdf: return {0, 4, 0, true, true, false};
        default: return l;  // nil, booleans, and the unused 0xc1, which the parser refuses
    }
}

}  // namespace

bool CheckSavestateMessagePackBounds(std::span<const std::uint8_t> bytes, std::string* error) {
    using SavestateDetail::SetError;
    // Values still owed by each open container; the outermost value is one owed value.
    std::vector<std::uint64_t> pending;
    pending.reserve(kSavestateMessagePackMaxDepth + 1);
    pending.push_back(1);
    std::size_t at = 0;
    const std::size_t size = bytes.size();
    while (!pending.empty()) {
        if (pending.back() == 0) {
            pending.pop_back();
            continue;
        }
        --pending.back();
        if (at >= size) return SetError(error, kLengthMessage);
        const Lead lead = Classify(bytes[at]);
        ++at;
        std::uint64_t count = lead.inline_count;
        if (lead.length_width != 0) {
            if (size - at < lead.length_width) return SetError(error, kLengthMessage);
            count = ReadBigEndian(bytes.data() + at, lead.length_width);
            at += lead.length_width;
        }
        if (lead.container) {
            const std::uint64_t children = lead.map ? count * 2 : count;  // count < 2^32: no overflow
            // Every child takes at least one byte.
            if (children > size - at) return SetError(error, kLengthMessage);
            if (children == 0) continue;
            if (pending.size() >= kSavestateMessagePackMaxDepth + 1) return SetError(error, kNestingMessage);
            pending.push_back(children);
            continue;
        }
        const bool counted = lead.inline_length || lead.length_width != 0;
        const std::uint64_t data = lead.fixed + (counted ? count : 0);
        if (data > size - at) return SetError(error, kLengthMessage);
        at += static_cast<std::size_t>(data);
    }
    return true;
}

}  // namespace TavroNativeGame
