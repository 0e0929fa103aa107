#pragma once

// CityHash64 (CityHash 1.1): the hash that names texture-pack files and serves as a general 64-bit
// content hash. Pack file names depend on its exact value, so it must never change.

#include <cstddef>
#include <cstdint>
#include <span>

namespace Fast::Renderer::ContentHashDetail {

std::uint64_t CityHash64(const void* bytes, std::size_t length);

}  // namespace Fast::Renderer::ContentHashDetail

namespace Tavro::Renderer {

inline std::uint64_t RaziziCityHash64(std::span<const std::uint8_t> bytes) {
    return Fast::Renderer::ContentHashDetail::CityHash64(bytes.data(), bytes.size());
}

}  // namespace Tavro::Renderer
