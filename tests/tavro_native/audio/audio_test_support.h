#pragma once

// Helpers of the DSP tests: running the independent references and reading their files.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tavro_native/audio/cpu_features.h"

namespace audio_test {

// Runs `body` with the widest vector forms allowed and again with them off, so that both the wide
// and the narrow kernels of a processor that has both are checked.
template <typename Body>
void ForEachVectorWidth(Body body) {
    for (const bool wide : {true, false}) {
        SCOPED_TRACE(wide ? "wide vectors" : "narrow vectors");
        AudioCore::WideVectorsAllowed().store(wide);
        body();
    }
    AudioCore::WideVectorsAllowed().store(true);
}

// Standard output of a shell command; the test fails when the command does.
inline std::string Run(const std::string& command) {
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (pipe == nullptr) {
        ADD_FAILURE() << "cannot run " << command;
        return {};
    }
    std::string text;
    char buffer[4096];
    while (const std::size_t read = std::fread(buffer, 1, sizeof buffer, pipe.get())) {
        text.append(buffer, read);
    }
    EXPECT_EQ(pclose(pipe.release()), 0) << command << "\n" << text;
    return text;
}

inline std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteBytes(const std::filesystem::path& path, const void* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

}  // namespace audio_test
