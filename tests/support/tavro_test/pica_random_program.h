#pragma once

// Seeded random PICA200 vertex programs that always end and never recurse: arithmetic with
// exactly representable operands, "mova" with relative uniform reads, "cmp" with "ifc" and "ifu",
// loops over integer uniforms, calls into shared subroutines and, optionally, forward jumps.

#include <cstdint>

#include "tavro_test/pica_shader_assembler.h"
#include "tavro_test/pica_shader_interpreter.h"

namespace tavro_test::pica {

struct RandomProgramOptions {
    bool jumps = false;
    // Opcodes whose hardware results the GPU only approximates ("rcp", "rsq", "exp", "log").
    bool approximate_ops = false;
    int statements = 40;
    int subroutines = 4;
};

struct RandomProgram {
    ProgramBuilder builder;
    std::uint32_t entry_point = 0;
    ShaderUniforms uniforms;
    std::uint32_t word_count = 0;  // words of the main range and of every subroutine
};

RandomProgram MakeRandomProgram(std::uint32_t seed, const RandomProgramOptions& options = {});

// Inputs 0-3 for vertex `index` of a run, quarter steps in -4..4.
ShaderRegisters RandomInputs(std::uint32_t seed, std::uint32_t index);

}  // namespace tavro_test::pica
