// The four generated PICA fragment packs as valid empty packs: what the corpus tool links, so the
// tool that produces the packs never depends on them.

#include <cstdint>
#include <span>

#include "fast/tavro/shaders/stores/embedded_spirv_packs.h"

namespace {

// "SPVK", version 1, no entries, 16 bytes.
alignas(4) constexpr std::uint8_t kEmptyPack[16] = {'S', 'P', 'V', 'K', 1, 0, 0, 0, 0, 0, 0, 0, 16, 0, 0, 0};

}  // namespace

namespace Fast::Renderer3ds {
std::span<const std::uint8_t> NativeFragmentPack() { return kEmptyPack; }
}  // namespace Fast::Renderer3ds

namespace Fast::Tavro {
std::span<const std::uint8_t> UberFragmentPack() { return kEmptyPack; }
std::span<const std::uint8_t> TemporalFragmentPack() { return kEmptyPack; }
std::span<const std::uint8_t> ToonFragmentPack() { return kEmptyPack; }
}  // namespace Fast::Tavro
