// Guest blocks per second of the mini-title's hot loop (its RomFS checksum over 3,000 bytes), run
// through the executable's compiled-code dispatch into the converted title code module.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "elf_title/elf_title_session.h"
#include "tavro_native/guest/aot/tavro_native_compiled_functions.h"
#include "tavro_native/minititle/minititle_fixture.h"
#include "tavro_test/temp_dir.h"

namespace {

using namespace TavroNativeGame;

// Runs the guest function minititle_checksum over the bytes of level/intro.bin and reports the
// executed guest blocks as a rate. The bytes are written to guest memory once, before the loop;
// each iteration then sets up the registers for a call and adds the block count that comes back
// through run.
void MiniTitleChecksumBlocks(benchmark::State& state) {
    tavro_test::BindElfTitleModule(minititle::Module());
    tavro_test::TempDir save_root;
    tavro_test::ElfTitleSession session(minititle::Manifest(), save_root.Path());
    const std::uint32_t buffer = minititle::Symbol("romfs_buffer");
    const std::uint32_t entry = minititle::Symbol("minititle_checksum");
    const auto bytes = minititle::RomFsFile("level/intro.bin");
    if (!session.Process().Memory().WriteBytes(buffer, bytes)) {
        state.SkipWithError("cannot write the checksum buffer");
        return;
    }
    std::uint64_t blocks = 0;
    for (auto _ : state) {
        // A new copy each time, so that registers changed by one call do not reach the next; the
        // rest of the thread's state stays as the session set it.
        tavro::recomp::a32::GuestState guest = session.Process().PrimaryThreadState();
        guest.r[0] = buffer;
        guest.r[1] = static_cast<std::uint32_t>(bytes.size());
        // r14 is the ARM link register, so this is the address the checksum returns to.
        guest.r[14] = 0xFFFF0000;
        tavro::recomp::a32::ExecutionResult result;
        std::uint32_t run = 0;
        ExecuteTavroCompiledFunction(entry, guest, session.Process().Memory(), &result, 1'000'000, &run, nullptr,
                                     nullptr, nullptr, 0, false, true, true, 0);
        benchmark::DoNotOptimize(guest.r[0]);
        blocks += run;
    }
    state.counters["guest_blocks_per_second"] =
        benchmark::Counter(static_cast<double>(blocks), benchmark::Counter::kIsRate);
}
BENCHMARK(MiniTitleChecksumBlocks)->Unit(benchmark::kMicrosecond);

}  // namespace
