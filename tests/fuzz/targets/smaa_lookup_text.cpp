// The antialiasing lookup text: base64 of a zlib stream that must inflate to exactly the two tables.

#include <cstdlib>
#include <string_view>

#include "fast/tavro/effects/smaa/smaa_lookup_data.h"
#include "fuzz_targets.h"

namespace tavro_fuzz_smaa_lookup_text {

TAVRO_FUZZ_TARGET(smaa_lookup_text) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Fast::Tavro::SmaaLookupData decoded = Fast::Tavro::DecodeSmaaLookupText(text);
    // Either both tables at their exact sizes or nothing at all.
    if (decoded.Valid()) return;
    if (!decoded.area.empty() || !decoded.search.empty()) std::abort();
}

}  // namespace tavro_fuzz_smaa_lookup_text
