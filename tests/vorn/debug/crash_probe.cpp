// A program that crashes on request with the framework's crash handler installed, so that each crash
// runs in a fresh process. Prints "base <hex>" (its load address) and "line <n>" (the faulting line of
// CrashHere) first. Usage: vorn_crash_probe <segv|ill|fpe|trap|abort|guest <folder>|overflow|threads|gone>
#include <dirent.h>
#include <dlfcn.h>
#include <sys/resource.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <spdlog/spdlog.h>

#include "platform/fatal_signal.h"
#include "tavro_native/guest/crash/whole_aot_crash_diagnostics.h"
#include "vorn/Context.h"
#include "vorn/debug/CrashHandler.h"

namespace {

// A store to a fixed, non-null address (the sanitizer's null check would catch a null one).
[[gnu::noinline]] void CrashHere() {
    volatile std::uintptr_t address = 0x10;
    *reinterpret_cast<volatile int*>(address) = 1;
}
constexpr int kCrashLine = __LINE__ - 2;

volatile int gRecursionLimit = 1 << 30;
[[gnu::noinline]] int Recurse(int depth) {
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    if (depth == gRecursionLimit) return 0;
    return Recurse(depth + 1) + frame[0];
}

// Hardware faults the compiler cannot see coming (the sanitizers would report a visible division).
[[gnu::noinline]] void DivideByZero() {
    asm volatile("xor %%ecx, %%ecx\n\tmov $1, %%eax\n\tcltd\n\tidiv %%ecx" ::: "eax", "ecx", "edx");
}
[[gnu::noinline]] void Breakpoint() { asm volatile("int3"); }

const char* gCrashFolder = "";

// Appends how many dumps the crash folder holds when the report is about to be logged.
void NoteDumps(char* text, unsigned long long* length) {
    std::size_t count = 0;
    if (DIR* dir = opendir(gCrashFolder)) {
        while (dirent* entry = readdir(dir)) count += std::strstr(entry->d_name, ".dmp") != nullptr;
        closedir(dir);
    }
    char line[64];
    const int n = std::snprintf(line, sizeof(line), "minidumps before the record: %zu", count);
    std::memcpy(text + *length, line, static_cast<std::size_t>(n) + 1);
    *length += static_cast<unsigned long long>(n);
}

void TwoThreadsFault() {
    std::atomic<int> ready{0};
    auto body = [&ready] {
        // The sanitizer gives each new thread an alternate signal stack too small for the report's
        // stack walk and symbol lookup; a thread that wants its faults reported takes a full one.
        if (!tavro_platform::EnsureFatalSignalStack(nullptr)) std::abort();
        ready.fetch_add(1);
        while (ready.load() < 2) {
        }
        CrashHere();
    };
    std::thread a(body), b(body);
    a.join();
    b.join();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string scenario = argv[1];
    // The sanitizer's own handlers step aside: the signal's default action ends the process.
    rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    for (int number : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP}) std::signal(number, SIG_DFL);
    Dl_info self{};
    dladdr(reinterpret_cast<void*>(&CrashHere), &self);
    std::printf("base %llx\nline %d\n", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(self.dli_fbase)),
                kCrashLine);
    std::fflush(stdout);

    Vorn::Context* context = Vorn::Context::CreateUninitializedInstance("Crash Title", "crashy", "crash.json");
    if (!context->InitLogging(spdlog::level::debug, spdlog::level::warn) || !context->InitCrashHandler()) return 3;

    if (scenario == "segv") CrashHere();
    if (scenario == "ill") __builtin_trap();
    if (scenario == "fpe") DivideByZero();
    if (scenario == "trap") Breakpoint();
    if (scenario == "abort") std::abort();
    if (scenario == "guest" && argc > 2) {
        gCrashFolder = argv[2];
        std::string error;
        if (!TavroNativeGame::InstallWholeAotCrashDiagnostics(gCrashFolder, &error)) return 4;
        context->GetCrashHandler()->RegisterCallback(NoteDumps);
        CrashHere();
    }
    if (scenario == "overflow") std::printf("%d\n", Recurse(0));
    if (scenario == "threads") TwoThreadsFault();
    if (scenario == "gone") {
        Vorn::Context::DestroyInstance();
        CrashHere();
    }
    return 2;
}
