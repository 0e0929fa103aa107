#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace Fast::Tavro {

// The shader packs the outside ambient-occlusion module hands over, each read once. A pack is known by
// its address, size and a hash of its bytes, so an address the module reuses for other bytes is read
// again; each pack is copied, so what was read stays valid whatever the module does with its own bytes.
class MxaoShaderPackCache {
public:
    MxaoShaderPackCache();
    ~MxaoShaderPackCache();
    MxaoShaderPackCache(MxaoShaderPackCache&&) noexcept;
    MxaoShaderPackCache& operator=(MxaoShaderPackCache&&) noexcept;

    // The render-pass compute artifact of `source` (no defines) in the pack; empty when the pack does not
    // hold it or does not parse. The words live as long as the cache.
    std::span<const std::uint32_t> Find(const void* pack, std::uint64_t size, std::string_view source);
    std::uint64_t Reads() const { return reads_; }

private:
    struct Pack;
    std::vector<std::unique_ptr<Pack>> packs_;
    std::uint64_t reads_ = 0;
};

}  // namespace Fast::Tavro
