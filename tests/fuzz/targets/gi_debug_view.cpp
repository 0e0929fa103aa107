// The global-illumination debug view the composite reads from the environment.

#include <cstdlib>
#include <string>

#include "fuzz_targets.h"
#include "fast/tavro/interop/passes/scene_composite_state.h"

namespace tavro_fuzz_gi_debug_view {

TAVRO_FUZZ_TARGET(gi_debug_view) {
    // The environment gives a C string: it ends at the first NUL.
    std::string text(reinterpret_cast<const char*>(data), size);
    text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
    const std::uint32_t value = Fast::Tavro::ParseGlobalIlluminationDebugView(text.c_str());
    // Only a plain decimal number of at most ten digits can give a non-zero view.
    if (value != 0 && (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos)) {
        std::abort();
    }
    if (value != 0 && std::to_string(value) != text.substr(text.find_first_not_of('0'))) std::abort();
}

}  // namespace tavro_fuzz_gi_debug_view
