#include "tavro_native/shader/tavro_pica_shader_source_identity.h"

#include "tavro_native/pica/tavro_pica_content_hash.h"

namespace Fast::Renderer3ds {

namespace {

// 0 would read as "no identity" in the stores keyed by it.
std::uint64_t NonZero(std::uint64_t hash) { return hash == 0 ? 1 : hash; }

}  // namespace

PicaShaderSourceIdentity IdentifyPicaShaderSource(std::span<const std::uint8_t> bytes) {
    using TavroNativeGame::kTavroPicaContentHashPrime;
    using TavroNativeGame::TavroPicaContentHash;
    const std::uint64_t length = bytes.size();
    return {NonZero(TavroPicaContentHash(bytes)),
            NonZero(TavroPicaContentHash(bytes, length ^ kTavroPicaContentHashPrime)), length};
}

}  // namespace Fast::Renderer3ds
