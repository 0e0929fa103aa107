/*
 * Turns a flat byte buffer into typed values and back for the record readers and writers of the
 * replay blob. Integer and float reads wider than a byte pass through Take, the one place that
 * joins bytes and moves the cursor for them, and Put mirrors it on the writing side. A read that
 * fails leaves its output argument as it was, but only some reads put the cursor back. Header
 * comes first, since the version it finds decides which fields later readers expect.
 */
#include "tavro_native/trace/tavro_pica_visual_replay_primitives.h"

#include <bit>

namespace TavroNativeGame::VisualReplay {

namespace {

// Fills the low three bytes of the header word; the version character takes the top byte.
constexpr std::uint32_t kHeaderPrefix = 0x00525650u;  // "PVR", least significant first
constexpr std::uint8_t kNewestVersion = 'K';

}  // namespace

bool Reader::Header(FeatureFlags& flags) {
    std::uint32_t header = 0;
    if (!U32(header) || (header & 0x00FFFFFFu) != kHeaderPrefix) return false;
    auto version = static_cast<std::uint8_t>(header >> 24);
    letters_ = {};
    if (version >= 'A' && version <= kNewestVersion) {
        // Letters are cumulative: 'C' sets A, B and C, then counts as '9' so that all level flags
        // come on. A digit such as '4' sets level2 to level4 and leaves the letters clear.
        for (std::size_t i = 0; i <= static_cast<std::size_t>(version - 'A'); ++i) letters_[i] = true;
        // Every letter version carries the newest digit version's records.
        version = '9';
    }
    if (version < '1' || version > '9') return false;
    const int level = version - '0';
    flags.level2 = level >= 2;
    flags.level3 = level >= 3;
    flags.level4 = level >= 4;
    flags.level5 = level >= 5;
    flags.level6 = level >= 6;
    flags.level7 = level >= 7;
    flags.level8 = level >= 8;
    flags.level9 = level >= 9;
    flags.copy_references = Letter(Letter::E);
    return true;
}

bool Reader::Take(std::size_t width, std::uint64_t& value) {
    // Checked before any byte is touched, so a short input neither moves the cursor nor changes
    // `value`.
    if (Remaining() < width) return false;
    std::uint64_t assembled = 0;
    for (std::size_t i = 0; i < width; ++i) {
        assembled |= static_cast<std::uint64_t>(input_[position_ + i]) << (8 * i);
    }
    position_ += width;
    value = assembled;
    return true;
}

bool Reader::U8(std::uint8_t& value) {
    std::uint64_t raw = 0;
    if (!Take(1, raw)) return false;
    value = static_cast<std::uint8_t>(raw);
    return true;
}

bool Reader::Bool(bool& value) {
    std::uint8_t raw = 0;
    // Bytes 2 to 255 are refused, though the byte is already consumed by then.
    if (!U8(raw) || raw > 1) return false;
    value = raw == 1;
    return true;
}

bool Reader::U16(std::uint16_t& value) {
    std::uint64_t raw = 0;
    if (!Take(2, raw)) return false;
    value = static_cast<std::uint16_t>(raw);
    return true;
}

bool Reader::I16(std::int16_t& value) {
    std::uint16_t raw = 0;
    if (!U16(raw)) return false;
    value = static_cast<std::int16_t>(raw);
    return true;
}

bool Reader::U32(std::uint32_t& value) {
    std::uint64_t raw = 0;
    if (!Take(4, raw)) return false;
    value = static_cast<std::uint32_t>(raw);
    return true;
}

bool Reader::I32(std::int32_t& value) {
    std::uint32_t raw = 0;
    if (!U32(raw)) return false;
    value = static_cast<std::int32_t>(raw);
    return true;
}

bool Reader::U64(std::uint64_t& value) { return Take(8, value); }

bool Reader::Float(float& value) {
    std::uint32_t raw = 0;
    if (!U32(raw)) return false;
    value = std::bit_cast<float>(raw);
    return true;
}

bool Reader::Double(double& value) {
    std::uint64_t raw = 0;
    if (!U64(raw)) return false;
    value = std::bit_cast<double>(raw);
    return true;
}

bool Reader::Bytes(std::vector<std::uint8_t>& bytes, std::uint32_t bound) {
    const std::size_t start = position_;
    std::uint32_t length = 0;
    // The length is checked before anything is allocated, and a refusal rewinds to the start of
    // the length prefix.
    if (!U32(length) || length > bound || length > Remaining()) {
        position_ = start;
        return false;
    }
    const auto first = input_.begin() + static_cast<std::ptrdiff_t>(position_);
    bytes.assign(first, first + length);
    position_ += length;
    return true;
}

bool Reader::String(std::string& text, std::uint32_t bound) {
    const std::size_t start = position_;
    std::uint32_t length = 0;
    if (!U32(length) || length > bound || length > Remaining()) {
        position_ = start;
        return false;
    }
    text.assign(reinterpret_cast<const char*>(input_.data() + position_), length);
    position_ += length;
    return true;
}

bool Reader::Count(std::uint32_t& count, std::uint32_t bound, std::size_t smallest_element) {
    std::uint32_t raw = 0;
    if (!U32(raw) || raw > bound) return false;
    // Dividing avoids the overflow a product could have. With 100 bytes left and 40 per element,
    // 100 / 40 = 2, so a count of 3 is refused. A zero `smallest_element` skips this test.
    if (smallest_element != 0 && raw > Remaining() / smallest_element) return false;
    count = raw;
    return true;
}

void Writer::Header() {
    U32(kHeaderPrefix | static_cast<std::uint32_t>(kNewestVersion) << 24);
}

void Writer::Put(std::uint64_t value, unsigned width) {
    // Low byte first, as Take expects: 0x1234 at width 2 becomes 34 12.
    for (unsigned i = 0; i < width; ++i) output_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void Writer::Float(float value) { U32(std::bit_cast<std::uint32_t>(value)); }

void Writer::Double(double value) { U64(std::bit_cast<std::uint64_t>(value)); }

void Writer::Bytes(std::span<const std::uint8_t> bytes) {
    U32(static_cast<std::uint32_t>(bytes.size()));
    output_.insert(output_.end(), bytes.begin(), bytes.end());
}

void Writer::String(const std::string& text) {
    U32(static_cast<std::uint32_t>(text.size()));
    output_.insert(output_.end(), text.begin(), text.end());
}

}  // namespace TavroNativeGame::VisualReplay
