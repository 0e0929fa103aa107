/*
 * Turns raw bytes and numbers into plain ASCII text. Both escaping functions walk the input byte
 * by byte, pass printable characters through and hand the rest to one shared escape writer, while
 * the hexadecimal helpers format into small fixed buffers.
 */
#include "tavro_native/host/kernel/request_text.h"

#include <cstdio>

namespace TavroNativeGame {
namespace {

bool Printable(unsigned char c) { return c >= 0x20 && c <= 0x7E; }

void AppendByteEscape(std::string& out, unsigned char c) {
    // Holds four characters and the terminator; byte 0x0A becomes \x0a.
    char buffer[5];
    std::snprintf(buffer, sizeof buffer, "\\x%02x", c);
    out += buffer;
}

}  // namespace

std::string EscapeGuestBytes(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        // A literal backslash is escaped too, so every backslash in the text starts an escape.
        if (Printable(c) && ch != '\\') {
            out += ch;
        } else {
            AppendByteEscape(out, c);
        }
    }
    return out;
}

// Views the same bytes as characters without copying them, then uses the overload above.
std::string EscapeGuestBytes(std::span<const std::uint8_t> bytes) {
    return EscapeGuestBytes(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::string QuoteReportText(std::string_view text) {
    std::string out = "\"";
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += ch;
        } else if (Printable(c)) {
            out += ch;
        } else {
            AppendByteEscape(out, c);
        }
    }
    out += '"';
    return out;
}

std::string LowerHex(std::uint64_t value) {
    // Sixteen digits and a terminator fit the largest 64-bit value. 255 gives "ff" here and
    // "000000ff" from LowerHex8.
    char buffer[17];
    std::snprintf(buffer, sizeof buffer, "%llx", static_cast<unsigned long long>(value));
    return buffer;
}

std::string LowerHex8(std::uint32_t value) {
    char buffer[9];
    std::snprintf(buffer, sizeof buffer, "%08x", value);
    return buffer;
}

}  // namespace TavroNativeGame
