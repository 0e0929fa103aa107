#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace tavro_test {

// What the tests check of a minidump file, read independently of the writer.
struct MinidumpThread {
    std::uint32_t id = 0;
    std::uint32_t context_size = 0;
    std::uint64_t stack_start = 0;
    std::uint32_t stack_size = 0;
    std::uint64_t rip = 0;
    std::uint64_t rsp = 0;
};

struct Minidump {
    std::string error;  // empty when the file parsed
    std::map<std::uint32_t, std::uint32_t> stream_sizes;  // stream type -> size
    std::uint16_t architecture = 0;
    std::string system_text;
    bool has_exception = false;
    std::uint32_t exception_thread = 0;
    std::uint32_t exception_code = 0;
    std::uint64_t exception_address = 0;
    std::vector<std::uint64_t> exception_parameters;
    std::uint64_t exception_rip = 0;
    std::vector<MinidumpThread> threads;
    std::vector<std::string> modules;
};

Minidump ReadMinidump(const std::filesystem::path& path);

}  // namespace tavro_test
