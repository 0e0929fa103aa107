// A shader pack the outside ambient-occlusion module hands the MXAO pass: two bytes of source length,
// the source text, then the pack.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "fast/tavro/interop/passes/mxao_shader_pack_cache.h"
#include "fuzz_targets.h"

namespace tavro_fuzz_mxao_shader_pack {

TAVRO_FUZZ_TARGET(mxao_shader_pack) {
    if (size < 2) return;
    const std::size_t sourceLength = std::min<std::size_t>(data[0] | (data[1] << 8), size - 2);
    const std::string_view source(reinterpret_cast<const char*>(data + 2), sourceLength);
    // The module's bytes need not sit on any boundary: hand them over one byte past a word.
    const std::size_t packSize = size - 2 - sourceLength;
    std::vector<std::uint8_t> storage(packSize + 1);
    if (packSize != 0) std::memcpy(storage.data() + 1, data + 2 + sourceLength, packSize);
    const std::uint8_t* pack = storage.data() + 1;

    Fast::Tavro::MxaoShaderPackCache cache;
    const std::span<const std::uint32_t> first = cache.Find(pack, packSize, source);
    if (!first.empty() && first[0] != 0x07230203u) std::abort();
    const std::vector<std::uint32_t> kept(first.begin(), first.end());
    const std::span<const std::uint32_t> second = cache.Find(pack, packSize, source);
    // The same bytes at the same address are read once and give the same words.
    if (cache.Reads() != (packSize != 0 ? 1u : 0u)) std::abort();
    if (!std::equal(kept.begin(), kept.end(), second.begin(), second.end())) std::abort();
}

}  // namespace tavro_fuzz_mxao_shader_pack
