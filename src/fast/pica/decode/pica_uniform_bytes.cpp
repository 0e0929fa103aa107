/*
 * Reduces a uniform block to a 64-bit content hash, answering the empty span before its data is
 * touched.
 */
#include "fast/pica/decode/pica_uniform_bytes.h"

#include "tavro_native/texturepack/city_hash.h"

namespace Fast::Tavro {

std::uint64_t HashPicaUniformBytes(PicaUniformBytes bytes) {
    if (bytes.empty()) return 0;
    const std::uint64_t hash = Renderer::ContentHashDetail::CityHash64(bytes.data(), bytes.size());
    return hash == 0 ? 1 : hash;
}

}  // namespace Fast::Tavro
