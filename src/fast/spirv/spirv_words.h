#pragma once

#include <cstdint>
#include <span>

namespace Fast::Renderer {

inline constexpr std::uint32_t kSpirvMagic = 0x07230203;

// Whether the words can be a SPIR-V module: the magic, a non-zero id bound, a zero reserved word and
// an instruction stream whose lengths end exactly at the last word. Says nothing about semantics.
bool IsStructurallyValidSpirv(std::span<const std::uint32_t> words);

// Precompiled tables accept a module only when it is longer than its header and carries the magic.
inline bool LooksLikeSpirvModule(std::span<const std::uint32_t> words) {
    return words.size() > 4 && words[0] == kSpirvMagic;
}

}  // namespace Fast::Renderer
