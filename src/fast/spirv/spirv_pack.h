#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Fast::Renderer {

// Entry kinds of an "SPVK" pack.
inline constexpr std::uint32_t kSpirvPackFragmentProgramKind = 1;  // keyed by source identity
inline constexpr std::uint32_t kSpirvPackPassShaderKind = 2;       // keyed by text, stage, defines, variant

// Flag bit of a fragment-program entry: the render-interface (NRI) form of the program.
inline constexpr std::uint32_t kSpirvPackRenderInterfaceFlag = 1u << 0;

// One entry of a pack. The text, the define strings and the words point into the pack bytes, which
// must outlive the entry.
struct SpirvPackEntry {
    std::uint32_t kind = kSpirvPackPassShaderKind;
    std::uint32_t stage = 0;  // a SpirvStage value for pass shaders, 0 for fragment programs
    std::uint32_t variant = 0;
    std::uint32_t flags = 0;
    std::uint64_t hashA = 0;  // the source identity of a fragment program, else 0
    std::uint64_t hashB = 0;
    std::uint64_t sourceLength = 0;
    std::string_view source;
    std::vector<std::pair<std::string_view, std::string_view>> defines;  // (name, value), pack order
    std::span<const std::uint32_t> words;
};

// Every entry of the pack in table order, copying no bytes. A damaged pack gives an empty list and,
// when `error` is given, the reason in it; a valid pack without entries leaves `error` untouched.
// `pack` must start on a 4-byte boundary. Never throws for bad data.
std::vector<SpirvPackEntry> ReadSpirvPack(std::span<const std::uint8_t> pack, std::string* error);

}  // namespace Fast::Renderer
