// The frame numbers of the semantic trace's draw window, read from environment variable text.

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_targets.h"
#include "tavro_native/trace/tavro_pica_trace_draw_window.h"

namespace tavro_fuzz_pica_trace_frame_window {

// The bytes up to the first NUL are one variable's text; a value is read only from a whole number.
TAVRO_FUZZ_TARGET(pica_trace_frame_window) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::optional<std::uint64_t> value = TavroNativeGame::ParseTavroPicaTraceFrameText(text.c_str());
    if (!value) return;
    // A number read must have consumed a digit; what follows the digits must be nothing.
    const std::string_view read(text.c_str());
    if (read.find_first_of("0123456789") == std::string_view::npos) std::abort();
    const char last = read.back();
    if (last < '0' || last > '9') std::abort();
}

}  // namespace tavro_fuzz_pica_trace_frame_window
