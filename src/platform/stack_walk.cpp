#include "platform/stack_walk.h"

#define UNW_LOCAL_ONLY
#include <cxxabi.h>
#include <dlfcn.h>
#include <elfutils/libdwfl.h>
#include <libunwind.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "platform/executable_path.h"

namespace tavro_platform {
namespace {

std::string Demangle(const char* name) {
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> plain(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                      &std::free);
    return status == 0 && plain ? std::string(plain.get()) : std::string(name);
}

// Symbols and source lines of the running process, from each module's symbol table and debug info.
class Symbolizer {
public:
    Symbolizer() : dwfl_(dwfl_begin(&kCallbacks), &dwfl_end) {
        if (!dwfl_) return;
        dwfl_report_begin(dwfl_.get());
        const bool reported = dwfl_linux_proc_report(dwfl_.get(), getpid()) == 0;
        if (dwfl_report_end(dwfl_.get(), nullptr, nullptr) != 0 || !reported) dwfl_.reset();
    }

    // lookup is the address inside the instruction (a return address minus one for callers).
    void Describe(std::uint64_t lookup, StackFrame* frame) const {
        if (!dwfl_) return;
        Dwfl_Module* module = dwfl_addrmodule(dwfl_.get(), lookup);
        if (module == nullptr) return;
        GElf_Off offset = 0;
        GElf_Sym symbol {};
        if (const char* name = dwfl_module_addrinfo(module, lookup, &offset, &symbol, nullptr, nullptr, nullptr)) {
            frame->symbol = Demangle(name);
            frame->symbol_offset = frame->pc - (lookup - offset);
        }
        if (Dwfl_Line* line = dwfl_module_getsrc(module, lookup)) {
            int number = 0;
            if (const char* file = dwfl_lineinfo(line, nullptr, &number, nullptr, nullptr, nullptr)) {
                // Names relative to the compilation's folder are made whole.
                std::filesystem::path path(file);
                const char* folder = dwfl_line_comp_dir(line);
                if (path.is_relative() && folder != nullptr) path = std::filesystem::path(folder) / path;
                frame->source_file = path.lexically_normal().string();
                frame->line = number;
            }
        }
    }

private:
    // A module's own debug sections come first; otherwise only its separate debug file on this
    // machine, found by build id, is read (the standard search may ask a debug server over the network).
    static char* sDebugInfoPath;
    static inline const Dwfl_Callbacks kCallbacks = {
        dwfl_linux_proc_find_elf, dwfl_build_id_find_debuginfo, nullptr, &sDebugInfoPath};

    std::unique_ptr<Dwfl, decltype(&dwfl_end)> dwfl_;
};

char* Symbolizer::sDebugInfoPath = nullptr;

void DescribeModule(std::uint64_t lookup, StackFrame* frame) {
    Dl_info info {};
    if (dladdr(reinterpret_cast<void*>(lookup), &info) == 0 || info.dli_fbase == nullptr) return;
    frame->module_offset = frame->pc - reinterpret_cast<std::uintptr_t>(info.dli_fbase);
    // The loader names the main program by how it was started; its absolute path is more useful.
    if (info.dli_fname != nullptr && info.dli_fname[0] == '/') {
        frame->module_path = info.dli_fname;
    } else if (const auto executable = ExecutablePath()) {
        frame->module_path = executable->string();
    } else if (info.dli_fname != nullptr) {
        frame->module_path = info.dli_fname;
    }
}

}  // namespace

bool WalkStack(const void* machine_context, const std::function<bool(const StackFrame&)>& visit) {
#if defined(__x86_64__)
    if (machine_context == nullptr) return false;
    // libunwind takes the signal's own context as its starting point; it wants a mutable copy.
    ucontext_t context = *static_cast<const ucontext_t*>(machine_context);
    unw_cursor_t cursor;
    if (unw_init_local2(&cursor, &context, UNW_INIT_SIGNAL_FRAME) != 0) return false;
    const Symbolizer symbols;
    // The first frame stopped at its instruction; a caller's pc is the return address after its call.
    bool interrupted = true;
    unw_word_t last_pc = 0, last_sp = 0;
    for (bool first = true;; first = false) {
        unw_word_t pc = 0, sp = 0;
        if (unw_get_reg(&cursor, UNW_REG_IP, &pc) != 0 || pc == 0) break;
        unw_get_reg(&cursor, UNW_REG_SP, &sp);
        if (!first && pc == last_pc && sp == last_sp) break;  // a corrupt frame that leads to itself
        last_pc = pc;
        last_sp = sp;
        StackFrame frame;
        frame.pc = pc;
        const std::uint64_t lookup = interrupted ? pc : pc - 1;
        DescribeModule(lookup, &frame);
        symbols.Describe(lookup, &frame);
        if (!visit(frame)) break;
        interrupted = unw_is_signal_frame(&cursor) > 0;
        if (unw_step(&cursor) <= 0) break;
    }
    return true;
#else
    (void)machine_context;
    (void)visit;
    return false;
#endif
}

}  // namespace tavro_platform

// Local unwinding is this file's choice, not that of a file compiled after it.
#undef UNW_LOCAL_ONLY
