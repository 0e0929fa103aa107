#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tavro_platform {

// One frame of a walked stack, with what the loaded modules' own symbols and debug information say
// about it. Empty texts mean the lookup found nothing.
struct StackFrame {
    std::uint64_t pc = 0;             // the interrupted instruction, or a return address
    std::string module_path;          // the loaded file that holds pc
    std::uint64_t module_offset = 0;  // pc minus the module's load address
    std::string symbol;               // demangled name of the function that holds pc
    std::uint64_t symbol_offset = 0;  // pc minus the symbol's start
    std::string source_file;          // source file and line of pc
    int line = 0;
};

// Walks the stack of a thread interrupted by a signal, from its machine context
// (FatalSignal::machine_context), innermost frame first, until the stack ends or visit returns false.
// Returns false when the walk cannot start. Allocates and reads files: not async-signal-safe.
bool WalkStack(const void* machine_context, const std::function<bool(const StackFrame&)>& visit);

}  // namespace tavro_platform
