/*
 * Compiles GLSL, hands the SPIR-V to a Python script through files in a temporary directory, and
 * parses the JSON it writes into a map from member name to offset.
 */
#pragma once

// Member offsets of a block of a compiled shader, as the SPIR-V disassembler reports them (read by
// block_offsets.py), for comparing push blocks with their C++ records.

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tavro_test/glsl_compiler.h"
#include "tavro_test/temp_dir.h"

namespace effects_test {

// An empty map means the script failed, which is also recorded as a test failure, so callers carry
// on and their lookups find nothing.
inline std::map<std::string, std::size_t> BlockOffsets(std::string_view glsl, tavro_test::GlslStage stage,
                                                       std::string_view block) {
    const std::vector<std::uint32_t> words = tavro_test::CompileGlsl(glsl, stage);
    tavro_test::TempDir dir;
    const auto module = dir.Path() / "block.spv";
    const auto output = dir.Path() / "offsets.json";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the script opens it. SPIR-V words are four bytes each.
    std::ofstream(module, std::ios::binary)
        .write(reinterpret_cast<const char*>(words.data()), static_cast<std::streamsize>(words.size() * 4));
    const std::string command = std::string(TAVRO_PYTHON3) + " \"" + TAVRO_BLOCK_OFFSETS_SCRIPT + "\" \"" +
                                TAVRO_SPIRV_DIS + "\" \"" + module.string() + "\" " + std::string(block) + " \"" +
                                output.string() + "\"";
    std::map<std::string, std::size_t> offsets;
    if (std::system(command.c_str()) != 0) {
        ADD_FAILURE() << "block offsets failed: " << command;
        return offsets;
    }
    const nlohmann::json document = nlohmann::json::parse(std::ifstream(output));
    for (const auto& [name, offset] : document.items()) {
        offsets[name] = offset.get<std::size_t>();
    }
    return offsets;
}

}  // namespace effects_test
