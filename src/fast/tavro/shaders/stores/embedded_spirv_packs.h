#pragma once

#include <cstdint>
#include <span>

// The "SPVK" packs embedded at build time (4-byte aligned, read in place).
namespace Fast::Renderer3ds {
std::span<const std::uint8_t> NativeFragmentPack();
}  // namespace Fast::Renderer3ds

namespace Fast::Tavro {
std::span<const std::uint8_t> UberFragmentPack();
std::span<const std::uint8_t> TemporalFragmentPack();
std::span<const std::uint8_t> ToonFragmentPack();
std::span<const std::uint8_t> CasterFragmentPack();
}  // namespace Fast::Tavro
