#pragma once

// What the trace writes about a draw's shader programs: the words of the guest program, the
// generated vertex program's hook layout, the state that layout takes under the draw's boolean
// uniforms, and the generated fragment program's output contract.

#include <cstdint>

#include <nlohmann/json_fwd.hpp>

namespace Fast::Renderer3ds {
struct PicaVertexShaderHookLayout;
struct PicaFragmentOutputContract;
}  // namespace Fast::Renderer3ds

namespace TavroNativeGame {

// The packet stores 4,096 words while its count is 64-bit; only stored words are written.
inline constexpr std::uint64_t kTavroPicaTraceShaderWordLimit = 4096;

nlohmann::json ShaderWords(const std::uint32_t* words, std::uint64_t count);
nlohmann::json TavroPicaTraceVertexProgramLayout(const Fast::Renderer3ds::PicaVertexShaderHookLayout& layout);
nlohmann::json TavroPicaTraceVertexProgramState(const Fast::Renderer3ds::PicaVertexShaderHookLayout& layout,
                                                std::uint32_t booleanUniformMask);
nlohmann::json TavroPicaTraceFragmentOutputContract(const Fast::Renderer3ds::PicaFragmentOutputContract& contract);

}  // namespace TavroNativeGame
