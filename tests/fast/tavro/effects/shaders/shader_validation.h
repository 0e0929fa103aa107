#pragma once

// Generated shader texts go through the reference compiler and the SPIR-V validator, independently of
// the shader compiler the renderer uses.

#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "tavro_test/glsl_compiler.h"
#include "tavro_test/temp_dir.h"

namespace effects_test {

// Empty when `glsl` compiles and its SPIR-V validates; else the messages.
inline std::string ShaderProblems(std::string_view glsl, tavro_test::GlslStage stage = tavro_test::GlslStage::Compute) {
    std::vector<std::uint32_t> words;
    try {
        words = tavro_test::CompileGlsl(glsl, stage);
    } catch (const std::exception& error) {
        return error.what();
    }
    tavro_test::TempDir dir;
    const auto path = dir.Path() / "shader.spv";
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(words.data()), static_cast<std::streamsize>(words.size() * 4));
    const std::string command = std::string(TAVRO_SPIRV_VAL) + " --target-env vulkan1.2 " + path.string() + " 2>&1";
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return "spirv-val did not start";
    }
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
        output.append(buffer, n);
    }
    if (pclose(pipe) != 0) {
        return output.empty() ? "spirv-val failed" : output;
    }
    return {};
}

}  // namespace effects_test
