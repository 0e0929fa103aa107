/*
 * Finds the compute program of a named source inside a packed block of shader bytes, parsing the
 * block at its first sight and answering later lookups from the stored result. Find hashes the
 * incoming bytes, looks for a stored record with the same address, size and hash, and adds one if
 * there is none. Records are held by pointer, so a record stays where it is while the list grows,
 * and the list is not trimmed here.
 */
#include "fast/tavro/interop/passes/mxao_shader_pack_cache.h"

#include <cstring>

#include "fast/spirv/pass_shader_artifacts.h"
#include "fast/spirv/spirv_pack.h"

namespace Fast::Tavro {

namespace {

// 64-bit FNV-1a over the raw bytes. It runs on each lookup with a non-empty pack, so a lookup
// costs time in proportion to the pack size even when the pack is already known.
std::uint64_t HashBytes(const std::uint8_t* bytes, std::uint64_t size) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (std::uint64_t i = 0; i < size; ++i) {
        hash ^= bytes[i];
        hash *= 0x100000001b3ull;
    }
    return hash;
}

}  // namespace

struct MxaoShaderPackCache::Pack {
    const void* address = nullptr;
    std::uint64_t size = 0;
    std::uint64_t hash = 0;
    std::vector<std::uint32_t> bytes;  // words, so the copy sits on a 4-byte boundary
    std::vector<Renderer::SpirvPackEntry> entries;
    std::vector<Renderer::PassShaderArtifact> artifacts;
};

MxaoShaderPackCache::MxaoShaderPackCache() = default;
MxaoShaderPackCache::~MxaoShaderPackCache() = default;
MxaoShaderPackCache::MxaoShaderPackCache(MxaoShaderPackCache&&) noexcept = default;
MxaoShaderPackCache& MxaoShaderPackCache::operator=(MxaoShaderPackCache&&) noexcept = default;

std::span<const std::uint32_t> MxaoShaderPackCache::Find(const void* pack, std::uint64_t size,
                                                         std::string_view source) {
    if (pack == nullptr || size == 0) return {};
    const auto* bytes = static_cast<const std::uint8_t*>(pack);
    const std::uint64_t hash = HashBytes(bytes, size);
    const Pack* found = nullptr;
    for (const std::unique_ptr<Pack>& known : packs_) {
        // All three must match: the same bytes at another address become a record of their own and
        // raise the read count again.
        if (known->address == pack && known->size == size && known->hash == hash) {
            found = known.get();
            break;
        }
    }
    if (found == nullptr) {
        auto read = std::make_unique<Pack>();
        read->address = pack;
        read->size = size;
        read->hash = hash;
        // Rounds up to whole words: 8 bytes take 2 words, 9 bytes take 3, the rest of the last
        // word staying zero from resize.
        read->bytes.resize((size + 3) / 4);
        std::memcpy(read->bytes.data(), bytes, size);
        const std::span<const std::uint8_t> copy(reinterpret_cast<const std::uint8_t*>(read->bytes.data()), size);
        read->entries = Renderer::ReadSpirvPack(copy, nullptr);
        read->artifacts = Renderer::PassShaderArtifactsFromPack(read->entries);
        // Counted and stored whatever the parse gave, so a pack that yields nothing is not parsed
        // again on the next lookup.
        ++reads_;
        packs_.push_back(std::move(read));
        found = packs_.back().get();
    }
    return Renderer::FindPassShaderArtifact(found->artifacts, source, Renderer::SpirvStage::Compute, {},
                                            Renderer::kRenderPassShaderVariant);
}

}  // namespace Fast::Tavro
