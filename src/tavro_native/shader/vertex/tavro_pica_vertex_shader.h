#pragma once

// GLSL 450 vertex shaders for PICA draws: the cache key of a draw's vertex state, the generated
// shader with its hook layout and previous-frame texts, and the per-draw uniform snapshot.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "tavro_native/shader/tavro_pica_shader_source_identity.h"
#include "tavro_native/shader/vertex/pica_vertex_shader_hook_layout.h"

namespace TavroNativeGame {

struct TavroPicaDrawPacket;
struct TavroPicaDecodedDrawState;

// The image of the generated shader's uniform members b, i and f (flip_viewport is the renderer's).
struct TavroPicaVertexUniformState {
    std::uint32_t boolean_mask = 0;
    std::array<std::array<std::uint32_t, 4>, 4> integer_uniforms{};
    std::array<std::array<float, 4>, 96> float_uniforms{};
};
static_assert(sizeof(TavroPicaVertexUniformState) == 1604);

inline constexpr std::array<std::uint8_t, 4> kTavroStandardProgramTag{4, 1, 20, 10};
inline constexpr std::array<std::uint8_t, 4> kTavroOtherProgramTag{255, 0, 255, 0};

struct TavroPicaTemporalVertexProgram {
    Fast::Renderer3ds::PicaVertexShaderHookLayout hook_layout;
    std::array<std::uint8_t, 4> standard_program_tag = kTavroOtherProgramTag;
    std::array<bool, 3> standard_texture_coordinates{};
    std::string previous_declarations;
    std::string previous_body;
};

struct TavroPicaGeneratedVertexShader {
    std::uint64_t key = 0;
    std::string source;
    Fast::Renderer3ds::PicaShaderSourceIdentity source_identity;
    std::shared_ptr<const TavroPicaTemporalVertexProgram> temporal_program;
    TavroPicaVertexUniformState uniforms;
};

// Equal keys give equal text; uniform values never enter the key.
std::uint64_t ComputeTavroPicaVertexShaderStateKey(const TavroPicaDrawPacket& packet);

TavroPicaVertexUniformState BuildTavroPicaVertexUniformState(const TavroPicaDrawPacket& packet);

// False with the message in `error` (when not null) when the program cannot become a shader.
// The trailing flag is accepted for callers that pass one and has no effect.
bool GenerateTavroPicaVertexShader(const TavroPicaDrawPacket& packet, const TavroPicaDecodedDrawState& decoded,
                                   TavroPicaGeneratedVertexShader& out, std::string* error, bool = false);

std::string InputRegisterName(std::uint32_t n);
std::string OutputRegisterName(std::uint32_t n);

}  // namespace TavroNativeGame

namespace Fast::Renderer3ds {

// A temporal vertex program as the pipeline requests see it; valid while the program lives.
struct PicaTemporalVertexProgramView {
    PicaTemporalVertexProgramView() = default;
    explicit PicaTemporalVertexProgramView(const TavroNativeGame::TavroPicaTemporalVertexProgram& program)
        : hook_layout(program.hook_layout),
          previous_declarations(program.previous_declarations),
          previous_body(program.previous_body) {}

    PicaVertexShaderHookLayout hook_layout;
    std::string_view previous_declarations;
    std::string_view previous_body;
};

}  // namespace Fast::Renderer3ds
