// Fragment-shader SPIR-V scanned for input-attachment decorations when a render pass is made for a
// pipeline: any words must give a map whose entries are their own index or the hole marker.

#include <cstdlib>

#include "fast/nri/corvane_nri/legacy_rendering.h"
#include "fuzz_targets.h"

namespace tavro_fuzz_spirv_input_attachments {

TAVRO_FUZZ_TARGET(spirv_input_attachments) {
    const std::vector<std::uint32_t> map = corvane_nri::InputAttachmentMap(data, size);
    if (map.size() > 64) std::abort();
    for (std::size_t i = 0; i < map.size(); ++i) {
        if (map[i] != i && map[i] != corvane_nri::RENDER_PASS_UNUSED_ATTACHMENT) std::abort();
    }
    if (!map.empty() && map.back() == corvane_nri::RENDER_PASS_UNUSED_ATTACHMENT) std::abort();
}

}  // namespace tavro_fuzz_spirv_input_attachments
