#pragma once

// The texture-state and decoded-draw-state records of the visual replay blob.

#include "tavro_native/pica/decode/tavro_pica_decoded_draw_state.h"
#include "tavro_native/trace/tavro_pica_visual_replay_primitives.h"

namespace TavroNativeGame::VisualReplay {

inline constexpr std::size_t kTextureStateBytes = 20;
inline constexpr std::size_t kTextureStateBytesBeforeLevel2 = 15;
inline constexpr std::size_t kDrawStateBytes = 500;
inline constexpr std::size_t kDrawStateBytesBeforeLevel2 = 485;

// Without `level2` the mip and bias members keep their defaults. Refuses codes the live decode
// never produces.
bool ReadTextureState(Reader& reader, TavroPicaTextureState& texture, bool level2);
void WriteTextureState(Writer& writer, const TavroPicaTextureState& texture);

bool ReadDrawState(Reader& reader, TavroPicaDecodedDrawState& state, bool level2);
void WriteDrawState(Writer& writer, const TavroPicaDecodedDrawState& state);

// Whether the reader above would take `texture` / `state` back; the encoder refuses what it would not.
bool IsTextureStateReadable(const TavroPicaTextureState& texture);
bool IsDrawStateReadable(const TavroPicaDecodedDrawState& state);

}  // namespace TavroNativeGame::VisualReplay
