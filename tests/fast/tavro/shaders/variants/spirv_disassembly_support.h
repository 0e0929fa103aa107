#pragma once

// spirv-dis over a compiled module and the member offsets of one struct read from its text.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tavro_test/temp_dir.h"

namespace spirv_test {

// With `raw_ids` the ids stay numeric instead of taking debug names.
inline std::string Disassemble(const std::vector<std::uint32_t>& words, bool raw_ids = false) {
    const tavro_test::TempDir dir;
    const std::filesystem::path module = dir.Path() / "module.spv";
    std::ofstream(module, std::ios::binary)
        .write(reinterpret_cast<const char*>(words.data()), static_cast<std::streamsize>(words.size() * 4));
    const std::string command = std::string(TAVRO_SPIRV_DIS) + (raw_ids ? " --raw-id '" : " '") + module.string() + "' 2>&1";
    std::string text;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return text;
    char buffer[4096];
    std::size_t read = 0;
    while ((read = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, read);
    EXPECT_EQ(pclose(pipe), 0) << text;
    return text;
}

// Member index -> offset of one struct, from "OpMemberDecorate %<name> <member> Offset <offset>".
inline std::map<int, std::size_t> MemberOffsets(const std::string& disassembly, const std::string& name) {
    std::map<int, std::size_t> offsets;
    std::istringstream lines(disassembly);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string op, target, keyword;
        int member = 0;
        std::size_t offset = 0;
        if (words >> op >> target >> member >> keyword >> offset && op == "OpMemberDecorate" &&
            target == "%" + name && keyword == "Offset") {
            offsets[member] = offset;
        }
    }
    return offsets;
}

}  // namespace spirv_test
