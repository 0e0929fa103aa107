// The executor side of the comparison with qemu-arm: runs one of the compiled loops through the
// converted title code module and prints its checksum, the blocks run and the time of the loop.
// With --count it also counts the guest instructions (every block entry is then reported to a
// callback, so that run is for counting, not for timing).
//
// usage: executor_vs_qemu_run <crc32|dot|sort> <rounds> [--count]

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <string>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "elf_title/elf_title_session.h"
#include "tavro_native/guest/a32/packed_op.h"
#include "tavro_native/guest/aot/tavro_native_compiled_functions.h"
#include "tavro_test/temp_dir.h"

namespace {

using namespace TavroNativeGame;

struct ElfTitleCodeRange {
    std::uint32_t address;
    std::uint32_t first_op;
    std::uint32_t op_count;
};

#include EXECUTOR_VS_QEMU_PROGRAM

constexpr std::uint32_t kReturnAddress = 0xFFFF0000u;

// Every block runs to its end (blocks end at every branch), so a block entered at pc executes the
// rest of its block.
void CountInstructions(std::uint32_t pc, tavro::recomp::a32::GuestState&, tavro::recomp::a32::MemoryBus&,
                       void* user) {
    for (const ElfTitleCodeRange& range : kElfTitleCodeRanges) {
        const std::uint32_t index = (pc - range.address) / 4;
        if (index < range.op_count) {
            *static_cast<std::uint64_t*>(user) += kElfTitleBlockRest[range.first_op + index];
            return;
        }
    }
}

std::uint32_t Symbol(const std::string& name) {
    std::ifstream in(std::string(EXECUTOR_VS_QEMU_DIR) + "/executor_vs_qemu_symbols.json");
    return nlohmann::json::parse(in).at("symbols").at(name).get<std::uint32_t>();
}

int Run(const std::string& kernel, std::uint32_t rounds, bool count) {
    tavro_test::BindElfTitleModule(EXECUTOR_VS_QEMU_MODULE);
    tavro_test::TempDir save_root;
    tavro_test::ElfTitleSession session(std::string(EXECUTOR_VS_QEMU_DIR) + "/process_manifest.json",
                                        save_root.Path());
    std::uint32_t pc = Symbol("bench_" + kernel);
    tavro::recomp::a32::GuestState guest = session.Process().PrimaryThreadState();
    guest.r[0] = rounds;
    guest.r[14] = kReturnAddress;
    std::uint64_t blocks = 0;
    std::uint64_t instructions = 0;
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        tavro::recomp::a32::ExecutionResult result;
        std::uint32_t run = 0;
        if (!ExecuteTavroCompiledFunction(pc, guest, session.Process().Memory(), &result, 1'000'000, &run,
                                          count ? CountInstructions : nullptr, &instructions, nullptr, 0, false,
                                          true, true, 0)) {
            fmt::print(stderr, "no compiled code at {:#010x}\n", pc);
            return 1;
        }
        blocks += run;
        if (result.kind == tavro::recomp::a32::kExitBudgetExhausted) {
            pc = result.pc;
            continue;
        }
        if (result.pc != kReturnAddress) {
            fmt::print(stderr, "the loop stopped at {:#010x} (exit kind {})\n", result.pc, result.kind);
            return 1;
        }
        break;
    }
    const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
    fmt::print("checksum {:08x}\nblocks {}\nseconds {:.6f}\n", guest.r[0], blocks, seconds.count());
    if (count) {
        fmt::print("instructions {}\n", instructions);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const bool count = argc == 4 && std::string(argv[3]) == "--count";
    if (argc != 3 && !count) {
        fmt::print(stderr, "usage: executor_vs_qemu_run <crc32|dot|sort> <rounds> [--count]\n");
        return 2;
    }
    try {
        return Run(argv[1], static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10)), count);
    } catch (const std::exception& error) {
        fmt::print(stderr, "executor_vs_qemu_run: {}\n", error.what());
        return 1;
    }
}
