#include "tavro_native/trace/tavro_pica_trace_draw_window.h"

#include <cstdlib>

namespace TavroNativeGame {

std::optional<std::uint64_t> ParseTavroPicaTraceFrameText(const char* text) {
    if (text == nullptr) return std::nullopt;
    char* end = nullptr;
    // Overflow saturates to ULLONG_MAX, which is the wanted value; errno is not needed.
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (end == text || *end != '\0') return std::nullopt;
    return static_cast<std::uint64_t>(value);
}

}  // namespace TavroNativeGame
