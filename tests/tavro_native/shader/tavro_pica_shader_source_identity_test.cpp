// The source identity of generated texts and word spans, against an independent computation.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "tavro_native/shader/tavro_pica_shader_source_identity.h"
#include "tavro_test/temp_dir.h"

namespace {

using Fast::Renderer3ds::IdentifyPicaShaderSource;
using Fast::Renderer3ds::PicaShaderSourceIdentity;

PicaShaderSourceIdentity Identify(const std::string& text) {
    return IdentifyPicaShaderSource({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

// The same three values from python3 over the same bytes.
std::string PythonIdentity(const std::string& bytes) {
    tavro_test::TempDir dir;
    const auto data = dir.Path() / "bytes.bin";
    // The temporary stream is closed at the end of this statement, so the bytes are written out
    // before Python opens the file.
    std::ofstream(data, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Python integers do not overflow, so the mask cuts each product to 64 bits, and "h or 1"
    // replaces a zero hash by 1.
    const std::string script = R"(
import sys
data = open(sys.argv[1], 'rb').read()
def fnv(h):
    for b in data:
        h = ((h ^ b) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return h or 1
print('%x %x %d' % (fnv(0x14650FB0739D0383), fnv(len(data) ^ 0x100000001B3), len(data)))
)";
    const auto script_path = dir.Path() / "identity.py";
    std::ofstream(script_path) << script;
    const std::string command = fmt::format("'{}' '{}' '{}'", TAVRO_PYTHON3, script_path.string(), data.string());
    FILE* pipe = popen(command.c_str(), "r");
    // A failure gives a text that no formatted identity equals, so the comparing test fails
    // instead of passing unnoticed.
    if (pipe == nullptr) return "popen failed";
    char line[256] = {};
    const bool read = std::fgets(line, sizeof(line), pipe) != nullptr;
    pclose(pipe);
    std::string out = read ? line : "";
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

TEST(PicaShaderSourceIdentity, EmptyTextIsTheTwoBases) {
    // With no bytes the hash loop never runs, and the second base is the length 0 xor
    // 0x100000001B3.
    EXPECT_EQ(Identify(""), (PicaShaderSourceIdentity{0x14650FB0739D0383ull, 0x100000001B3ull, 0}));
}

TEST(PicaShaderSourceIdentity, AgreesWithAnIndependentComputation) {
    std::string words;  // program words, four bytes each, lowest first
    for (std::uint32_t word : {0x88000000u, 0x4C000001u, 0xDEADBEEFu}) {
        // For example, 0x4C000001 becomes the bytes 01 00 00 4C.
        for (int shift = 0; shift < 32; shift += 8) words += static_cast<char>((word >> shift) & 0xFF);
    }
    std::string all_bytes;
    // This covers the zero byte, which must not end the text, and the bytes from 0x80 up, which
    // would hash differently if they were sign-extended.
    for (int b = 0; b < 256; ++b) all_bytes += static_cast<char>(b);
    for (const std::string& bytes : {std::string("a"), std::string("bool exec_shader() {\n    return true;\n}\n"),
                                     words, all_bytes}) {
        const PicaShaderSourceIdentity identity = Identify(bytes);
        // The format has to match the script's print: two hexadecimal numbers without leading
        // zeros, then the decimal length.
        EXPECT_EQ(fmt::format("{:x} {:x} {}", identity.hash_a, identity.hash_b, identity.source_length),
                  PythonIdentity(bytes));
        EXPECT_NE(identity.hash_a, 0u);
        EXPECT_NE(identity.hash_b, 0u);
    }
}

}  // namespace
